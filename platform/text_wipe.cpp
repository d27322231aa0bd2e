#include "platform/text_wipe.h"

#include <type_traits>

#include "store/secret_memory.h"

namespace {

// Zeros over a block of Qt's shared storage; a block without a header is
// compiled-in text, which is only read.
template <typename Pointer>
void Zero(Pointer& pointer) {
    if (!pointer.isMutable() || pointer.allocatedCapacity() == 0) return;
    using Item = std::remove_cv_t<std::remove_pointer_t<decltype(pointer.data())>>;
    // The storage is overwritten where it is, without the copy a write would
    // make of shared storage.
    auto* start = const_cast<Item*>(pointer.data()) - pointer.freeSpaceAtBegin();
    WipeMemory(start, std::size_t(pointer.allocatedCapacity()) * sizeof(Item));
}

}  // namespace

void WipeQString(QString& text) {
    Zero(text.data_ptr());
    text = QString();
}

void WipeQByteArray(QByteArray& bytes) {
    Zero(bytes.data_ptr());
    bytes = QByteArray();
}

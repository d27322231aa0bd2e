#include "platform/text_codec.h"

#include "store/text_bytes.h"

namespace {

bool IsAscii(const std::string& bytes) {
    for (unsigned char c : bytes)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

QString StoreText(const std::string& bytes) {
    if (IsAscii(bytes)) return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    return QString::fromStdString(StoredTextAsUtf8(bytes));
}

std::string ToStoreText(const QString& text) {
    return text.toStdString();
}

std::string ToWindowsText(const QString& text) {
    return Utf8AsWindowsText(text.toStdString());
}

#include "store/secret_memory.h"

#include <mutex>
#include <sys/prctl.h>

#include <new>
#include <sodium.h>
#include <utility>

#include "store/store_errors.h"

void RequireCryptography() {
    // sodium_init is thread-safe and returns 1 once it already ran.
    if (::sodium_init() < 0) throw StoreError("The cryptography library could not be started");
}

SecretBytes::SecretBytes(std::size_t size) {
    RequireCryptography();
    // sodium_malloc puts guard pages around the block and locks it in memory
    // where the limits allow, so it is not written to swap.
    data_ = static_cast<unsigned char*>(::sodium_malloc(size));
    if (!data_) throw std::bad_alloc();
    size_ = size;
}

SecretBytes::~SecretBytes() { Release(); }

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void SecretBytes::Release() {
    if (!data_) return;
    ::sodium_memzero(data_, size_);
    ::sodium_free(data_);
    data_ = nullptr;
    size_ = 0;
}

void WipePageBuffer(PageBuffer& block) {
    if (block.data()) ::sodium_memzero(block.data(), block.capacity());
}

void WipeFileBytes(FileBytes& bytes) {
    WipePageBuffer(bytes.block);
    bytes.block = PageBuffer();
    bytes.size = 0;
}

void WipeText(std::string& text) {
    ::sodium_memzero(text.data(), text.capacity());
    text.clear();
}

namespace {
std::mutex undumpableMutex;
int undumpableCount = 0;
}  // namespace

UndumpableProcess::UndumpableProcess() {
    const std::lock_guard<std::mutex> lock(undumpableMutex);
    if (undumpableCount++ == 0) ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

UndumpableProcess::~UndumpableProcess() {
    if (!active_) return;
    const std::lock_guard<std::mutex> lock(undumpableMutex);
    if (--undumpableCount == 0) ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}

bool ProcessDumpable() { return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1; }

#include "store/secret_memory.h"

#include <mutex>
#include <sys/prctl.h>

#include <cstdlib>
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

void WipeMemory(void* data, std::size_t size) {
    if (data) ::sodium_memzero(data, size);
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

void KeepProcessUndumpable() {
    static std::once_flag once;
    std::call_once(once, [] {
#if defined(__SANITIZE_ADDRESS__)
        // Run before the leak checker's own exit step, which was set up first.
        std::atexit([] { ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0); });
#endif
    });
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

bool ProcessDumpable() { return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1; }

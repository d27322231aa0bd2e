// Memory for secrets: keys in blocks of their own that stay out of swap where
// the system allows and are wiped before they go back; and wiping for the
// buffers that held decrypted site data, before they are freed.
#pragma once

#include <cstddef>
#include <string>

#include "store/line_list.h"
#include "store/page_buffer.h"

// Makes the cryptography library ready; safe to call any number of times.
// Throws StoreError when the library cannot start.
void RequireCryptography();

// A fixed number of secret bytes, wiped and released with the object.
class SecretBytes {
public:
    SecretBytes() = default;
    // Throws std::bad_alloc.
    explicit SecretBytes(std::size_t size);
    ~SecretBytes();
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    unsigned char* data() { return data_; }
    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void Release();
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Overwrites size bytes at data with zeros, in a way the compiler cannot drop.
void WipeMemory(void* data, std::size_t size);
// Overwrites all of a block with zeros, the same way.
void WipePageBuffer(PageBuffer& block);
// The same for a file's bytes; afterwards they hold no bytes.
void WipeFileBytes(FileBytes& bytes);
// The same for a text's characters (its whole capacity); afterwards it is empty.
void WipeText(std::string& text);

// Makes the process undumpable for the rest of its run: no core dump, and no
// other process of the user may trace it or read its memory. Once a vault is
// in use there is no moment without a secret worth keeping in: what a lock
// leaves of a site or a typed password is not all wiped by the system's
// libraries. A build with the address sanitizer becomes dumpable again just
// before its leak check runs at exit, which needs it.
void KeepProcessUndumpable();

// Made while a key is in memory: keeps the process undumpable from then on.
class UndumpableProcess {
public:
    UndumpableProcess() { KeepProcessUndumpable(); }
    UndumpableProcess(UndumpableProcess&&) noexcept = default;
    UndumpableProcess& operator=(UndumpableProcess&&) = delete;
    UndumpableProcess(const UndumpableProcess&) = delete;
    UndumpableProcess& operator=(const UndumpableProcess&) = delete;
};

// Whether the process can be dumped now (PR_GET_DUMPABLE).
bool ProcessDumpable();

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

// Overwrites all of a block with zeros, in a way the compiler cannot drop.
void WipePageBuffer(PageBuffer& block);
// The same for a file's bytes; afterwards they hold no bytes.
void WipeFileBytes(FileBytes& bytes);
// The same for a text's characters (its whole capacity); afterwards it is empty.
void WipeText(std::string& text);

// While any such object lives, the process cannot be dumped or traced by
// other processes of the user (a key is in memory); once the last one goes,
// it can be again (which also lets leak checkers run at exit).
class UndumpableProcess {
public:
    UndumpableProcess();
    ~UndumpableProcess();
    UndumpableProcess(UndumpableProcess&& other) noexcept : active_(other.active_) { other.active_ = false; }
    UndumpableProcess& operator=(UndumpableProcess&&) = delete;
    UndumpableProcess(const UndumpableProcess&) = delete;
    UndumpableProcess& operator=(const UndumpableProcess&) = delete;

private:
    bool active_ = true;
};

// Whether the process can be dumped now (PR_GET_DUMPABLE).
bool ProcessDumpable();

// Memory for megabytes of file bytes and line positions, taken from the
// system in whole pages rather than from the heap: a block of a huge page or
// more asks for huge pages where the system offers them (touching memory for
// the first time is then far cheaper), growing never copies its content, and
// the memory goes back to the system with the block. Smaller blocks come from
// the heap.
#pragma once

#include <cstddef>

class PageBuffer {
public:
    PageBuffer() = default;
    // At least `bytes` bytes; their content is unspecified. Throws std::bad_alloc.
    explicit PageBuffer(std::size_t bytes);
    ~PageBuffer();
    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }

    // Makes room for at least `bytes` bytes, keeping what the block holds.
    // Throws std::bad_alloc; the block is then unchanged.
    void Grow(std::size_t bytes);

private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

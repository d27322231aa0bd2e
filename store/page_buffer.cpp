#include "store/page_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Smaller blocks stay in ordinary pages: a huge page would hold mostly
// nothing. From one huge page on, at most one is part empty.
constexpr std::size_t kHugeFrom = kHugePage;

std::size_t RoundUp(std::size_t value, std::size_t unit) { return (value + unit - 1) / unit * unit; }

std::size_t MappedLength(std::size_t bytes) {
    const std::size_t length = RoundUp(std::max<std::size_t>(bytes, 1), kPage);
    return length >= kHugeFrom ? RoundUp(length, kHugePage) : length;
}

char* MapPages(std::size_t length) {
    const int protection = PROT_READ | PROT_WRITE, flags = MAP_PRIVATE | MAP_ANONYMOUS;
    if (length < kHugeFrom) {
        void* block = ::mmap(nullptr, length, protection, flags, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
        return static_cast<char*>(block);
    }
    // Huge pages need a start on a huge page boundary: map a little more and
    // give back what lies outside the aligned part.
    const std::size_t span = length + kHugePage;
    void* block = ::mmap(nullptr, span, protection, flags, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    char* const start = static_cast<char*>(block);
    char* const aligned = reinterpret_cast<char*>(RoundUp(reinterpret_cast<std::uintptr_t>(start), kHugePage));
    if (aligned > start) ::munmap(start, std::size_t(aligned - start));
    if (start + span > aligned + length) ::munmap(aligned + length, std::size_t(start + span - (aligned + length)));
#ifdef MADV_HUGEPAGE
    ::madvise(aligned, length, MADV_HUGEPAGE);
#endif
    return aligned;
}

// Below a huge page the heap serves: it hands back memory already touched,
// where fresh pages would each cost a fault.
bool OnHeap(std::size_t capacity) { return capacity < kHugeFrom; }

char* Take(std::size_t capacity) {
    if (!OnHeap(capacity)) return MapPages(capacity);
    void* block = std::malloc(capacity);
    if (!block) throw std::bad_alloc();
    return static_cast<char*>(block);
}

void Give(char* data, std::size_t capacity) {
    if (!data) return;
    if (OnHeap(capacity)) std::free(data);
    else ::munmap(data, capacity);
}

}  // namespace

PageBuffer::PageBuffer(std::size_t bytes) : capacity_(MappedLength(bytes)) { data_ = Take(capacity_); }

PageBuffer::~PageBuffer() { Give(data_, capacity_); }

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
        Give(data_, capacity_);
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void PageBuffer::Grow(std::size_t bytes) {
    if (bytes <= capacity_) return;
    const std::size_t length = MappedLength(std::max(bytes, capacity_ * 2));
    char* const target = Take(length);
    if (data_) {
        bool moved = false;
#if defined(__linux__) && defined(MREMAP_FIXED)
        // The pages themselves move to the new place; nothing is copied.
        if (!OnHeap(capacity_))
            moved = ::mremap(data_, capacity_, capacity_, MREMAP_MAYMOVE | MREMAP_FIXED, target) != MAP_FAILED;
#endif
        if (!moved) {
            std::memcpy(target, data_, capacity_);
            Give(data_, capacity_);
        }
    }
    data_ = target;
    capacity_ = length;
}

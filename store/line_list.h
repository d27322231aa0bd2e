// The lines of one line file as the store keeps them: the file's bytes as
// read, in one block, with where every line starts in them; and, beside
// them, the lines added or changed since, each on its own. Reading a line
// gives a view of its bytes and copies nothing. The list is a read-only
// random-access range of std::string_view; the store changes it through the
// few operations below, each of which can be undone until it is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/index_iterator.h"
#include "store/line_file.h"
#include "store/page_buffer.h"
#include "store/safe_write.h"

// A growing array of plain values in a PageBuffer: megabytes of positions
// without the heap's copies on growth.
template <typename T>
class PageArray {
public:
    PageArray() = default;
    PageArray(PageArray&& other) noexcept : block_(std::move(other.block_)), size_(other.size_) { other.size_ = 0; }
    PageArray& operator=(PageArray&& other) noexcept {
        block_ = std::move(other.block_);
        size_ = other.size_;
        if (&other != this) other.size_ = 0;
        return *this;
    }

    std::size_t size() const { return size_; }
    T* data() { return reinterpret_cast<T*>(block_.data()); }
    const T* data() const { return reinterpret_cast<const T*>(block_.data()); }
    T& operator[](std::size_t k) { return data()[k]; }
    const T& operator[](std::size_t k) const { return data()[k]; }
    void Reserve(std::size_t count) { block_.Grow(count * sizeof(T)); }
    // count values; those beyond the old size are unspecified.
    void Resize(std::size_t count) {
        Reserve(count);
        size_ = count;
    }
    void push_back(T value) {
        if ((size_ + 1) * sizeof(T) > block_.capacity()) block_.Grow((size_ + 1) * sizeof(T));
        data()[size_++] = value;
    }
    void pop_back() { --size_; }
    void Insert(std::size_t at, T value);
    void Erase(std::size_t at);

private:
    PageBuffer block_;
    std::size_t size_ = 0;
};

class LineList {
public:
    using const_iterator = IndexIterator<LineList, std::string_view>;
    using iterator = const_iterator;
    using value_type = std::string_view;
    using reference = std::string_view;
    using const_reference = std::string_view;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;

    // No lines.
    LineList();
    // The lines of file bytes: a line ends at CR, LF or NUL; after it one CR
    // and then one LF are stepped over; a NUL ends the text.
    explicit LineList(FileBytes bytes);
    explicit LineList(std::string_view bytes);
    // A list moved from holds no lines.
    LineList(LineList&& other);
    LineList& operator=(LineList&& other);

    std::size_t size() const { return prefix_ + entries_.size(); }
    bool empty() const { return size() == 0; }
    std::string_view operator[](std::size_t at) const { return LineOf(Entry(at)); }
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    // Copies of all lines.
    std::vector<std::string> Texts() const;

    // All the bytes the list was read from, any after a NUL included, and
    // where the text ended: at the first NUL, or at their end.
    std::string_view ReadBytes() const { return {read_.block.data(), read_.size}; }
    std::size_t TextEnd() const { return ReadStart(readLines_); }

    // A line taken out by Replace or Erase: put back by undoing the change,
    // or let go once the change is kept.
    class Removed {
        friend class LineList;
        Removed(std::uint32_t entry, std::uint8_t mark) : entry_(entry), mark_(mark) {}
        std::uint32_t entry_;
        std::uint8_t mark_;
    };
    void Append(std::string line);
    // Undoes the last Append.
    void RemoveLast();
    Removed Replace(std::size_t at, std::string line);
    void UndoReplace(std::size_t at, Removed old);
    Removed Erase(std::size_t at);
    void UndoErase(std::size_t at, Removed old);
    // Frees what a kept change took out.
    void Release(Removed old);

    // The bytes of a line file holding these lines, each followed by CR LF,
    // handed to write piece by piece in order. Runs of unchanged lines that
    // the file already held that way go as one piece.
    void WritePieces(const std::function<void(std::string_view)>& write) const;

    // A byte for every line that mark makes of it: made for all lines at the
    // first call, then kept up to date through every change (one mark
    // function per list). Good until the next change.
    using Marker = std::uint8_t (*)(std::string_view line);
    const std::uint8_t* Marks(Marker mark) const;

    // Overwrites the bytes read and every changed line with zeros, then
    // holds no lines: for lists that held decrypted sites.
    void Wipe();

    friend bool operator==(const LineList& lines, const std::vector<std::string>& texts);

private:
    // A line of the list: a line of the read bytes by its number, or, with
    // kChanged set, one of changed_.
    static constexpr std::uint32_t kChanged = 0x80000000u;

    std::uint32_t Entry(std::size_t at) const {
        return at < prefix_ ? std::uint32_t(at) : entries_[at - prefix_];
    }
    std::size_t ReadStart(std::size_t line) const { return wide_ ? starts64_[line] : starts32_[line]; }
    std::string_view ReadLine(std::size_t line) const;
    std::string_view LineOf(std::uint32_t entry) const {
        return (entry & kChanged) ? std::string_view(changed_[entry & ~kChanged]) : ReadLine(entry);
    }
    // Gives every line its own entry.
    void SpellOut();
    void Parse();
    void DropChanged(std::uint32_t entry);

    FileBytes read_;
    // Where each read line starts, and after the last, where the text ends.
    // Files of 4 GB and more need the wide form.
    PageArray<std::uint32_t> starts32_;
    PageArray<std::uint64_t> starts64_;
    bool wide_ = false;
    std::size_t readLines_ = 0;
    // Every read line is followed by CR LF, as the program writes them.
    bool crLfOnly_ = true;
    // Positions below prefix_ hold the read line of the same number; the
    // rest are spelled out in entries_.
    std::size_t prefix_ = 0;
    PageArray<std::uint32_t> entries_;
    // A deque never moves its texts, so views of them stay good.
    std::deque<std::string> changed_;
    mutable Marker marker_ = nullptr;
    mutable PageArray<std::uint8_t> marks_;
};

// The lines' bytes as a file gets them.
ByteSource BytesOf(const LineList& lines);

// A random-access iterator over a read-only list that keeps positions rather
// than items and hands each item out by value (a view, or a text made on
// demand) through the list's operator[].
#pragma once

#include <compare>
#include <cstddef>
#include <iterator>

// Moves through a list by plain arithmetic on a signed position and touches the list only when an
// item is read. The list must therefore outlive the iterator, and the position must be inside it
// at that moment, as nothing here checks the range.
template <class List, class Value>
class IndexIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using reference = Value;
    using pointer = void;

    IndexIterator() = default;
    IndexIterator(const List* list, std::size_t at) : list_(list), at_(difference_type(at)) {}
    Value operator*() const { return (*list_)[std::size_t(at_)]; }
    Value operator[](difference_type k) const { return (*list_)[std::size_t(at_ + k)]; }
    IndexIterator& operator++() { return ++at_, *this; }
    // The braces copy the old position before at_ moves on, so the caller gets the iterator as it
    // was.
    IndexIterator operator++(int) { return {list_, std::size_t(at_++)}; }
    IndexIterator& operator--() { return --at_, *this; }
    IndexIterator operator--(int) { return {list_, std::size_t(at_--)}; }
    IndexIterator& operator+=(difference_type k) { return at_ += k, *this; }
    IndexIterator& operator-=(difference_type k) { return at_ -= k, *this; }
    friend IndexIterator operator+(IndexIterator it, difference_type k) { return it += k; }
    friend IndexIterator operator+(difference_type k, IndexIterator it) { return it += k; }
    friend IndexIterator operator-(IndexIterator it, difference_type k) { return it -= k; }
    // Differences and comparisons look at positions alone, so both iterators must belong to the
    // same list. Positions 2 and 5 give -3.
    friend difference_type operator-(const IndexIterator& a, const IndexIterator& b) { return a.at_ - b.at_; }
    friend bool operator==(const IndexIterator& a, const IndexIterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const IndexIterator& a, const IndexIterator& b) { return a.at_ <=> b.at_; }

private:
    const List* list_ = nullptr;
    difference_type at_ = 0;
};

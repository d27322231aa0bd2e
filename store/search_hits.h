// The line positions found by the last search, in ascending order. The list
// reads as the texts of its positions in decimal ("0", "2", "15"), a
// read-only random-access range of std::string; Position gives the number.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

class SearchHitList {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using reference = std::string;
        using pointer = void;

        const_iterator() = default;
        const_iterator(const SearchHitList* hits, std::size_t at) : hits_(hits), at_(std::ptrdiff_t(at)) {}
        std::string operator*() const { return (*hits_)[std::size_t(at_)]; }
        std::string operator[](difference_type k) const { return (*hits_)[std::size_t(at_ + k)]; }
        const_iterator& operator++() { return ++at_, *this; }
        const_iterator operator++(int) { return {hits_, std::size_t(at_++)}; }
        const_iterator& operator--() { return --at_, *this; }
        const_iterator operator--(int) { return {hits_, std::size_t(at_--)}; }
        const_iterator& operator+=(difference_type k) { return at_ += k, *this; }
        const_iterator& operator-=(difference_type k) { return at_ -= k, *this; }
        friend const_iterator operator+(const_iterator it, difference_type k) { return it += k; }
        friend const_iterator operator+(difference_type k, const_iterator it) { return it += k; }
        friend const_iterator operator-(const_iterator it, difference_type k) { return it -= k; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

    private:
        const SearchHitList* hits_ = nullptr;
        difference_type at_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string;
    using size_type = std::size_t;

    std::size_t size() const { return positions_.size(); }
    bool empty() const { return positions_.empty(); }
    int Position(std::size_t at) const { return positions_[at]; }
    std::string operator[](std::size_t at) const { return std::to_string(positions_[at]); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    // Copies of all texts.
    std::vector<std::string> Texts() const { return {begin(), end()}; }

    void Clear() { positions_.clear(); }
    void Add(int position) { positions_.push_back(position); }
    std::vector<int>& Positions() { return positions_; }

    friend bool operator==(const SearchHitList& hits, const std::vector<std::string>& texts) {
        if (hits.size() != texts.size()) return false;
        for (std::size_t k = 0; k < texts.size(); ++k)
            if (hits[k] != texts[k]) return false;
        return true;
    }

private:
    std::vector<int> positions_;
};

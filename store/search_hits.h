// The line positions found by the last search, in ascending order. The list
// reads as the texts of its positions in decimal ("0", "2", "15"), a
// read-only random-access range of std::string; Position gives the number.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "store/index_iterator.h"

class SearchHitList {
public:
    using const_iterator = IndexIterator<SearchHitList, std::string>;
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

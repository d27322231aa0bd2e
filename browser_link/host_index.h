// An index of the site lines by the host of their address, so that a page's
// sites are found without reading every line: one small entry per site (a
// hash of its registrable domain, or of its host where it has none, and its
// line position), sorted. The index only narrows the search; every site it
// names is matched again from its line, so a hash shared by chance gives
// nothing away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "browser_link/page_match.h"
#include "store/line_list.h"

// A site of the page: its line position and how closely it matched.
struct PageSite {
    std::size_t line = 0;
    PageMatch match = PageMatch::None;
};

class HostIndex {
public:
    // Indexes every line of lines by the address in its record; lines
    // without a web address are left out.
    void Build(const LineList& lines, const PublicSuffixes& suffixes);
    // The lines that may belong to the page: a superset of its sites among
    // the lines the index was built from.
    std::vector<std::size_t> Candidates(const WebAddress& page, const PublicSuffixes& suffixes) const;
    std::size_t Size() const { return entries_.size(); }
    std::size_t MemoryBytes() const { return entries_.capacity() * sizeof(Entry); }

private:
    struct Entry {
        std::uint32_t key;
        std::uint32_t line;
    };
    std::vector<Entry> entries_;
};

// The sites among lines that belong to the page, the same host first, each
// group in line order. lines must be those the index was built from.
std::vector<PageSite> SitesForPage(const LineList& lines, const HostIndex& index, const WebAddress& page,
                                   const PublicSuffixes& suffixes);

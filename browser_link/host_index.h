// An index of the site lines by the host of their address, so that a page's
// sites are found without reading every line. Each site falls into a bucket
// by a hash of its registrable domain (or of its host where it has none);
// the index keeps the line positions bucket by bucket (4 bytes a site) and
// where each bucket starts, with about four sites a bucket. The index only
// narrows the search; every site it names is matched again from its line,
// so a hash shared by chance gives nothing away.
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
    // without a web address are left out. Reads every address twice rather
    // than keep the hashes: the index's peak is what it keeps.
    void Build(const LineList& lines, const PublicSuffixes& suffixes);
    // The lines that may belong to the page: a superset of its sites among
    // the lines the index was built from.
    std::vector<std::size_t> Candidates(const WebAddress& page, const PublicSuffixes& suffixes) const;
    std::size_t Size() const { return lines_.size(); }
    std::size_t MemoryBytes() const { return (lines_.capacity() + starts_.capacity()) * sizeof(std::uint32_t); }

private:
    std::size_t BucketOf(std::uint32_t key) const { return key >> (32 - bits_); }

    int bits_ = 1;
    // Bucket b holds lines_[starts_[b]] up to lines_[starts_[b + 1]], in line order.
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint32_t> lines_;
};

// The sites among lines that belong to the page, the same host first, each
// group in line order. lines must be those the index was built from.
std::vector<PageSite> SitesForPage(const LineList& lines, const HostIndex& index, const WebAddress& page,
                                   const PublicSuffixes& suffixes);

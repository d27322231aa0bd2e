/*
 * Sorts site lines into buckets by a hash of their registrable domain, so that a page is compared
 * with one bucket instead of the whole list. Build reads the lines twice, first to count the sites
 * of each bucket and then to put their positions in place. SitesForPage takes a page's bucket from
 * Candidates, reads those lines again and keeps what MatchPage accepts.
 */
#include "browser_link/host_index.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <string_view>

#include "store/record_line.h"

namespace {

// Page and site go through the same function, so hosts that share a registrable domain land in one
// bucket.
std::uint32_t KeyOf(const WebAddress& address, const PublicSuffixes& suffixes) {
    std::string domain = suffixes.RegistrableDomain(address);
    const std::string& name = domain.empty() ? address.host : domain;
    return std::uint32_t(std::hash<std::string_view>{}(name));
}

// An empty or unreadable address gives nothing, so both passes of Build skip the same lines.
std::optional<WebAddress> SiteAddressOf(std::string_view line) {
    const RecordView record(line, kSiteAddressField + 1);
    const std::string_view address = record.Field(kSiteAddressField);
    if (address.empty()) return std::nullopt;
    return ReadSiteAddress(address);
}

}  // namespace

// For 1000 lines the bit width is 10, which gives 8 bits and 256 buckets.
void HostIndex::Build(const LineList& lines, const PublicSuffixes& suffixes) {
    // About four sites a bucket.
    bits_ = std::clamp(int(std::bit_width(lines.size())) - 2, 4, 24);
    std::vector<std::uint32_t> starts((std::size_t(1) << bits_) + 1, 0);
    std::size_t indexed = 0;
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (const std::optional<WebAddress> site = SiteAddressOf(lines[k])) {
            // Counted one slot ahead, so that the running sum turns counts 2, 0, 3 into starts 0,
            // 2, 2, 5.
            ++starts[BucketOf(KeyOf(*site, suffixes)) + 1];
            ++indexed;
        }
    for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    std::vector<std::uint32_t> placed(indexed);
    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (const std::optional<WebAddress> site = SiteAddressOf(lines[k]))
            placed[next[BucketOf(KeyOf(*site, suffixes))]++] = std::uint32_t(k);
    starts_ = std::move(starts);
    lines_ = std::move(placed);
}

std::vector<std::size_t> HostIndex::Candidates(const WebAddress& page, const PublicSuffixes& suffixes) const {
    // Before the first Build there are no starts to read.
    if (starts_.empty()) return {};
    const std::size_t bucket = BucketOf(KeyOf(page, suffixes));
    return std::vector<std::size_t>(lines_.begin() + starts_[bucket], lines_.begin() + starts_[bucket + 1]);
}

std::vector<PageSite> SitesForPage(const LineList& lines, const HostIndex& index, const WebAddress& page,
                                   const PublicSuffixes& suffixes) {
    std::vector<PageSite> sameHost, sameSite;
    for (std::size_t line : index.Candidates(page, suffixes)) {
        if (line >= lines.size()) continue;
        const std::optional<WebAddress> site = SiteAddressOf(lines[line]);
        if (!site) continue;
        const PageMatch match = MatchPage(page, *site, suffixes);
        if (match == PageMatch::SameHost) sameHost.push_back({line, match});
        if (match == PageMatch::SameSite) sameSite.push_back({line, match});
    }
    sameHost.insert(sameHost.end(), sameSite.begin(), sameSite.end());
    return sameHost;
}

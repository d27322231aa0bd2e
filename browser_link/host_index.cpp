#include "browser_link/host_index.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "store/record_line.h"

namespace {

std::uint32_t KeyOf(const WebAddress& address, const PublicSuffixes& suffixes) {
    std::string domain = suffixes.RegistrableDomain(address);
    const std::string& name = domain.empty() ? address.host : domain;
    return std::uint32_t(std::hash<std::string_view>{}(name));
}

std::optional<WebAddress> SiteAddressOf(std::string_view line) {
    const RecordView record(line, kSiteAddressField + 1);
    const std::string_view address = record.Field(kSiteAddressField);
    if (address.empty()) return std::nullopt;
    return ReadSiteAddress(address);
}

}  // namespace

void HostIndex::Build(const LineList& lines, const PublicSuffixes& suffixes) {
    std::vector<Entry> entries;
    entries.reserve(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (const std::optional<WebAddress> site = SiteAddressOf(lines[k]))
            entries.push_back({KeyOf(*site, suffixes), std::uint32_t(k)});
    }
    // Most lines have an address; a copy to trim the rest would cost more at its peak.
    if (entries.size() < entries.capacity() / 2) entries.shrink_to_fit();
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.key != b.key ? a.key < b.key : a.line < b.line; });
    entries_ = std::move(entries);
}

std::vector<std::size_t> HostIndex::Candidates(const WebAddress& page, const PublicSuffixes& suffixes) const {
    const std::uint32_t key = KeyOf(page, suffixes);
    auto first = std::lower_bound(entries_.begin(), entries_.end(), key,
                                  [](const Entry& entry, std::uint32_t k) { return entry.key < k; });
    std::vector<std::size_t> lines;
    for (; first != entries_.end() && first->key == key; ++first) lines.push_back(first->line);
    return lines;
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

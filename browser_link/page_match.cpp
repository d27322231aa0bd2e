/*
 * Reads page and site addresses into one normal form and decides whether a site belongs to a page.
 * ReadAddress brings scheme, host and port to a single spelling, so MatchPage can compare them
 * directly. PublicSuffixes supplies the registrable domain that lets different hosts of one site
 * match.
 */
#include "browser_link/page_match.h"

#include <arpa/inet.h>
#include <idn2.h>
#include <libpsl.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Where char is signed, bytes from 0x80 up are negative and would pass the comparison without the
// cast.
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

// Knows lower case only, so the host must go through LowerAscii first.
bool IsHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// The ASCII form of a host: lower case, an internationalised name as xn--
// labels (IDNA 2008 with the Unicode compatibility mapping), no trailing dot.
std::optional<std::string> AsciiHost(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (host.empty()) return std::nullopt;
    std::string ascii;
    if (IsAscii(host)) {
        ascii = LowerAscii(host);
    } else {
        char* converted = nullptr;
        // libidn2 needs a closing zero, which a string_view does not promise.
        const std::string text(host);
        if (idn2_to_ascii_8z(text.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK)
            return std::nullopt;
        ascii = LowerAscii(converted);
        idn2_free(converted);
    }
    if (!std::all_of(ascii.begin(), ascii.end(), IsHostCharacter)) return std::nullopt;
    // Refuses empty labels, as in ".example.com" or "a..b".
    if (ascii.front() == '.' || ascii.find("..") != std::string::npos) return std::nullopt;
    return ascii;
}

// Takes only four decimal parts; a short form such as "127.1" counts as a name.
bool IsIpv4(const std::string& host) {
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

std::optional<int> PortValue(std::string_view text) {
    // Five digits at most keep the sum far from overflow. "00080" reads as 80, while "0" and
    // "65536" fail the range check.
    if (text.empty() || text.size() > 5) return std::nullopt;
    int port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

std::optional<WebAddress> ReadAddress(std::string_view text, bool schemeRequired) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    WebAddress address;
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd != std::string_view::npos) {
        address.scheme = LowerAscii(text.substr(0, schemeEnd));
        text.remove_prefix(schemeEnd + 3);
    } else {
        if (schemeRequired) return std::nullopt;
        // "mailto:", "ftp:" and the like name no web site.
        const std::size_t colon = text.find(':');
        // A digit after the colon means a port, so "localhost:8080" passes and gets https, while
        // "mailto:ann" is refused.
        if (colon != std::string_view::npos && (colon + 1 == text.size() || text[colon + 1] < '0' || text[colon + 1] > '9'))
            return std::nullopt;
        address.scheme = "https";
    }
    if (address.scheme != "http" && address.scheme != "https") return std::nullopt;
    // The authority ends at the path, the query or the fragment.
    std::string_view authority = text.substr(0, text.find_first_of("/?#\\"));
    // User details before an "@" are no part of the host.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    // Brackets are handled apart because the colons inside them do not start a port.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
        }
        const std::string inner(host.substr(1, host.size() - 2));
        in6_addr binary{};
        if (inet_pton(AF_INET6, inner.c_str(), &binary) != 1) return std::nullopt;
        // Written back from its binary form, so "[0:0:0:0:0:0:0:1]" and "[::1]" become the same
        // host. The brackets stay, which lets a port be appended later.
        char canonical[INET6_ADDRSTRLEN] = {};
        inet_ntop(AF_INET6, &binary, canonical, sizeof canonical);
        address.host = "[" + std::string(canonical) + "]";
        address.isIp = true;
    } else {
        if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        std::optional<std::string> ascii = AsciiHost(host);
        if (!ascii) return std::nullopt;
        address.host = std::move(*ascii);
        address.isIp = IsIpv4(address.host);
    }
    const int defaultPort = address.scheme == "https" ? 443 : 80;
    if (port.empty()) {
        address.port = defaultPort;
    } else {
        const std::optional<int> value = PortValue(port);
        if (!value) return std::nullopt;
        address.port = *value;
    }
    return address;
}

}  // namespace

std::optional<WebAddress> ReadPageAddress(std::string_view url) { return ReadAddress(url, true); }

std::optional<WebAddress> ReadSiteAddress(std::string_view address) { return ReadAddress(address, false); }

// If there is no built-in list either, psl_ stays null, RegistrableDomain returns nothing and only
// equal hosts match.
PublicSuffixes::PublicSuffixes() : psl_(psl_latest(nullptr)) {
    if (!psl_) psl_ = psl_builtin();
}

PublicSuffixes::~PublicSuffixes() {
    // The built-in list is static; one read from a file is ours to free.
    if (psl_ && psl_ != psl_builtin()) psl_free(const_cast<psl_ctx_st*>(psl_));
}

// Gives "example.co.uk" for "login.example.co.uk", and nothing for an IP address or a host that is
// itself a public suffix. libpsl returns a pointer into the host's own text, so the result is
// copied.
std::string PublicSuffixes::RegistrableDomain(const WebAddress& address) const {
    if (address.isIp || !psl_) return {};
    const char* domain = psl_registrable_domain(psl_, address.host.c_str());
    return domain ? std::string(domain) : std::string();
}

// The order of page and site matters: an http site may match an https page, but an https site
// never matches an http page.
PageMatch MatchPage(const WebAddress& page, const WebAddress& site, const PublicSuffixes& suffixes) {
    if (site.scheme == "https" && page.scheme != "https") return PageMatch::None;
    if (page.port != site.port) {
        // An http site on its default port also serves its https page on the default port.
        const bool upgraded = site.scheme == "http" && page.scheme == "https" && site.port == 80 && page.port == 443;
        if (!upgraded) return PageMatch::None;
    }
    // Comes before the domain checks, so IP addresses and hosts without a registrable domain can
    // still match themselves.
    if (page.host == site.host) return PageMatch::SameHost;
    if (page.isIp || site.isIp) return PageMatch::None;
    const std::string pageDomain = suffixes.RegistrableDomain(page);
    // Without this, two hosts that both lack a registrable domain would compare as equal.
    if (pageDomain.empty()) return PageMatch::None;
    return pageDomain == suffixes.RegistrableDomain(site) ? PageMatch::SameSite : PageMatch::None;
}

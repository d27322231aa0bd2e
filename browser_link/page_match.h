// Which stored sites a web page may be given: the page's own site only.
// Addresses are taken apart into scheme, host and port; hosts are compared in
// their ASCII form (an internationalised name as its xn-- form), exactly
// first, then by registrable domain as the Public Suffix List (libpsl) draws
// it. Plain data in, plain data out: no files, no windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct psl_ctx_st;

// A web address taken apart. host is lower case ASCII, without a trailing
// dot; an IPv6 address keeps its brackets. port is the one the address
// names, or the scheme's default.
struct WebAddress {
    std::string scheme;  // "http" or "https"
    std::string host;
    int port = 0;
    bool isIp = false;
};

// The address of a page as the browser reports it: a scheme is required,
// only http and https pages are served. None for anything else.
std::optional<WebAddress> ReadPageAddress(std::string_view url);
// A site's stored address, as a user types it: "bank.example",
// "https://bank.example/login", "bank.example:8443". Without a scheme it
// counts as https. None when it names no web host.
std::optional<WebAddress> ReadSiteAddress(std::string_view address);

// The public suffixes, as the system's libpsl knows them (its newest list).
class PublicSuffixes {
public:
    PublicSuffixes();
    ~PublicSuffixes();
    PublicSuffixes(const PublicSuffixes&) = delete;
    PublicSuffixes& operator=(const PublicSuffixes&) = delete;

    // The registrable domain of an ASCII host ("bank.co.uk" for
    // "www.bank.co.uk"); empty for an IP address, a public suffix itself
    // ("co.uk", "github.io") and a single label ("localhost").
    std::string RegistrableDomain(const WebAddress& address) const;

private:
    const psl_ctx_st* psl_;
};

enum class PageMatch {
    None,
    SameSite,  // another host of the same registrable domain
    SameHost,
};

// Whether a site's account belongs to the page. The schemes must fit (an
// https site never goes to an http page; an http site also goes to the https
// page of the same address), the ports must be equal, and the hosts equal or
// of one registrable domain. IP addresses and hosts without a registrable
// domain match only themselves.
PageMatch MatchPage(const WebAddress& page, const WebAddress& site, const PublicSuffixes& suffixes);

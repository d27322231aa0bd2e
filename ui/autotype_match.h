// Which sites belong to the window in front, by its title: a site whose name,
// or the host of whose address, stands in the title as a word of its own,
// without regard to case. A browser's title holds the page's title, and
// often the host.
#pragma once

#include <QString>
#include <vector>

struct AutoTypeCandidate {
    QString siteName, siteAddress;
};

// The host of an address: "https://user@www.example.com:8443/login?x" gives
// "www.example.com"; an address without a scheme is read as a host first.
// Empty when there is none.
QString AddressHost(const QString& address);

// The positions in sites of those that match the title, in their order.
std::vector<int> SitesMatchingTitle(const QString& title, const std::vector<AutoTypeCandidate>& sites);

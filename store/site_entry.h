// A site as the user enters it in the Add and Edit dialogs or as an import
// reads it; the store takes it through AddSite, ReplaceSiteEntry and
// AddSites (sitestore.h).
#pragma once

#include <string>

// The texts as the store keeps them (bytes).
struct SiteEntry {
    std::string siteName, siteAddress, userName, email, password;
    bool subscribed = false;
    bool operator==(const SiteEntry&) const = default;
};

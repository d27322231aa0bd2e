// Many sites added in one go, as an import brings them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class SiteStore;

// One site to add: the texts of an Add, with the password in the clear.
struct ImportedSite {
    std::string SiteName, SiteAddress, UserName, Email;
    bool Subscribed = false;
    std::string Password;
    bool operator==(const ImportedSite&) const = default;
};

// Adds every site as an Add would: the next record number, today's date.
// Throws StoreError before adding any site when one holds a text the files
// cannot keep (a field that does not fit, a password with a NUL byte);
// otherwise fails as AddSite does. Each site is one AddSite, so a write that
// fails part-way leaves the sites before it stored.
std::size_t ImportSites(SiteStore& store, const std::vector<ImportedSite>& sites);

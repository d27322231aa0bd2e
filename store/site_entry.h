// A site as the user enters it in the Add and Edit dialogs, and how it goes
// into the store.
#pragma once

#include <string>

class SiteStore;

// The texts as the store keeps them (bytes).
struct SiteEntry {
    std::string siteName, siteAddress, userName, email, password;
    bool subscribed = false;
    bool operator==(const SiteEntry&) const = default;
};

// Stores entry as a new site (AddSite).
void AddSiteEntry(SiteStore& store, const SiteEntry& entry);

// Replaces the site with this record number with entry, keeping the number
// and the date it was added and stamping today as the date of the change
// (UpdateSite). The site is looked up by its number now, since the files may
// have been read again since it was shown. Throws StoreError when no line has
// the number or the change cannot be saved.
void ReplaceSiteEntry(SiteStore& store, const std::string& number, const std::string& dateAdded,
                      const SiteEntry& entry);

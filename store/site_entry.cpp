/*
 * Hands a whole SiteEntry to the store, as a new site or in place of the one with a given number.
 */
#include "store/site_entry.h"

#include "store/sitestore.h"
#include "store/tb_functions.h"

void AddSiteEntry(SiteStore& store, const SiteEntry& entry) {
    store.AddSite(entry.siteName, entry.siteAddress, entry.userName, entry.email, entry.subscribed, entry.password);
}

void ReplaceSiteEntry(SiteStore& store, const std::string& number, const std::string& dateAdded,
                      const SiteEntry& entry) {
    // UpdateSite throws if the site files changed since they were read, so this position is not
    // applied to lists read anew.
    const int position = store.FindSiteLine(number);
    if (position < 0) throw SiteGoneError(number);
    store.UpdateSite(position, number, entry.siteName, entry.siteAddress, entry.userName, entry.email,
                     entry.subscribed, dateAdded, TTbfunc().TodayText(), entry.password);
}

/*
 * Adds a batch of sites in two passes: the first checks their texts and throws before anything is
 * stored, the second adds them one by one in the order given.
 */
#include "store/site_import.h"

#include "store/record_line.h"
#include "store/sitestore.h"

std::size_t ImportSites(SiteStore& store, const std::vector<ImportedSite>& sites) {
    // Checking inside the adding loop would leave earlier sites stored when a later one is
    // refused. The message counts from 1, so index 2 is reported as site 3.
    for (std::size_t k = 0; k < sites.size(); ++k) {
        const ImportedSite& site = sites[k];
        const bool fits = FitsInRecordLine(site.SiteName) && FitsInRecordLine(site.SiteAddress) &&
                          FitsInRecordLine(site.UserName) && FitsInRecordLine(site.Email) &&
                          site.Password.find('\0') == std::string::npos;
        if (!fits)
            throw StoreError("Site " + std::to_string(k + 1) + " of the import holds a \"|\", a line break or a NUL "
                             "byte where a site cannot keep one; nothing was imported");
    }
    for (const ImportedSite& site : sites)
        store.AddSite(site.SiteName, site.SiteAddress, site.UserName, site.Email, site.Subscribed, site.Password);
    return sites.size();
}

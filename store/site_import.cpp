#include "site_import.h"

#include "sitestore.h"

bool FitsRecordField(std::string_view text) {
    return text.find_first_of(std::string_view("|\r\n\0", 4)) == std::string_view::npos;
}

std::size_t ImportSites(SiteStore& store, const std::vector<ImportedSite>& sites) {
    for (std::size_t k = 0; k < sites.size(); ++k) {
        const ImportedSite& site = sites[k];
        const bool fits = FitsRecordField(site.SiteName) && FitsRecordField(site.SiteAddress) &&
                          FitsRecordField(site.UserName) && FitsRecordField(site.Email) &&
                          site.Password.find('\0') == std::string::npos;
        if (!fits)
            throw StoreError("Site " + std::to_string(k + 1) + " of the import holds a \"|\", a line break or a NUL "
                             "byte where a site cannot keep one; nothing was imported");
    }
    for (const ImportedSite& site : sites)
        store.AddSite(site.SiteName, site.SiteAddress, site.UserName, site.Email, site.Subscribed, site.Password);
    return sites.size();
}

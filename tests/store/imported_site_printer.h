// Readable failure messages for tests that compare imported sites.
#pragma once

#include <gtest/gtest.h>
#include <ostream>

#include "store/site_import.h"

inline void PrintTo(const ImportedSite& site, std::ostream* out) {
    *out << "{" << testing::PrintToString(site.SiteName) << ", " << testing::PrintToString(site.SiteAddress) << ", "
         << testing::PrintToString(site.UserName) << ", " << testing::PrintToString(site.Email) << ", "
         << (site.Subscribed ? "subscribed" : "not subscribed") << ", " << testing::PrintToString(site.Password)
         << "}";
}

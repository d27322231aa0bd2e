// Readable failure messages for tests that compare imported sites.
#pragma once

#include <gtest/gtest.h>
#include <ostream>

#include "store/site_entry.h"

// GoogleTest finds this overload by its name and argument type. It is inline because several test
// files include it, and PrintToString makes control bytes in texts visible.
inline void PrintTo(const SiteEntry& site, std::ostream* out) {
    *out << "{" << testing::PrintToString(site.siteName) << ", " << testing::PrintToString(site.siteAddress) << ", "
         << testing::PrintToString(site.userName) << ", " << testing::PrintToString(site.email) << ", "
         << (site.subscribed ? "subscribed" : "not subscribed") << ", " << testing::PrintToString(site.password)
         << "}";
}

// The accounts the store holds for a page, found through the host index,
// and what saving a login from a page would change.
#pragma once

#include <string>
#include <vector>

#include "browser_link/host_index.h"
#include "browser_link/page_match.h"
#include "store/file_stamp.h"

class SiteStore;

struct PageLogin {
    std::string number, name, user, password;
    PageMatch match = PageMatch::None;
};

// The host index of a store's sites, built again whenever the lists or the
// data files are no longer those it was built from.
class StoreHostIndex {
public:
    const HostIndex& For(const SiteStore& store, const PublicSuffixes& suffixes);

private:
    struct Fingerprint {
        std::size_t lines = 0;
        const char* readBytes = nullptr;
        std::vector<FileStamp> files;
        bool operator==(const Fingerprint&) const = default;
    };
    static Fingerprint Of(const SiteStore& store);

    HostIndex index_;
    std::optional<Fingerprint> builtFrom_;
};

// The page's accounts, the same host first. The store must be unlocked.
std::vector<PageLogin> LoginsForPage(const SiteStore& store, StoreHostIndex& index, const WebAddress& page,
                                     const PublicSuffixes& suffixes);

// What a login submitted on a page would change: nothing when one of the
// page's accounts has this user name and password; that account's password
// when one has the user name (on the page's own host first); else a new site.
struct LoginSave {
    enum class Kind { Known, NewPassword, NewSite };
    Kind kind = Kind::NewSite;
    std::string number;  // NewPassword: the site to change
};
LoginSave PlanLoginSave(const std::vector<PageLogin>& logins, const std::string& user, const std::string& password);

// The address a new site saved from a page gets: its scheme, host and port
// (a default port left out).
std::string SiteAddressForPage(const WebAddress& page);

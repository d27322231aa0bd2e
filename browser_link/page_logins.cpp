/*
 * Joins the host index with the store's records to list a page's accounts, and decides what a
 * submitted login changes. StoreHostIndex takes a fingerprint of the store on each call and
 * rebuilds when it differs. PlanLoginSave works on the list LoginsForPage returns and relies on
 * its order.
 */
#include "browser_link/page_logins.h"

#include "store/Coders.h"
#include "store/record_line.h"
#include "store/sitestore.h"

StoreHostIndex::Fingerprint StoreHostIndex::Of(const SiteStore& store) {
    Fingerprint print;
    print.lines = store.SiteLines().size();
    // Kept only to compare addresses; it is never read through.
    print.readBytes = store.SiteLines().ReadBytes().data();
    for (const std::string& path : store.DataFiles()) print.files.push_back(StampOf(path));
    return print;
}

const HostIndex& StoreHostIndex::For(const SiteStore& store, const PublicSuffixes& suffixes) {
    Fingerprint now = Of(store);
    if (!builtFrom_ || !(*builtFrom_ == now)) {
        index_.Build(store.SiteLines(), suffixes);
        // Stored after Build, so if that throws, the next call builds again.
        builtFrom_ = std::move(now);
    }
    return index_;
}

std::vector<PageLogin> LoginsForPage(const SiteStore& store, StoreHostIndex& index, const WebAddress& page,
                                     const PublicSuffixes& suffixes) {
    std::vector<PageLogin> logins;
    const LineList& lines = store.SiteLines();
    for (const PageSite& site : SitesForPage(lines, index.For(store, suffixes), page, suffixes)) {
        const RecordView record(lines[site.line], kUserNameField + 1);
        PageLogin login;
        login.number = std::string(record.Field(kNumberField));
        login.name = std::string(record.Field(kSiteNameField));
        login.user = std::string(record.Field(kUserNameField));
        // Passwords are held apart from the records, at the same position. A line without one
        // keeps an empty password.
        if (site.line < store.CodedPasswords().size())
            login.password = DecodePassword(store.CodedPasswords()[site.line]);
        login.match = site.match;
        logins.push_back(std::move(login));
    }
    return logins;
}

// An exact match anywhere beats a user name on the page's own host, hence two passes.
LoginSave PlanLoginSave(const std::vector<PageLogin>& logins, const std::string& user, const std::string& password) {
    for (const PageLogin& login : logins)
        if (login.user == user && login.password == password) return {LoginSave::Kind::Known, login.number};
    // logins come the same host first.
    for (const PageLogin& login : logins)
        if (login.user == user) return {LoginSave::Kind::NewPassword, login.number};
    return {};
}

std::string SiteAddressForPage(const WebAddress& page) {
    // An https page on port 8443 keeps ":8443"; on 443 it gets no port.
    const int defaultPort = page.scheme == "https" ? 443 : 80;
    std::string address = page.scheme;
    address.append("://").append(page.host);
    if (page.port != defaultPort) address.append(":").append(std::to_string(page.port));
    return address;
}

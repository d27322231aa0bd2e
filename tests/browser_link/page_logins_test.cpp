/*
 * Checks which stored logins a page is offered, what saving a submitted login would mean, and that
 * browser associations and always-allowed sites survive in their file. The page tests work on a
 * SiteStore in a test folder: a URL is looked up through the host index, and the logins found are
 * what PlanLoginSave compares a submitted one with. The index is kept between lookups, so a change
 * to the store has to show in the next one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "browser_link/browser_access.h"
#include "browser_link/page_logins.h"
#include "store/sitestore.h"
#include "test_folder.h"

namespace {

// Joined as user:password, so that one comparison covers accounts, passwords and their order.
std::vector<std::string> Users(const std::vector<PageLogin>& logins) {
    std::vector<std::string> users;
    for (const PageLogin& login : logins) users.push_back(login.user + ":" + login.password);
    return users;
}

class PageLoginsTest : public testing::Test {
protected:
    PageLoginsTest() : store(folder.Path()) {
        store.LoadRegs();
        store.AddSites({{"Bank", "https://www.bank.example", "ann", "", "ann-pw"},
                        {"Bank login", "https://login.bank.example", "bob", "", "bob-pw"},
                        {"Evil", "https://bank.example.evil.test", "eve", "", "eve-pw"},
                        {"Plain", "http://www.bank.example", "old", "", "old-pw"}});
    }

    // value() throws when the URL is no web address, so a mistyped one fails the test instead of
    // passing as a page without logins.
    std::vector<PageLogin> For(const char* url) {
        return LoginsForPage(store, index, ReadPageAddress(url).value(), suffixes);
    }

    TestFolder folder;
    SiteStore store;
    PublicSuffixes suffixes;
    StoreHostIndex index;
};

TEST_F(PageLoginsTest, APageGetsItsOwnSitesAccountsSameHostFirstAndTheIndexFollowsChanges) {
    // bob's site is on this very host and leads; ann's and old's are on another host of
    // bank.example. eve's host only begins with that name and belongs to evil.test.
    EXPECT_EQ(Users(For("https://login.bank.example/")),
              (std::vector<std::string>{"bob:bob-pw", "ann:ann-pw", "old:old-pw"}));
    EXPECT_EQ(Users(For("http://www.bank.example/")), (std::vector<std::string>{"old:old-pw"}));
    EXPECT_TRUE(For("https://bank-example.test/").empty());
    EXPECT_EQ(Users(For("https://evil.test/")), (std::vector<std::string>{"eve:eve-pw"}));

    // A site added after the index was built is found, one deleted is gone.
    store.AddSite({"Shop", "shop.example", "carl", "", "carl-pw"});
    EXPECT_EQ(Users(For("https://shop.example/")), (std::vector<std::string>{"carl:carl-pw"}));
    ASSERT_TRUE(store.DeleteSite(For("https://shop.example/").at(0).number));
    EXPECT_TRUE(For("https://shop.example/").empty());
}

TEST_F(PageLoginsTest, ASubmittedLoginIsKnownANewPasswordOrANewSite) {
    const std::vector<PageLogin> logins = For("https://login.bank.example/");
    EXPECT_EQ(int(PlanLoginSave(logins, "ann", "ann-pw").kind), int(LoginSave::Kind::Known));
    const LoginSave changed = PlanLoginSave(logins, "bob", "new-pw");
    EXPECT_EQ(int(changed.kind), int(LoginSave::Kind::NewPassword));
    EXPECT_EQ(changed.number, logins.at(0).number);
    // dora sends ann's password, but without a stored account of that user name it is a new site.
    EXPECT_EQ(int(PlanLoginSave(logins, "dora", "ann-pw").kind), int(LoginSave::Kind::NewSite));
    EXPECT_EQ(SiteAddressForPage(ReadPageAddress("https://login.bank.example/x").value()),
              "https://login.bank.example");
    EXPECT_EQ(SiteAddressForPage(ReadPageAddress("http://bank.example:8080/x").value()), "http://bank.example:8080");
}

TEST(BrowserAccess, AssociationsAndAlwaysAllowedSitesLiveInAPrivateFile) {
    TestFolder folder;
    BrowserAccess access(folder.Path());
    EXPECT_TRUE(access.Associations().empty());
    const Association first = LinkSession::NewAssociation("Chromium", "2026-12-18");
    Association second = LinkSession::NewAssociation("Firefox\nname", "2026-12-19");
    access.Add(first);
    access.Add(second);
    // A second object on the same folder shows what reached the file, not what the first holds in
    // memory.
    const BrowserAccess again(folder.Path());
    ASSERT_EQ(again.Associations().size(), 2u);
    const std::optional<Association> found = again.Find(second.id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->key, second.key);
    // The line break in the name comes back as a space.
    EXPECT_EQ(found->browser, "Firefox name");
    EXPECT_EQ(found->added, "2026-12-19");
    struct stat info {};
    ASSERT_EQ(::stat(access.Path().c_str(), &info), 0);
    // The mask drops the file type bits; 0600 lets only the owner read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_TRUE(access.Remove(first.id));
    EXPECT_FALSE(access.Remove(first.id));
    EXPECT_FALSE(access.Find(first.id));
    EXPECT_TRUE(access.Find(second.id));

    EXPECT_FALSE(access.AlwaysAllowed("7"));
    access.AllowAlways("7");
    access.AllowAlways("7");
    EXPECT_TRUE(access.AlwaysAllowed("7"));
    // 70 begins with 7, so this fails if numbers are compared by their beginning.
    EXPECT_FALSE(access.AlwaysAllowed("70"));
    EXPECT_TRUE(access.Find(second.id));
}

}  // namespace

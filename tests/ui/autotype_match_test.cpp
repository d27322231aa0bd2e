// Matching the title of the window in front to the sites.
#include <gtest/gtest.h>

#include <vector>

#include "ui/autotype_match.h"

namespace {

TEST(AutoTypeMatchTest, TheHostOfAnAddress) {
    const struct {
        const char* address;
        const char* host;
    } cases[] = {
        {"https://www.example.com/login?next=/", "www.example.com"},
        {"http://user:pw@Mail.Example.org:8080/inbox", "mail.example.org"},
        {"forum.example.net/board#top", "forum.example.net"},
        {"  https://shop.example.  ", "shop.example"},
        {"https://[2001:db8::1]:443/", "2001:db8::1"},
        {"ftp://files.example.com", "files.example.com"},
        {"my bank", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AddressHost(QString::fromUtf8(c.address)), QString::fromUtf8(c.host)) << c.address;
}

TEST(AutoTypeMatchTest, ASiteMatchesByItsNameOrHostAsAWordWithoutRegardToCase) {
    const std::vector<AutoTypeCandidate> sites = {
        {"GitHub", "https://github.com/login"},       // 0
        {"Git", "https://git-scm.example"},           // 1
        {"Mailbox", "https://www.mail.example.org"},  // 2
        {"Caf\u00e9 Cr\u00e8me", ""},                 // 3
        {"", "http://intranet"},                      // 4: no dot, never by host
        {"  ", ""},                                   // 5: a blank name matches nothing
        {"Steam", "https://store.steampowered.com"},  // 6
    };
    const struct {
        const char* title;
        std::vector<int> matches;
    } cases[] = {
        {"Sign in to GitHub \u00b7 GitHub - Mozilla Firefox", {0}},
        {"github.com/login - Chromium", {0}},
        {"Git - Book", {1}},
        {"Inbox (3) - mail.example.org", {2}},
        {"mailbox settings", {2}},
        {"Mailboxes", {}},
        {"CAF\u00c9 CR\u00c8ME \u2014 order", {3}},
        {"intranet home", {}},
        {"Steam", {6}},
        {"Steamy GitHubs", {}},
        {"Git and GitHub", {0, 1}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SitesMatchingTitle(QString::fromUtf8(c.title), sites), c.matches) << c.title;
}

}  // namespace

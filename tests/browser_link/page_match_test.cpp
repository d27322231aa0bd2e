/*
 * Decides for one table of page and site addresses whether the site's login belongs on the page,
 * in two ways that must agree. The first test asks MatchPage about each pair alone. The last puts
 * every site of the table into a HostIndex among unrelated ones and compares what SitesForPage
 * finds with what MatchPage says of each site. MatchPage is the reference there, so a new row in
 * kCases tests both ways at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_link/host_index.h"
#include "browser_link/page_match.h"

namespace {

struct MatchCase {
    const char* page;
    const char* site;
    PageMatch expected;
};

// Every pair goes both through MatchPage and through the host index, which
// must find the same sites.
const std::vector<MatchCase> kCases = {
    // Hosts: the same host, another host of the same registrable domain, strangers.
    {"https://bank.example/login", "bank.example", PageMatch::SameHost},
    {"https://BANK.Example./login?x=1#y", "https://bank.example/", PageMatch::SameHost},
    {"https://login.bank.example/", "www.bank.example", PageMatch::SameSite},
    {"https://bank.example/", "https://login.bank.example/start", PageMatch::SameSite},
    {"https://bank.example.evil.test/", "bank.example", PageMatch::None},
    {"https://bank-example.test/", "bank.example", PageMatch::None},
    {"https://evil.test/bank.example", "bank.example", PageMatch::None},
    {"https://bank.example@evil.test/", "bank.example", PageMatch::None},
    {"https://examplebank.example/", "bank.example", PageMatch::None},
    // Schemes: an https site never goes to an http page; an http site goes to both.
    {"http://bank.example/", "https://bank.example", PageMatch::None},
    {"http://bank.example/", "bank.example", PageMatch::None},
    {"http://bank.example:8443/", "https://bank.example:8443", PageMatch::None},
    {"https://bank.example:8443/", "http://bank.example:8443", PageMatch::SameHost},
    {"https://bank.example/", "http://bank.example", PageMatch::SameHost},
    {"http://bank.example/", "http://bank.example", PageMatch::SameHost},
    {"ftp://bank.example/", "bank.example", PageMatch::None},
    {"file:///home/user/bank.example.html", "bank.example", PageMatch::None},
    {"bank.example", "bank.example", PageMatch::None},
    // Ports.
    {"https://bank.example:8443/", "bank.example", PageMatch::None},
    {"https://bank.example:8443/", "bank.example:8443", PageMatch::SameHost},
    {"https://bank.example:443/", "https://bank.example", PageMatch::SameHost},
    {"http://bank.example:8080/", "http://bank.example:8081", PageMatch::None},
    {"http://bank.example:8080/", "http://www.bank.example:8080/login", PageMatch::SameSite},
    // Public suffixes: co.uk and github.io are no one's site.
    {"https://www.bank.co.uk/", "bank.co.uk", PageMatch::SameSite},
    {"https://evil.co.uk/", "bank.co.uk", PageMatch::None},
    {"https://alice.github.io/", "bob.github.io", PageMatch::None},
    {"https://alice.github.io/", "https://alice.github.io/app", PageMatch::SameHost},
    {"https://docs.alice.github.io/", "alice.github.io", PageMatch::SameSite},
    {"https://github.io/", "alice.github.io", PageMatch::None},
    {"https://co.uk/", "bank.co.uk", PageMatch::None},
    // IP addresses and localhost match only themselves.
    {"http://127.0.0.1:8080/", "http://127.0.0.1:8080", PageMatch::SameHost},
    {"http://127.0.0.2:8080/", "http://127.0.0.1:8080", PageMatch::None},
    {"http://10.1.2.3/", "http://4.1.2.3", PageMatch::None},
    {"http://[::1]:8080/", "http://[0:0::1]:8080", PageMatch::SameHost},
    {"http://[::2]:8080/", "http://[::1]:8080", PageMatch::None},
    {"http://localhost:3000/", "http://localhost:3000", PageMatch::SameHost},
    {"http://other.localhost:3000/", "http://localhost:3000", PageMatch::None},
    {"http://localhost:3000/", "http://127.0.0.1:3000", PageMatch::None},
    // Internationalised names: a site typed in Unicode matches its xn-- page;
    // an xn-- look-alike of the name matches nothing.
    {"https://xn--bcher-kva.example/", "bücher.example", PageMatch::SameHost},
    {"https://shop.xn--bcher-kva.example/", "BÜCHER.example", PageMatch::SameSite},
    {"https://xn--pypal-4ve.com/", "paypal.com", PageMatch::None},
    {"https://xn--bank-exmple-8bb.test/", "bank-example.test", PageMatch::None},
    {"https://bucher.example/", "bücher.example", PageMatch::None},
};

// All rows share one check, so a failure has to name its pair.
std::string Describe(const MatchCase& c) { return std::string(c.page) + " <- " + c.site; }

TEST(PageMatch, TableOfPagesAgainstSiteAddresses) {
    const PublicSuffixes suffixes;
    for (const MatchCase& c : kCases) {
        const std::optional<WebAddress> page = ReadPageAddress(c.page);
        const std::optional<WebAddress> site = ReadSiteAddress(c.site);
        // An address that cannot be read gives None, so a row may hold one that names no web page
        // at all.
        const PageMatch got = page && site ? MatchPage(*page, *site, suffixes) : PageMatch::None;
        EXPECT_EQ(int(got), int(c.expected)) << Describe(c);
    }
}

TEST(PageMatch, AddressesThatNameNoWebHostAreRefused) {
    // Each address fails in its own way: nothing at all, no host, an empty label between two dots,
    // port 0, a port above 65535, a space in the host, a bracket left open, a letter in the port,
    // a scheme without a host.
    for (const char* bad : {"", "https://", "https://:443/", "https://bank..example/", "https://bank.example:0/",
                            "https://bank.example:70000/", "https://bank example/", "https://[::1/",
                            "https://bank.example:8x/", "javascript:alert(1)"})
        EXPECT_FALSE(ReadPageAddress(bad)) << bad;
    // A stored address may lack its scheme, but one with a scheme that is not for the web is still
    // refused, and so are mere blanks.
    EXPECT_FALSE(ReadSiteAddress("mailto:bank@example.test"));
    EXPECT_FALSE(ReadSiteAddress("   "));
}

// The index finds, for every page of the table, exactly the sites MatchPage
// accepts, the same host first, among many sites of other domains.
TEST(HostIndex, FindsThePageSitesAmongOthersSameHostFirst) {
    const PublicSuffixes suffixes;
    std::string bytes;
    std::vector<std::string> sites;
    // Many rows share a site such as bank.example. Each goes in once, in the order of first
    // appearance, which becomes its line number.
    for (const MatchCase& c : kCases)
        if (std::find(sites.begin(), sites.end(), c.site) == sites.end()) sites.push_back(c.site);
    // The fillers all belong to example.org, which no page of the table does, so finding any of
    // them is an error.
    for (int k = 0; k < 300; ++k) sites.push_back("https://filler" + std::to_string(k) + ".example.org");
    // Line k holds sites[k], so a line number from the index can be compared directly with a
    // position in sites. The address is the third field.
    for (std::size_t k = 0; k < sites.size(); ++k)
        bytes += std::to_string(k) + "|name|" + sites[k] + "|user|mail|False|01.01.2024|01.01.2024\r\n";
    // A site without an address cannot match a page. The index leaves it out, which is why its
    // size below is sites.size() though there is one line more.
    bytes += "999|no address||user|mail|False|01.01.2024|01.01.2024\r\n";
    const LineList lines{std::string_view(bytes)};
    HostIndex index;
    index.Build(lines, suffixes);
    EXPECT_EQ(index.Size(), sites.size());

    for (const MatchCase& c : kCases) {
        const std::optional<WebAddress> page = ReadPageAddress(c.page);
        // An unreadable page has nothing to look up; the table test already covers its None.
        if (!page) continue;
        std::vector<PageSite> expected;
        for (PageMatch rank : {PageMatch::SameHost, PageMatch::SameSite})
            for (std::size_t k = 0; k < sites.size(); ++k) {
                const std::optional<WebAddress> site = ReadSiteAddress(sites[k]);
                if (site && MatchPage(*page, *site, suffixes) == rank) expected.push_back({k, rank});
            }
        const std::vector<PageSite> found = SitesForPage(lines, index, *page, suffixes);
        // An assertion, because the loop below uses one index for both lists and would run past
        // the end of a shorter expected.
        ASSERT_EQ(found.size(), expected.size()) << c.page;
        for (std::size_t k = 0; k < found.size(); ++k) {
            // Comparing position by position checks the order too, not just which sites were
            // found.
            EXPECT_EQ(found[k].line, expected[k].line) << c.page;
            EXPECT_EQ(int(found[k].match), int(expected[k].match)) << c.page;
        }
    }
}

}  // namespace

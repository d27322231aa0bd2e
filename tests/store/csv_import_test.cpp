/*
 * Checks how a CSV export of another program becomes a list of sites. ReadCsvSiteImport picks the
 * layout from the header row, maps the columns to SiteEntry fields, and returns the sites together
 * with the rows it left out, each with its starting line and a reason. A single bad row only costs
 * that row, while an unknown header or broken CSV throws StoreError and imports nothing.
 * SiteNameFromAddress supplies the name where a row has none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/csv_import.h"
#include "imported_site_printer.h"
#include "store_test_support.h"

namespace {

using Sites = std::vector<SiteEntry>;
using Skipped = std::vector<SkippedCsvRow>;

// Samples written from the header rows each program documents for its export.
TEST(CsvImportTest, EachExportIsRecognisedByItsHeaderAndMapped) {
    // The name only labels a failure; kind, sites and skipped are compared one by one, so a wrong
    // mapping shows which part went wrong.
    struct Case {
        std::string name, csv;
        CsvExportKind kind;
        Sites sites;
        Skipped skipped;
    };
    const std::vector<Case> cases = {
        {"KeePassXC",
         "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\","
         "\"Created\"\r\n"
         "\"Root\",\"Forum\",\"joe\",\"p,w \"\"1\"\"\",\"https://forum.example.org/login\",\"E-mail: "
         "joe@example.org\nNewsletter: yes\",\"\",\"0\",\"2024-01-02T10:00:00Z\",\"2024-01-01T10:00:00Z\"\r\n"
         "\"Root/Mail\",\"\",\"mary\",\"pw2\",\"https://www.mail.example.com:8443/\",\"Some note\",\"\",\"0\",\"\","
         "\"\"\r\n",
         CsvExportKind::KeePassXC,
         {{"Forum", "https://forum.example.org/login", "joe", "joe@example.org", "p,w \"1\"", true},
          {"mail.example.com", "https://www.mail.example.com:8443/", "mary", "", "pw2", false}},
         {}},
        {"Bitwarden",
         "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\n"
         ",,login,Bank,,,0,\"https://bank.example.com,https://m.bank.example.com\",alice,s3cr3t|x,\n"
         "Work,1,note,Shopping list,\"eggs, milk\",,0,,,,\n"
         ",,login,Shop,,,0,https://shop.example.net,bob,hunter2,\n"
         ",,card,Visa,,,0,,,,\n",
         CsvExportKind::Bitwarden,
         {{"Bank", "https://bank.example.com", "alice", "", "s3cr3t|x", false},
          {"Shop", "https://shop.example.net", "bob", "", "hunter2", false}},
         {{3, "it is a Bitwarden \"note\" item, not a login"}, {5, "it is a Bitwarden \"card\" item, not a login"}}},
        {"Firefox",
         "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\",\"timeCreated\","
         "\"timeLastUsed\",\"timePasswordChanged\"\n"
         "\"https://accounts.example.com\",\"carol\",\"pw-3\",,\"https://accounts.example.com\",\"{1111}\","
         "\"1700000000000\",\"1700000000000\",\"1700000000000\"\n"
         "\"https://www.video.example.tv\",\"\",\"pw-4\",,\"\",\"{2222}\",\"1\",\"1\",\"1\"",
         CsvExportKind::Firefox,
         {{"accounts.example.com", "https://accounts.example.com", "carol", "", "pw-3", false},
          {"video.example.tv", "https://www.video.example.tv", "", "", "pw-4", false}},
         {}},
        {"Chromium with notes",
         "name,url,username,password,note\n"
         "news.example.com,https://news.example.com/,dave,pw5,\n"
         ",https://wiki.example.org/,erin,pw6,\"E-mail: erin@example.org\"\n",
         CsvExportKind::Chromium,
         {{"news.example.com", "https://news.example.com/", "dave", "", "pw5", false},
          {"wiki.example.org", "https://wiki.example.org/", "erin", "erin@example.org", "pw6", false}},
         {}},
        {"Chromium without notes", "name,url,username,password\r\nShop,https://shop.example/,frank,pw7\r\n",
         CsvExportKind::Chromium,
         {{"Shop", "https://shop.example/", "frank", "", "pw7", false}},
         {}},
    };
    // Later cases still run after a failed one, so the case name is needed to tell the failures
    // apart.
    for (const Case& c : cases) {
        const CsvSiteImport result = ReadCsvSiteImport(c.csv);
        EXPECT_EQ(result.kind, c.kind) << c.name;
        EXPECT_EQ(result.sites, c.sites) << c.name;
        EXPECT_EQ(result.skipped, c.skipped) << c.name;
    }
}

TEST(CsvImportTest, RowsASiteCannotKeepAreSkippedAndReportedByLine) {
    const std::string csv =
        "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\n"
        "\"Root\",\"Bad|Name\",\"u\",\"p\",\"\",\"\"\n"
        "\"Root\",\"Two\",\"line\nbreak\",\"p\",\"\",\"\"\n"
        "\"Root\",\"\",\"\",\"p\",\"\",\"\"\n"
        "\"Root\",\"Short\",\"u\"\n"
        "\"Root\",\"Mail\",\"u\",\"p\",\"\",\"E-mail: a|b\"\n"
        "\"Root\",\"Cr\",\"u\",\"p\",\"http://x\ry\",\"\"\n"
        "\"Root\",\"Fine\",\"u\",\"any | \"\"byte\"\"\r\nat all\",\"\",\"\"\n";
    const CsvSiteImport result = ReadCsvSiteImport(csv);
    // The password may hold what the other fields may not, "|" and line breaks included, so this
    // row is the one that survives.
    EXPECT_EQ(result.sites, (Sites{{"Fine", "", "u", "", "any | \"byte\"\r\nat all", false}}));
    EXPECT_EQ(result.skipped,
              (Skipped{{2, "its name holds a \"|\" or a line break, which a site cannot keep"},
                       {3, "its user name holds a \"|\" or a line break, which a site cannot keep"},
                       {5, "it has neither a name, an address nor a user name"},
                       {6, "it has 3 fields where the header has 6"},
                       {7, "its e-mail holds a \"|\" or a line break, which a site cannot keep"},
                       {8, "its address holds a \"|\" or a line break, which a site cannot keep"}}));
}

TEST(CsvImportTest, AFileThatIsNoKnownExportImportsNothing) {
    const std::string unknownHeader =
        "The first row of this file is not the header of a KeePassXC, Bitwarden, Firefox or Chromium export, so "
        "nothing was imported.";
    // Empty text and text of blank lines have no first row at all and get the same message as a
    // foreign header. The header "url,username,password" is refused although Firefox exports start
    // with these columns. The binary sample needs its length of 16 spelled out, because a plain
    // literal would end at its first NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"", unknownHeader},
        {"\n\n", unknownHeader},
        {"Title,Login,Secret\nForum,joe,pw\n", unknownHeader},
        {"url,username,password\nhttps://x,joe,pw\n", unknownHeader},
        {std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "This is not a CSV file: it holds binary data."},
        {"name,url,username,password\n\"Shop,https://x,joe,pw\n",
         "This is not a CSV file: the quoted field that starts on line 2 is never closed."},
    };
    for (const auto& [csv, message] : cases)
        EXPECT_THAT([&] { ReadCsvSiteImport(csv); }, ThrowsMessage<StoreError>(message)) << testing::PrintToString(csv);
}

TEST(CsvImportTest, ASiteWithoutANameIsNamedAfterItsHost) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://www.example.com:8080/login?x=1", "example.com"},
        {"http://user:pw@host.example.org/", "host.example.org"},
        {"example.net/path", "example.net"},
        {"https://[::1]:8443/", "[::1]"},
        {"chrome://FirefoxAccounts", "FirefoxAccounts"},
        {"WWW.Example.COM", "Example.COM"},
        {"www.", "www."},
        {"", ""},
    };
    for (const auto& [address, name] : cases) EXPECT_EQ(SiteNameFromAddress(address), name) << address;
}

}  // namespace

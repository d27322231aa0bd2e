/*
 * Checks the way from stored sites to CSV text and back. Record lines and coded passwords go in as
 * two lists paired by position, and SitesAsCsv turns them into quoted UTF-8 rows. One test pins
 * the exact bytes; the other hands the text to ReadCsvSiteImport and compares the sites it
 * returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/csv_export.h"
#include "store/csv_import.h"
#include "imported_site_printer.h"
#include "store/record_line.h"
#include "store_test_support.h"

namespace {

TEST(CsvExportTest, SitesGoOutInKeePassXCsLayoutWithTheRestInTheNotes) {
    // Records are Windows-1252 text: the name byte E9 comes out as C3 A9, and the password byte 80
    // below as E2 82 AC, the euro sign.
    const std::vector<std::string> lines = {
        BuildRecordLine("3", "Forum", "https://forum.example", "joe", "joe@example.org", true, "05.03.2007",
                        "09.03.2007"),
        BuildRecordLine("7", "Caf\xE9", "", "mary", "", false, "01.01.2001", "02.01.2001"),
        // Damaged by hand: what can be read goes out, the rest stays empty.
        "8|Odd|http://odd|o|o@x|maybe",
        "9|Short",
    };
    // Three passwords for four records: the last record has no partner, so its password field
    // stays empty.
    const std::string csv =
        SitesAsCsv(LineList(JoinLines(lines)),
                   LineList(JoinLines({CodedPassword("p,w \"1\""), CodedPassword("\x80uro"), CodedPassword("odd")})));
    // The Newsletter line is left out where the flag is unreadable or absent, and the E-mail line
    // where there is no address; Added and Changed stay even when empty.
    EXPECT_EQ(csv,
              "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\r\n"
              "\"\",\"Forum\",\"joe\",\"p,w \"\"1\"\"\",\"https://forum.example\",\"E-mail: joe@example.org\n"
              "Newsletter: yes\nAdded: 05.03.2007\nChanged: 09.03.2007\"\r\n"
              "\"\",\"Caf\xC3\xA9\",\"mary\",\"\xE2\x82\xACuro\",\"\",\"Newsletter: no\nAdded: 01.01.2001\n"
              "Changed: 02.01.2001\"\r\n"
              "\"\",\"Odd\",\"o\",\"odd\",\"http://odd\",\"E-mail: o@x\nAdded: \nChanged: \"\r\n"
              "\"\",\"Short\",\"\",\"\",\"\",\"Added: \nChanged: \"\r\n");
}

TEST(CsvExportTest, AnExportReadsBackAsTheSameSites) {
    // Holds what could break a round trip: the field separators of both formats, quotes, a line
    // break and outer blanks.
    const std::vector<SiteEntry> sites = {
        {"Forum", "https://forum.example/a,b", "joe", "joe@example.org", "p|w, \"1\"\r\nx", true},
        {"Shop", "", "mary", "", "  blanks  ", false},
    };
    std::vector<std::string> lines, coded;
    for (const SiteEntry& site : sites) {
        lines.push_back(BuildRecordLine("1", site.siteName, site.siteAddress, site.userName, site.email,
                                        site.subscribed, "01.01.2020", "01.01.2020"));
        coded.push_back(CodedPassword(site.password));
    }
    const CsvSiteImport readBack = ReadCsvSiteImport(SitesAsCsv(LineList(JoinLines(lines)), LineList(JoinLines(coded))));
    EXPECT_EQ(readBack.kind, CsvExportKind::KeePassXC);
    EXPECT_EQ(readBack.sites, sites);
    EXPECT_TRUE(readBack.skipped.empty());
}

}  // namespace

/*
 * Checks that an import goes into the store as a whole or not at all. ImportSites takes a list of
 * sites and gives them the next free numbers and today's date, as a single add does. The tests
 * compare lines, coded passwords and counters after a good list, and a snapshot of the store after
 * a refused one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/record_line.h"
#include "store/site_import.h"
#include "store_test_support.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(SiteStoreTest, ImportedSitesAreNumberedAndDatedAsAdds) {
    store.LoadRegs();
    Add("old");
    const std::vector<ImportedSite> sites = {
        {"Forum", "https://forum.example", "joe", "joe@example.org", true, "p|w"},
        {"Shop", "", "", "", false, ""},
    };
    // "old" holds number 0, so the imports become 1 and 2 and the next free number is 3. Empty
    // user names and passwords are accepted here; an empty password still gets its coded line,
    // which keeps both files equally long.
    EXPECT_EQ(ImportSites(store, sites), 2u);
    const Lines expected = {Line(0, "old"),
                            BuildRecordLine("1", "Forum", "https://forum.example", "joe", "joe@example.org", true,
                                            today, today),
                            BuildRecordLine("2", "Shop", "", "", "", false, today, today)};
    EXPECT_EQ(store.SiteLines(), expected);
    EXPECT_EQ(store.CodedPasswords(), (Lines{CodedPassword("pw"), CodedPassword("p|w"), CodedPassword("")}));
    EXPECT_EQ(folder.Read("passwords.cvl"), JoinLines(expected));
    EXPECT_EQ(store.NextNumber(), 3);
    EXPECT_EQ(store.SiteTotal(), 3);
}

TEST_F(SiteStoreTest, AnImportWithASiteTheFilesCannotKeepAddsNothing) {
    store.LoadRegs();
    Add("old");
    const StoreSnapshot before = Snapshot();
    const ImportedSite good{"Good", "", "u", "", false, "p"};
    // One fault per site, covering each text field. A NUL is the fault in the password, since a
    // bar there can be stored.
    const std::vector<ImportedSite> bad = {
        {"A|B", "", "u", "", false, "p"},       {"A", "x\ny", "u", "", false, "p"},
        {"A", "", "u\r", "", false, "p"},       {"A", "", "u", std::string("e\0", 2), false, "p"},
        {"A", "", "u", "", false, std::string("p\0q", 3)},
    };
    for (const ImportedSite& site : bad) {
        // The good site comes first, so adding sites one by one before checking them would change
        // the snapshot. The message counts from one, hence "Site 2".
        EXPECT_THAT([&] { ImportSites(store, {good, site}); },
                    ThrowsMessage<StoreError>(
                        "Site 2 of the import holds a \"|\", a line break or a NUL byte where a site cannot keep "
                        "one; nothing was imported"))
            << testing::PrintToString(site.SiteName + "/" + site.SiteAddress + "/" + site.UserName);
        EXPECT_EQ(Snapshot(), before);
    }
}

}  // namespace

// The fill's rows: what a damaged line yields, search rows, and the column
// order of the sort.
#include <gtest/gtest.h>

#include "store/Coders.h"
#include "store/sitestore.h"
#include "ui/site_rows.h"
#include "window_test_support.h"

namespace {

class SiteRowsTest : public ::testing::Test {
protected:
    // A loaded store of the given lines; passwords are the lines' row letters.
    SiteStore& Load(const std::vector<std::string>& lines, int codedLines = -1) {
        std::string passwords, coded;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            passwords += lines[i] + "\r\n";
            if (codedLines < 0 || int(i) < codedLines) {
                TUUeCoder coder;
                coder.Encode(std::string(1, char('a' + i)));
                coded += coder.Coded + "\r\n";
            }
        }
        folder.Write("passwords.cvl", passwords);
        folder.Write("encoded.cvl", coded);
        store = std::make_unique<SiteStore>(folder.PathBytes());
        try {
            store->LoadRegs();
        } catch (const StoreError&) {
            // An incomplete store is shown as far as it was read.
        }
        return *store;
    }

    DataFolder folder;
    std::unique_ptr<SiteStore> store;
};

TEST_F(SiteRowsTest, DamagedLinesKeepTheirRowsAndTheFirstDamageIsNoted) {
    const SiteStore& sites = Load({"0|A|a|u|e|0|d|d", "1|B", "2|C|c|v|f|maybe|d|d", "3|D|d|w|g|-1|d|d"});
    const auto rows = SiteRows::AllSites(sites);
    ASSERT_EQ(rows->Count(), 4);
    EXPECT_EQ(rows->FirstError(), std::optional<std::string>("List index out of bounds (3)"));
    const std::pair<int, std::vector<std::string>> expected[] = {
        {0, {"0", "A", "u", "a", "e", "no"}},
        {1, {"1", "B", "", "b", "", ""}},
        {2, {"2", "C", "v", "c", "f", ""}},
        {3, {"3", "D", "w", "d", "g", "yes"}},
    };
    for (const auto& [row, columns] : expected) {
        for (int column = 0; column < 6; ++column) EXPECT_EQ(ColumnBytes(*rows, row, column), columns[column]);
    }
}

TEST_F(SiteRowsTest, MissingPasswordLineIsNotedWithItsPosition) {
    const SiteStore& sites = Load({"0|A|a|u|e|0|d|d", "1|B|b|v|f|0|d|d"}, 1);
    const auto rows = SiteRows::AllSites(sites);
    ASSERT_EQ(rows->Count(), 2);
    EXPECT_EQ(rows->FirstError(), std::optional<std::string>("List index out of bounds (1)"));
    EXPECT_EQ(rows->Password(0), "a");
    EXPECT_EQ(rows->Password(1), "");
}

TEST_F(SiteRowsTest, SearchRowsFollowTheHitsAndSkipHitsThatNameNoLine) {
    SiteStore& sites = Load({"0|Shop|a|u|e|0|d|d", "1|Forum|b|v|f|0|d|d", "2|Shop two|c|w|g|0|d|d"});
    sites.SearchSites("Shop", true, false, false, false);
    auto rows = SiteRows::SearchResults(sites);
    ASSERT_EQ(rows->Count(), 2);
    EXPECT_EQ(rows->Number(0), "0");
    EXPECT_EQ(rows->Number(1), "2");
    EXPECT_EQ(rows->Password(1), "c");
    EXPECT_FALSE(rows->FirstError());
}

TEST_F(SiteRowsTest, SortedOrderIsStableAndCaseFoldedForAsciiOnly) {
    const SiteStore& sites =
        Load({"0|b|x|u|e|0|d|d", "1|B|x|u|e|0|d|d", "2|\xc3\xa9t\xc3\xa9|x|u|e|0|d|d", "3|a|x|u|e|0|d|d",
              "4|[x|x|u|e|0|d|d", "5|Z|x|u|e|0|d|d"});
    const auto rows = SiteRows::AllSites(sites);
    const std::vector<int> fillOrder = {0, 1, 2, 3, 4, 5};
    // "[" (0x5B) sorts after "Z" (0x5A) and before bytes above 0x7F.
    EXPECT_EQ(SortedOrder(*rows, 1, fillOrder), std::vector<int>({3, 0, 1, 5, 4, 2}));
    // Equal keys keep the order they are given in.
    EXPECT_EQ(SortedOrder(*rows, 1, {1, 0, 2, 3, 4, 5}), std::vector<int>({3, 1, 0, 5, 4, 2}));
}

}  // namespace

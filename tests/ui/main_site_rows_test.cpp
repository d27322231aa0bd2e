// The fill's rows: what a damaged line yields, search rows, and the column
// order of the sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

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

TEST_F(SiteRowsTest, SortedOrderMatchesAStableSortOfTheFoldedTextsFromAnyOrder) {
    // Many rows whose texts share long beginnings and differ in length, case
    // or a late byte, so the sort must look past its first eight and sixteen
    // bytes; sorted from fill order and from the orders of other sorts.
    const char* const starts[] = {"", "a", "A", "shop", "Shop.example.", "shop.example.co", "shop.example.com.au.x"};
    const char* const ends[] = {"", "a", "B", "\x01", "z", "\xC3\xA9", "[", "~~~~~~~~~"};
    std::vector<std::string> lines;
    std::uint32_t state = 3;
    for (int line = 0; line < 3000; ++line) {
        state = state * 1664525u + 1013904223u;
        const std::string name = std::string(starts[(state >> 8) % 7]) + ends[(state >> 12) % 8];
        const std::string user = std::string(starts[(state >> 16) % 7]) + ends[(state >> 20) % 8];
        lines.push_back(std::to_string(line % 700) + "|" + name + "|x|" + user + "|" + user + name + "|" +
                        ((state >> 24) % 2 ? "-1" : "0") + "|d|d");
    }
    const SiteStore& sites = Load(lines, -1);
    const auto rows = SiteRows::AllSites(sites);
    ASSERT_EQ(rows->Count(), 3000);
    const auto folded = [&](int row, int column) {
        std::string text = ColumnBytes(*rows, row, column);
        for (char& c : text) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        return text;
    };
    std::vector<int> order(3000);
    for (int row = 0; row < 3000; ++row) order[row] = row;
    // Each column twice, so that every sort starts from another column's order.
    for (const int column : {1, 2, 4, 0, 3, 5, 1, 2, 4, 0, 3, 5}) {
        std::vector<int> expected = order;
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const std::string x = folded(a, column), y = folded(b, column);
            return x.compare(y) < 0;
        });
        order = SortedOrder(*rows, column, order);
        ASSERT_EQ(order, expected) << "column " << column;
    }
}

}  // namespace

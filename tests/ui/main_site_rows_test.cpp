// The fill's view of record lines: where fields lie, what a damaged line
// yields, and the column order of the sort.
#include <gtest/gtest.h>

#include "store/Coders.h"
#include "store/sitestore.h"
#include "ui/site_rows.h"
#include "window_test_support.h"

namespace {

struct LayoutCase {
    const char* line;
    int wanted;
    int fieldCount;
    std::vector<std::string> fields;  // fields 0 .. fieldCount-1
};

TEST(SiteLineLayoutTest, FindsEachFieldAndNothingPastTheLine) {
    const LayoutCase cases[] = {
        {"7|Name|http://a|user|mail|-1|05.03.2007|09.03.2007", 8, 8,
         {"7", "Name", "http://a", "user", "mail", "-1", "05.03.2007", "09.03.2007"}},
        {"7|Name", 8, 2, {"7", "Name"}},
        {"", 8, 1, {""}},
        {"||", 8, 3, {"", "", ""}},
        // A "|" typed in a name makes nine fields; the eighth ends at the next bar.
        {"1|a|b|c|d|e|f|g|h", 8, 8, {"1", "a", "b", "c", "d", "e", "f", "g"}},
        // The fill asks for fields 0 to 5 only.
        {"1|a|b|c|d|0|x|y", 6, 6, {"1", "a", "b", "c", "d", "0"}},
    };
    for (const LayoutCase& test : cases) {
        const SiteLineLayout layout = SiteLineLayout::Of(test.line, test.wanted);
        EXPECT_EQ(layout.fieldCount, test.fieldCount) << test.line;
        for (int k = 0; k < test.fieldCount; ++k) EXPECT_EQ(layout.Field(test.line, k), test.fields[k]) << test.line;
        EXPECT_EQ(layout.Field(test.line, test.fieldCount), "") << test.line;
        // A line that became shorter since the layout was taken yields no bytes past its end.
        EXPECT_EQ(layout.Field("", test.fieldCount - 1), "") << test.line;
    }
}

TEST(SiteLineLayoutTest, SubscribedTextsAndTheirError) {
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"-1", true}, {"0", false}, {" 2 ", true}, {"TRUE", true}, {"false", false}, {"0.0", false},
        {"yes", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        std::string error;
        EXPECT_EQ(ReadSubscribed(text, &error), expected) << text;
        if (!expected) {
            EXPECT_EQ(error, "'" + std::string(text) + "' is not a valid boolean value");
        }
    }
}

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

// The fill's rows: what a damaged line yields, search rows, and the column
// order of the sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "lists/site_rows.h"
#include "store/Coders.h"
#include "store/sitestore.h"
#include "store/store_errors.h"
#include "test_folder.h"

namespace {

class SiteRowsTest : public ::testing::Test {
protected:
    // A loaded store of the given lines; passwords are the lines' row
    // letters unless given.
    SiteStore& Load(const std::vector<std::string>& lines, int codedLines = -1,
                    const std::vector<std::string>* plainPasswords = nullptr) {
        std::string passwords, coded;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            passwords += lines[i] + "\r\n";
            if (codedLines < 0 || int(i) < codedLines) {
                TUUeCoder coder;
                coder.Encode(plainPasswords ? (*plainPasswords)[i] : std::string(1, char('a' + i)));
                coded += coder.Coded + "\r\n";
            }
        }
        folder.Write("passwords.cvl", passwords);
        folder.Write("encoded.cvl", coded);
        store = std::make_unique<SiteStore>(folder.Path());
        try {
            store->LoadRegs();
        } catch (const StoreError&) {
            // An incomplete store is shown as far as it was read.
        }
        return *store;
    }

    TestFolder folder;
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

TEST_F(SiteRowsTest, KeysAroundABeginningMostShareSortLikeAPlainStableSort) {
    // Every 80th row (and most others) begins "https://www.", so that a
    // sample of the rows finds that beginning; the rest lie just below or
    // above it, end inside it or right after it, or differ from it in case.
    const char* const others[] = {"",           "h",           "https://www",   "HTTPS://WWW.",  "https://www.",
                                  "https://wwx", "https://ww.", "https://www-", "https://www/",  "i",
                                  "\xC3\xA9",  "https://www.\x01", "https://www.\xFF", "https://www.{", "Https://www.`"};
    const char* const ends[] = {"", "a", "B", "shop.example", "Shop.example.co", "shop.example.com.au", "[", "~~~~~~~~~"};
    constexpr int kRows = 64 * 80;
    std::vector<std::string> lines, passwords;
    std::uint32_t state = 5;
    const auto next = [&state](std::uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    const auto key = [&](int line) {
        const std::string end = std::string(ends[next(std::size(ends))]) + ends[next(std::size(ends))];
        if (line % 80 == 0 || next(4) != 0) return "https://www." + end;
        return std::string(others[next(std::size(others))]) + end;
    };
    for (int line = 0; line < kRows; ++line) {
        const std::string name = key(line), user = key(line), email = key(line);
        lines.push_back(std::to_string(line) + "|" + name + "|x|" + user + "|" + email + "|0|d|d");
        passwords.push_back(key(line));
    }
    const SiteStore& sites = Load(lines, -1, &passwords);
    const auto rows = SiteRows::AllSites(sites);
    ASSERT_EQ(rows->Count(), kRows);
    std::vector<int> order(kRows);
    for (int row = 0; row < kRows; ++row) order[std::size_t(row)] = row;
    // Sorted at once, and with ranks made ahead.
    const auto ahead = SiteRows::AllSites(sites);
    for (const int column : {1, 2, 3, 4, 1}) {
        std::vector<std::string> texts(kRows);
        for (int row = 0; row < kRows; ++row) {
            texts[std::size_t(row)] = ColumnBytes(*rows, row, column);
            for (char& c : texts[std::size_t(row)]) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        }
        std::vector<int> expected = order;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](int a, int b) { return texts[std::size_t(a)] < texts[std::size_t(b)]; });
        ASSERT_TRUE(ahead->MakeRanksAhead(column, std::chrono::hours(1)));
        EXPECT_EQ(SortedOrder(*ahead, column, order), expected) << "column " << column << ", ranks made ahead";
        order = SortedOrder(*rows, column, order);
        ASSERT_EQ(order, expected) << "column " << column;
    }
}

// Sites named the way people name them: most names share their first words
// ("Mail Bank 12"), so that one group of keys with the same first two bytes
// is larger than 65,536 and many keys tie on their first eight and sixteen
// bytes; e-mails from a small pool, many the same; a few keys that end or
// differ right at the eight- and sixteen-byte marks, differ only in case,
// hold bytes above 0x7F whose low seven bits are letters, or are empty.
class RealLookingSitesTest : public SiteRowsTest {
protected:
    static constexpr int kSites = 70000;

    void SetUp() override {
        const char* const firstWords[] = {"Mail", "mail", "Main", "Mall", "MAP", "Mail Bank"};
        const char* const otherWords[] = {"Shop", "Bank", "News", "Travel", "_Forum", "Caf\xC3\xA9", "\xE1rbol"};
        const char* const secondWords[] = {"Bank", "Travel", "Shop", "bank", "Z\xC3\xBCrich", "{x}", "`quote"};
        // Ending or turning at byte 7, 8, 9, 15, 16 or 17, or beyond ASCII there.
        const char* const tricky[] = {"",          "Mail Ba",          "Mail Ban",          "Mail Bank",
                                      "mail bank", "Mail Bank 1234 5", "Mail Bank 1234 56", "Mail Bank 1234 567",
                                      "Mail Ban\xE1", "Mail Ban\xC1",    "Mail Ban{",         "Mail Ban`",
                                      "Mail Bank 1234 5\xFA", "Mail Bank 1234 5z", "MAIL BANK 1234 5Z"};
        const char* const givenNames[] = {"anna", "anne", "andreas", "Anna", "j\xC3\xBCrgen", "zo\xC3\xAB"};
        const char* const pool[] = {"anna.schmidt@mail.example.org", "anna.schmidt@mail.example.org.uk",
                                    "ANNA.SCHMIDT@MAIL.EXAMPLE.ORG", "anna.smith@mail.example.org",
                                    "anne.schmidt@mail.example.org"};
        std::vector<std::string> lines, passwords;
        std::uint32_t state = 19;
        const auto next = [&state](std::uint32_t below) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % below;
        };
        for (int line = 0; line < kSites; ++line) {
            std::string name;
            if (next(100) < 5) {
                name = tricky[next(std::size(tricky))];
            } else {
                name = std::string(next(100) < 95 ? firstWords[next(std::size(firstWords))]
                                                  : otherWords[next(std::size(otherWords))]) +
                       " " + secondWords[next(std::size(secondWords))] + " " + std::to_string(next(1000));
            }
            const std::string user = std::string(givenNames[next(std::size(givenNames))]) + "." +
                                     secondWords[next(std::size(secondWords))] + std::to_string(next(300));
            const std::string email = next(100) < 70 ? pool[next(std::size(pool))] : user + "@mail.example.org";
            lines.push_back(std::to_string(line % 9000) + "|" + name + "|https://www.example.com/|" + user + "|" +
                            email + "|0|d|d");
            passwords.push_back(next(2) ? "Summer" + std::to_string(1990 + next(40)) + "!"
                                        : std::string("pass") + char(next(256)) + std::to_string(next(50)));
        }
        rows = SiteRows::AllSites(Load(lines, -1, &passwords));
        ASSERT_EQ(rows->Count(), kSites);
    }

    // The column's texts with a-z as A-Z.
    std::vector<std::string> FoldedTexts(int column) const {
        std::vector<std::string> texts(kSites);
        for (int row = 0; row < kSites; ++row) {
            texts[std::size_t(row)] = ColumnBytes(*rows, row, column);
            for (char& c : texts[std::size_t(row)]) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        }
        return texts;
    }

    std::vector<int> StableSortByFoldedText(const std::vector<int>& order, int column) const {
        const std::vector<std::string> texts = FoldedTexts(column);
        std::vector<int> sorted = order;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](int a, int b) { return texts[std::size_t(a)] < texts[std::size_t(b)]; });
        return sorted;
    }

    std::shared_ptr<const SiteRows> rows;
};

TEST_F(RealLookingSitesTest, SortedOrderMatchesAStableSortOfTheFoldedTexts) {
    std::vector<int> order(kSites);
    for (int row = 0; row < kSites; ++row) order[std::size_t(row)] = row;
    // From fill order, then each column from the order of the one before.
    for (const int column : {1, 4, 2, 3, 0, 1}) {
        const std::vector<int> expected = StableSortByFoldedText(order, column);
        order = SortedOrder(*rows, column, order);
        ASSERT_EQ(order, expected) << "column " << column;
    }
}

TEST_F(RealLookingSitesTest, RanksMadeInStepsAndSortsBeforeTheyAreMadeMatchRanksMadeAtOnce) {
    const SiteStore& sites = *store;
    std::vector<int> fillOrder(kSites);
    for (int row = 0; row < kSites; ++row) fillOrder[std::size_t(row)] = row;
    for (const int column : {1, 4, 3}) {
        const auto atOnce = SiteRows::AllSites(sites);
        const PageArray<std::uint32_t>& expected = atOnce->KeyRanks(column);
        const std::vector<int> expectedOrder = StableSortByFoldedText(fillOrder, column);
        // Steps with no time to spare each do the least they can.
        int steps = 0;
        for (const auto ahead = SiteRows::AllSites(sites); !ahead->MakeRanksAhead(column, {});)
            ASSERT_LT(++steps, kSites) << "column " << column;
        ASSERT_GT(steps, 10) << "column " << column;
        // A sort after some of the steps: at the start, while the texts are
        // read, after them, and near the end.
        for (const int stepsBefore : {0, 1, 9, 12, steps / 2, steps - 1, steps + 1}) {
            const auto ahead = SiteRows::AllSites(sites);
            for (int step = 0; step < stepsBefore; ++step) ahead->MakeRanksAhead(column, {});
            EXPECT_EQ(ahead->HasKeyRanks(column), stepsBefore > steps) << column << " after " << stepsBefore;
            EXPECT_EQ(SortedOrder(*ahead, column, fillOrder), expectedOrder) << column << " after " << stepsBefore;
            const PageArray<std::uint32_t>& ranks = ahead->KeyRanks(column);
            ASSERT_EQ(ranks.size(), expected.size());
            EXPECT_TRUE(std::equal(ranks.data(), ranks.data() + ranks.size(), expected.data()))
                << column << " after " << stepsBefore;
        }
    }
}

}  // namespace

/*
 * Checks that a record is cut into fields at a one-character delimiter, that a field is fetched by
 * index or refused with a message naming that index, and that dates are written as dd.mm.yyyy. The
 * date tests build on each other: DateText is checked against fixed numbers first, then
 * LocalDateText uses it to work out what TodayText should return. Empty fields are kept by the
 * split, so they don't shift the positions of the fields after them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "store/date_text.h"
#include "store/sitestore.h"
#include "store/tb_functions.h"

namespace {

struct SplitCase {
    std::string text;
    std::string delimiter;
    std::vector<std::string> fields;
};

TEST(SplitTest, CutsAtEveryOneCharacterDelimiter) {
    // A text with n matches gives n + 1 fields: "|" alone gives two empty ones, and an empty text
    // gives one.
    const std::vector<SplitCase> cases = {
        {"news.site|forum", "|", {"news.site", "forum"}},
        {"", "|", {""}},
        {"no delimiter", "|", {"no delimiter"}},
        {"a||b", "|", {"a", "", "b"}},
        {"|a", "|", {"", "a"}},
        {"a|", "|", {"a", ""}},
        {"|", "|", {"", ""}},
        {"7|Site|http://x|me|me@x|-1|05.03.2007|09.03.2007", "|",
         {"7", "Site", "http://x", "me", "me@x", "-1", "05.03.2007", "09.03.2007"}},
        {" a | b ", "|", {" a ", " b "}},
        {"a,b|c", ",", {"a", "b|c"}},
        // Only a delimiter of exactly one character can match.
        {"a||b", "||", {"a||b"}},
        {"a|b", "", {"a|b"}},
    };
    for (const auto& [text, delimiter, fields] : cases)
        EXPECT_EQ(TTbfunc().Split(text, delimiter), fields) << text << " / " << delimiter;
}

TEST(FieldAtTest, GivesTheFieldOrTheListIndexError) {
    const std::vector<std::string> fields = TTbfunc().Split("0|name|addr", "|");
    EXPECT_EQ(FieldAt(fields, 0), "0");
    EXPECT_EQ(FieldAt(fields, 2), "addr");
    // Three fields make 3 the first index past the end; -1 must appear in the message as -1.
    for (int missing : {3, 5, -1}) {
        EXPECT_THAT([&] { FieldAt(fields, missing); },
                    testing::ThrowsMessage<StoreError>("List index out of bounds (" + std::to_string(missing) + ")"));
    }
}

TEST(DateTextTest, WritesDayMonthYearWithLeadingZeros) {
    EXPECT_EQ(DateText(9, 3, 2007), "09.03.2007");
    EXPECT_EQ(DateText(31, 12, 2007), "31.12.2007");
    EXPECT_EQ(DateText(5, 3, 2007), "05.03.2007");
    EXPECT_EQ(DateText(1, 1, 999), "01.01.0999");
}

std::string LocalDateText(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    // tm_mon counts from 0 and tm_year from 1900, so 9 March 2007 arrives as 9, 2 and 107.
    return DateText(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

TEST(TodayTextTest, IsTheLocalDateOfNow) {
    const std::string before = LocalDateText(std::time(nullptr));
    const std::string today = TTbfunc().TodayText();
    const std::string after = LocalDateText(std::time(nullptr));
    // Around midnight the call may fall on either day.
    EXPECT_TRUE(today == before || today == after) << today;
    // ASSERT ends the test on a shorter text, before the indexing below reads past it.
    ASSERT_EQ(today.size(), 10u);
    EXPECT_EQ(today[2], '.');
    EXPECT_EQ(today[5], '.');
}

}  // namespace

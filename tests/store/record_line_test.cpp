#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/record_line.h"
#include "store/sitestore.h"
#include "store/tb_functions.h"

namespace {

TEST(ReadBoolTextTest, ReadsNumbersAndTrueFalseWords) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1", true},     {"-1", true},   {" 2 ", true},   {"True", true},  {"TRUE", true},  {"true", true},
        {"0", false},    {"0.0", false}, {"false", false}, {"FaLsE", false}, {"-0", false},  {"+3", true},
        {"1.5", true},   {".5", true},   {"5.", true},    {"1e3", true},   {"0E5", false}, {"2e-1", true},
        {"  0  ", false}, {"00", false},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ReadBoolText(text), value) << "\"" << text << "\"";
}

TEST(ReadBoolTextTest, RejectsOtherTextsWithTheBooleanError) {
    for (const std::string text : {"yes", "", " ", "1x", "e5", ".", "1e", "1e+", "- 1", "truex", "on", "1,5"}) {
        try {
            ReadBoolText(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const StoreError& error) {
            EXPECT_EQ(std::string(error.what()), "'" + text + "' is not a valid boolean value");
        }
    }
}

TEST(RecordLineTest, BuildsTheEightFieldsInOrder) {
    EXPECT_EQ(BuildRecordLine("7", "Site", "http://s", "me", "me@s", true, "05.03.2007", "09.03.2007"),
              "7|Site|http://s|me|me@s|-1|05.03.2007|09.03.2007");
    EXPECT_EQ(BuildRecordLine("0", "", " a ", "", "", false, "d1", "d2"), "0|| a |||0|d1|d2");
}

TEST(RecordLineTest, FieldsInPlaceMatchSplit) {
    for (const std::string line : {"", "|", "a", "a|b", "||", "0|name|addr|user|mail|-1|d1|d2", "x|y|", "|a|"}) {
        const auto fields = TTbfunc().Split(line, "|");
        for (int index = 0; index < 10; ++index) {
            const auto field = RecordField(line, index);
            if (static_cast<std::size_t>(index) < fields.size()) {
                ASSERT_TRUE(field.has_value()) << line << " field " << index;
                EXPECT_EQ(*field, fields[static_cast<std::size_t>(index)]);
            } else {
                EXPECT_FALSE(field.has_value()) << line << " field " << index;
            }
        }
    }
}

TEST(RecordLineTest, RecordNumbersAreShortestDecimalTexts) {
    EXPECT_EQ(RecordNumberValue("0"), 0);
    EXPECT_EQ(RecordNumberValue("17"), 17);
    EXPECT_EQ(RecordNumberValue("-3"), -3);
    EXPECT_EQ(RecordNumberValue("2147483647"), 2147483647);
    for (const char* text : {"", "-", "07", "1a", " 1", "+1", "12345678901", "abc"})
        EXPECT_FALSE(RecordNumberValue(text).has_value()) << text;
}

}  // namespace

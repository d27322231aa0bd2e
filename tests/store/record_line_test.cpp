#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/record_line.h"
#include "store/store_errors.h"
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
        EXPECT_THAT([&] { ReadBoolText(text); },
                    testing::ThrowsMessage<StoreError>("'" + text + "' is not a valid boolean value"));
    }
}

TEST(RecordLineTest, BuildsTheEightFieldsInOrder) {
    EXPECT_EQ(BuildRecordLine("7", "Site", "http://s", "me", "me@s", true, "05.03.2007", "09.03.2007"),
              "7|Site|http://s|me|me@s|-1|05.03.2007|09.03.2007");
    EXPECT_EQ(BuildRecordLine("0", "", " a ", "", "", false, "d1", "d2"), "0|| a |||0|d1|d2");
}

TEST(RecordViewTest, FieldsInPlaceMatchSplitForTheEightFields) {
    for (const std::string line : {"", "|", "a", "a|b", "||", "0|name|addr|user|mail|-1|d1|d2", "x|y|", "|a|"}) {
        const auto fields = TTbfunc().Split(line, "|");
        const RecordView record(line);
        EXPECT_EQ(record.FieldCount(), int(fields.size())) << line;
        EXPECT_EQ(RecordNumberField(line), fields[0]) << line;
        for (int index = 0; index < 10; ++index) {
            if (static_cast<std::size_t>(index) < fields.size()) {
                ASSERT_TRUE(record.Has(index)) << line << " field " << index;
                EXPECT_EQ(record.Field(index), fields[static_cast<std::size_t>(index)]);
            } else {
                EXPECT_FALSE(record.Has(index)) << line << " field " << index;
                EXPECT_EQ(record.Field(index), "") << line << " field " << index;
            }
        }
    }
}

struct ViewCase {
    const char* line;
    int wanted;
    int fieldCount;
    std::vector<std::string> fields;  // fields 0 .. fieldCount-1
};

TEST(RecordViewTest, ReadsAsFarAsTheWantedFields) {
    const ViewCase cases[] = {
        {"7|Name|http://a|user|mail|-1|05.03.2007|09.03.2007", 8, 8,
         {"7", "Name", "http://a", "user", "mail", "-1", "05.03.2007", "09.03.2007"}},
        {"7|Name", 8, 2, {"7", "Name"}},
        {"", 8, 1, {""}},
        {"||", 8, 3, {"", "", ""}},
        // A "|" in a name makes nine fields; the eighth ends at the next bar.
        {"1|a|b|c|d|e|f|g|h", 8, 8, {"1", "a", "b", "c", "d", "e", "f", "g"}},
        // The fill asks for fields 0 to 5 only, a number lookup for field 0.
        {"1|a|b|c|d|0|x|y", 6, 6, {"1", "a", "b", "c", "d", "0"}},
        {"12|a|b", 1, 1, {"12"}},
        {"12", 1, 1, {"12"}},
    };
    for (const ViewCase& test : cases) {
        const RecordView record(test.line, test.wanted);
        EXPECT_EQ(record.FieldCount(), test.fieldCount) << test.line;
        for (int k = 0; k < test.fieldCount; ++k) EXPECT_EQ(record.Field(k), test.fields[k]) << test.line;
        EXPECT_FALSE(record.Has(test.fieldCount)) << test.line;
        EXPECT_EQ(record.Field(test.fieldCount), "") << test.line;
        EXPECT_EQ(record.Field(-1), "") << test.line;
    }
}

// Where the separator stands, found one byte at a time.
std::vector<std::size_t> BarsOneByOne(const std::string& text, std::size_t from, std::size_t most) {
    std::vector<std::size_t> bars;
    for (std::size_t at = from; at < text.size() && bars.size() < most; ++at)
        if (text[at] == '|') bars.push_back(at);
    return bars;
}

TEST(FindSeparatorsTest, FindsEveryBarWhereverItStandsAndStopsWhereAsked) {
    // Bars before, on and after every edge of the sixteen-byte steps, and
    // bytes that differ from the bar in one bit only.
    std::uint32_t state = 7;
    for (int round = 0; round < 400; ++round) {
        std::string text(std::size_t(round % 70), 'a');
        for (char& c : text) {
            state = state * 1664525u + 1013904223u;
            const unsigned pick = (state >> 16) % 5;
            c = pick == 0 ? '|' : pick == 1 ? char('|' ^ 0x80) : pick == 2 ? '}' : 'x';
        }
        for (std::size_t from : {std::size_t(0), std::size_t(1), std::size_t(15), std::size_t(17)}) {
            if (from > text.size()) continue;
            for (std::size_t most : {std::size_t(1), std::size_t(3), std::size_t(8), std::size_t(100)}) {
                std::vector<std::size_t> found(most);
                found.resize(FindSeparators(text, '|', from, found.data(), most));
                EXPECT_EQ(found, BarsOneByOne(text, from, most)) << text << " from " << from << " most " << most;
            }
        }
    }
}

TEST(RecordViewTest, SubscribedTextsAndTheirError) {
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"-1", true}, {"0", false}, {" 2 ", true}, {"TRUE", true}, {"false", false}, {"0.0", false},
        {"yes", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(BoolTextValue(text), expected) << text;
        if (!expected) {
            EXPECT_THAT([&] { ReadBoolText(text); },
                        testing::ThrowsMessage<StoreError>("'" + std::string(text) + "' is not a valid boolean value"));
        }
    }
}

TEST(RecordLineTest, OnlyTextsWithoutBarLineBreakOrNulFitInALine) {
    const std::pair<std::string, bool> cases[] = {
        {"", true}, {"plain text", true}, {"caf\xe9 \xc3\xa9", true}, {"a|b", false}, {"|", false},
        {"a\rb", false}, {"a\n", false}, {std::string("a\0b", 3), false}, {"\t tab", true},
    };
    for (const auto& [text, fits] : cases) EXPECT_EQ(FitsInRecordLine(text), fits) << testing::PrintToString(text);
}

TEST(RecordLineTest, RecordNumbersAreShortestDecimalTexts) {
    EXPECT_EQ(RecordNumberValue("0"), 0);
    EXPECT_EQ(RecordNumberValue("17"), 17);
    EXPECT_EQ(RecordNumberValue("-3"), -3);
    EXPECT_EQ(RecordNumberValue("2147483647"), 2147483647);
    for (const char* text : {"", "-", "07", "1a", " 1", "+1", "12345678901", "abc"})
        EXPECT_FALSE(RecordNumberValue(text).has_value()) << text;
}

TEST(FindTextTest, FindsWhatStringViewFindFindsAtEveryPlace) {
    // Needles of one to twenty bytes around and across the sixteen-byte
    // steps, in texts where near misses (first and last byte right, a middle
    // byte wrong) are common.
    std::uint32_t state = 11;
    for (int round = 0; round < 3000; ++round) {
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state >> 16;
        };
        std::string text(std::size_t(next() % 60), 'a');
        for (char& c : text) c = "abab|\xE4"[next() % 6];
        std::string needle(std::size_t(1 + next() % 20), 'a');
        for (char& c : needle) c = "ab\xE4"[next() % 3];
        if (round % 3 == 0 && needle.size() <= text.size()) {
            // Put it somewhere, maybe with a middle byte changed.
            const std::size_t at = next() % (text.size() - needle.size() + 1);
            text.replace(at, needle.size(), needle);
            if (needle.size() > 2 && round % 2 == 0) text[at + needle.size() / 2] = 'x';
        }
        EXPECT_EQ(FindText(text, needle), std::string_view(text).find(needle)) << text << " / " << needle;
    }
    EXPECT_EQ(FindText("abc", ""), std::string_view::npos);
}

TEST(RecordShapeTest, CountsFieldsAndReadsSubscribed) {
    struct Case {
        const char* line;
        int fields;
        int subscribed;
    };
    const Case cases[] = {
        {"", 1, -1},
        {"7", 1, -1},
        {"7|a|b|c|d", 5, -1},
        {"7|a|b|c|d|0", 6, 0},
        {"7|a|b|c|d|-1|x|y", 8, 1},
        {"7|a|b|c|d| 2 |x|y", 8, 1},
        {"7|a|b|c|d|FALSE|x", 7, 0},
        {"7|a|b|c|d|maybe|x|y", 8, -1},
        {"7|a|b|c|d||x|y", 8, -1},
        {"7|a|b|c|d|-1|x|y|z|w", 8, 1},
    };
    for (const auto& [line, fields, subscribed] : cases) {
        const RecordShape shape = ShapeOf(line);
        EXPECT_EQ(ShapeFields(shape), fields) << line;
        EXPECT_EQ(ShapeSubscribed(shape), subscribed) << line;
    }
}

}  // namespace

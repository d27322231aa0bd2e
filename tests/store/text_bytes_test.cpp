/*
 * Checks how text is recognised as UTF-8 or taken for Windows-1252, how it is cut to a number of
 * characters, and how it is converted in both directions. One invalid sequence is enough for a
 * whole text to fail as UTF-8, and the cut then counts bytes instead of characters. The cases are
 * written as raw bytes, so the results don't depend on the encoding of the source.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/text_bytes.h"

namespace {

TEST(TextBytes, TellsUtf8FromTextWrittenOnWindows) {
    // The overlong C0 AF would decode to U+002F, which fits in one byte, so UTF-8 forbids the
    // longer form; ED A0 80 would decode to the surrogate U+D800.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"plain", true},
        {"Caf\xc3\xa9", true},
        {"\xe2\x82\xac 5", true},            // euro sign
        {"\xf0\x9f\x94\x91", true},          // four bytes
        {"\xef\xbf\xbf", true},              // a noncharacter is still UTF-8
        {"Caf\xe9 Royal", false},            // Windows-1252 e acute
        {"\x80", false},                     // stray continuation byte
        {"Caf\xc3", false},                  // cut sequence
        {"\xc0\xaf", false},                 // overlong
        {"\xe0\x80\xaf", false},             // overlong, three bytes
        {"\xed\xa0\x80", false},             // surrogate
        {"\xf4\x90\x80\x80", false},         // above U+10FFFF
        {"\xf5\x80\x80\x80", false},
        {"\xe2\x82", false},
        {"\xe2\x28\xa1", false},
    };
    for (const auto& [bytes, utf8] : cases) EXPECT_EQ(IsUtf8Text(bytes), utf8) << bytes;
}

TEST(TextBytes, FirstCharactersNeverSplitsAUtf8Character) {
    const std::string e = "\xc3\xa9";  // e acute, two bytes
    struct Case {
        const char* name;
        std::string text;
        std::size_t count;
        std::string expected;
    };
    // "ab" plus e acute is four bytes but three characters, so a count of 3 keeps it whole. In the
    // mixed row the lone E9 spoils the UTF-8, so 2 counts bytes and takes C3 A9.
    const std::vector<Case> cases = {
        {"short text whole", "abc", 5, "abc"},
        {"ASCII cut", "abcdef", 4, "abcd"},
        {"UTF-8 counts characters", e + e + e + "x", 3, e + e + e},
        {"UTF-8 kept whole past the byte count", "ab" + e, 3, "ab" + e},
        {"four-byte character", "a\xf0\x9f\x94\x91" "b", 2, "a\xf0\x9f\x94\x91"},
        {"Windows-1252 counts bytes", "Caf\xe9 Royal", 4, "Caf\xe9"},
        {"mixed bytes count as Windows-1252", e + "\xe9" + e, 2, e},
        {"zero characters", e + "abc", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstCharacters(c.text, c.count), c.expected) << c.name;
}

TEST(TextBytes, StoredTextBecomesUtf8) {
    // 9F stands for U+0178, hence C5 B8, while the undefined 81 keeps its number as U+0081, hence
    // C2 81.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},          // UTF-8 stays
        {"caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},                      // Windows-1252 é and €
        {"\x81\x9F\xFF", "\xC2\x81\xC5\xB8\xC3\xBF"},                      // undefined code, Ÿ, ÿ
    };
    for (const auto& [stored, utf8] : cases) EXPECT_EQ(StoredTextAsUtf8(stored), utf8) << stored;
}

TEST(TextBytes, Utf8BecomesWindowsBytesWhereTheyDiffer) {
    // An empty result covers three cases alike, so the caller can't tell from it which one
    // applied.
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"},
        {"\xC5\xB8", "\x9F"},
        {"plain", ""},              // the same bytes either way
        {"\xE4\xB8\xAD", ""},       // no Windows-1252 form
        {"caf\xE9", ""},            // not UTF-8
    };
    for (const auto& [utf8, windows] : cases) EXPECT_EQ(Utf8AsWindowsText(utf8), windows) << utf8;
}

}  // namespace

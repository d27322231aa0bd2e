#include <gtest/gtest.h>

#include <string>

#include "windows_text.h"

namespace {

TEST(WindowsTextTest, StoredTextBecomesUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},          // UTF-8 stays
        {"caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},                      // Windows-1252 é and €
        {"\x81\x9F\xFF", "\xC2\x81\xC5\xB8\xC3\xBF"},                      // undefined code, Ÿ, ÿ
    };
    for (const auto& [stored, utf8] : cases) EXPECT_EQ(StoredTextAsUtf8(stored), utf8) << stored;
}

TEST(WindowsTextTest, Utf8BecomesWindowsBytesWhereTheyDiffer) {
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

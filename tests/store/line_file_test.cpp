/*
 * Checks how the bytes of a file become lines and lines become bytes again. ParseLines accepts CR
 * LF, LF and CR breaks and stops at the first NUL; CountLines must agree with it without handing
 * out the lines. JoinLines writes CR LF after each line, so its output parses back to the same
 * lines. ReadLineFile does the parsing for a file on disk and throws StoreError when it cannot
 * read it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/line_file.h"
#include "store/sitestore.h"
#include "test_folder.h"

namespace {

struct ParseCase {
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(LineFileTest, ReadsEveryKindOfLineBreak) {
    using namespace std::string_literals;
    // A break ends a line rather than starting a new one, so "a\r\n" is one line and "\r\n" alone
    // is one empty line. LF CR is two breaks, which leaves an empty line between them. Samples
    // with a NUL carry the s suffix, which keeps the bytes after it. In the one where a NUL
    // follows a CR, the CR already ended the line, so no empty line is added.
    const std::vector<ParseCase> cases = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},      // last line without a break
        {"a\nb\n", {"a", "b"}},      // LF only
        {"a\rb\r", {"a", "b"}},      // CR only
        {"a\n\rb", {"a", "", "b"}},  // LF CR is two breaks
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {"a\0b\r\nc"s, {"a"}},           // NUL ends the text
        {"a\r\nb\0c\r\nd"s, {"a", "b"}},
        {"\0a"s, {}},
        {"a\r\0b"s, {"a"}},
        {" a \t\r\n", {" a \t"}},         // nothing trimmed
        {"\xE4\xF6|\xFF\r\n", {"\xE4\xF6|\xFF"}},
    };
    for (const auto& [bytes, lines] : cases) {
        EXPECT_EQ(ParseLines(bytes), lines) << testing::PrintToString(bytes);
        EXPECT_EQ(CountLines(bytes), lines.size()) << testing::PrintToString(bytes);
    }
}

TEST(LineFileTest, FindsANulThatHasBytesAfterIt) {
    using namespace std::string_literals;
    // ParseLines drops what follows a NUL, and the offset found here shows where that cut falls. A
    // NUL as the very last byte loses nothing and is not reported; in "a\r\n\0\r\n" the one at
    // offset 3 is, although only a break follows it.
    const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases = {
        {"", std::nullopt},      {"a\r\nb\r\n", std::nullopt}, {"a\r\nb\0"s, std::nullopt},
        {"a\0b"s, 1},           {"\0\0"s, 0},                 {"a\r\n\0\r\n"s, 3},
    };
    for (const auto& [bytes, nul] : cases) EXPECT_EQ(NulBeforeMoreBytes(bytes), nul) << testing::PrintToString(bytes);
}

TEST(LineFileTest, FindsBreaksAtEveryPlaceInLongLines) {
    using namespace std::string_literals;
    // Lines around and past sixteen bytes, so a break can fall anywhere in a block.
    for (std::size_t length = 1; length <= 40; ++length) {
        const std::string line(length, 'x');
        // One to seven characters long, so the second break moves against the first as the length
        // grows.
        const std::string other = "y"s + std::string(length % 7, 'z');
        for (const std::string& lineBreak : {"\r\n"s, "\n"s, "\r"s}) {
            // At length 15 the CR is the last byte of the first sixteen and the LF the first byte
            // of the next, so a pair split between blocks must still count as one break.
            const std::vector<std::string> lines = {line, other, line};
            EXPECT_EQ(ParseLines(line + lineBreak + other + lineBreak + line), lines) << length;
        }
        // The NUL moves through the same places and must hide the text after it wherever it falls.
        EXPECT_EQ(ParseLines(line + "\0"s + other), std::vector<std::string>{line}) << length;
        EXPECT_EQ(ParseLines(line + "\n" + line + "\n\r" + other),
                  (std::vector<std::string>{line, line, "", other}))
            << length;
        EXPECT_EQ(CountLines(line + "\n" + line + "\n\r" + other), 4u) << length;
    }
}

TEST(LineFileTest, WritesCrLfAfterEveryLine) {
    EXPECT_EQ(JoinLines({}), "");
    // One empty line is not the same as no lines: it is written as a break, and so survives
    // reading back.
    EXPECT_EQ(JoinLines({""}), "\r\n");
    EXPECT_EQ(JoinLines({"a", "", "b c"}), "a\r\n\r\nb c\r\n");
    const std::vector<std::string> lines = {"1|x", "", "2|y"};
    EXPECT_EQ(ParseLines(JoinLines(lines)), lines);
}

TEST(LineFileTest, ReadsAFileAndNamesTheFileItCannotOpen) {
    TestFolder folder;
    folder.Write("lines", "one\ntwo\r\n");
    EXPECT_EQ(ReadLineFile(folder.PathOf("lines")), (std::vector<std::string>{"one", "two"}));

    const std::string missing = folder.PathOf("missing.cvl");
    EXPECT_THAT([&] { ReadLineFile(missing); },
                testing::ThrowsMessage<StoreError>("Cannot open file \"" + missing + "\". No such file or directory"));
    // On Linux a directory can be opened for reading and fails only when it is read, yet the
    // caller must get the same kind of message.
    folder.BlockWithDirectory("folder.cvl");
    EXPECT_THAT([&] { ReadLineFile(folder.PathOf("folder.cvl")); },
                testing::ThrowsMessage<StoreError>("Cannot open file \"" + folder.PathOf("folder.cvl") +
                                                   "\". Is a directory"));
}

TEST(LineFileTest, RandomBytesParseWithoutFault) {
    // The fixed seed makes each run try the same texts, so a failure can be repeated.
    std::uint32_t state = 777;
    const char pool[] = {'a', 'b', '\r', '\n', '\0', '|', '\xFF', ' '};
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(static_cast<std::size_t>(round % 40), '\0');
        for (char& c : bytes) {
            state = state * 1664525u + 1013904223u;
            // Mostly the bytes that matter to the reader, sometimes any byte.
            c = (state >> 28) < 12 ? pool[(state >> 8) % sizeof pool] : static_cast<char>(state >> 16);
        }
        const auto lines = ParseLines(bytes);
        EXPECT_EQ(lines.size(), CountLines(bytes));
        std::size_t textBytes = 0;
        for (const auto& line : lines) {
            // The set is built with its length of 3, as otherwise it would end before the NUL.
            EXPECT_EQ(line.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
            textBytes += line.size();
        }
        // Breaks are left out of the lines, so together they can never hold more bytes than the
        // input.
        EXPECT_LE(textBytes, bytes.size());
    }
}

}  // namespace

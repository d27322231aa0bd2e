/*
 * Checks the settings file in two layers. ParseProfileInt, FindProfileValue and WithProfileValue
 * work on text alone; IniFile reads the file once when it is made and answers from that copy. Its
 * Set methods change only the copy until Save, while its Write methods reach the disk at once.
 * Most fixture tests make a fresh IniFile for each call, so each answer comes from the file as it
 * then is.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/ini_file.h"
#include "store/safe_write.h"
#include "store/sitestore.h"
#include "test_folder.h"

namespace {

// The text as it stands after the equals sign, and the number it must give; for text that is no
// integer this is the fallback.
struct IntCase {
    std::string text;
    int value;
};

TEST(ProfileIntTest, ReadsDecimalAndHexFormsAndFallsBackToTheDefault) {
    // No sample below stands for -77, so a fallback cannot be mistaken for a parsed number.
    const int fallback = -77;
    // Leading blanks, one sign and then a hex prefix are accepted in this order, which is why
    // "-$10" gives -16 but "0x-5" and "+-5" give the default. Blanks after the number are not
    // accepted. Numbers outside the int range give the default instead of wrapping: 0x7FFFFFFF is
    // the largest accepted, 0x80000000 is one too many. The smallest int is written as a
    // subtraction because 2147483648 alone does not fit an int.
    const std::vector<IntCase> cases = {
        {"0", 0},
        {"12", 12},
        {"-5", -5},
        {"+5", 5},
        {"   42", 42},
        {"0x10", 16},
        {"0X1f", 31},
        {"$1F", 31},
        {"x1F", 31},
        {"X10", 16},
        {"-$10", -16},
        {"-0x10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"0x7FFFFFFF", 2147483647},
        {"007", 7},
        // Not an integer: the default.
        {"12abc", fallback},
        {"", fallback},
        {"-", fallback},
        {"$", fallback},
        {"0x", fallback},
        {"0xG1", fallback},
        {"42 ", fallback},
        {"1.5", fallback},
        {"true", fallback},
        {"false", fallback},
        {"no", fallback},
        {"2147483648", fallback},
        {"-2147483649", fallback},
        {"0x80000000", fallback},
        {"99999999999999999999", fallback},
        {"0x-5", fallback},
        {"+-5", fallback},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseProfileInt(text, fallback), value) << "\"" << text << "\"";
}

class IniFileTest : public ::testing::Test {
protected:
    // The settings file as it is on disk now.
    IniFile Ini() const { return IniFile(folder.PathOf("settings.cvl")); }
    // GoogleTest makes a new fixture for each test, so no settings file is carried over from one
    // test to the next.
    TestFolder folder;
};

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(Ini().ReadText("default", "web", "none"), "none");
    EXPECT_EQ(Ini().ReadInt("index", "next", 3), 3);
    EXPECT_TRUE(Ini().ReadBool("main", "tray", true));
    EXPECT_FALSE(Ini().ReadBool("main", "tray", false));

    // Now the file exists, so the misses below come from an absent key and an absent section;
    // "next" in another section does not count.
    folder.Write("settings.cvl", "[index]\r\nnext=5\r\n");
    EXPECT_EQ(Ini().ReadInt("index", "next", 0), 5);
    EXPECT_EQ(Ini().ReadInt("index", "total", 9), 9);
    EXPECT_EQ(Ini().ReadText("default", "next", "d"), "d");
}

TEST_F(IniFileTest, ReadsAFileWrittenOnWindows) {
    folder.Write("settings.cvl",
                 "[index]\r\nnext=12\r\ntotal=10\r\n[default]\r\nemail=me@example.com\r\nuser=me\r\n"
                 "web=http://\r\n[main]\r\ntray=0\r\nexit=1\r\n[visual]\r\nsplash=0\r\nflat=2\r\n");
    EXPECT_EQ(Ini().ReadInt("index", "next", 0), 12);
    EXPECT_EQ(Ini().ReadInt("index", "total", 0), 10);
    EXPECT_EQ(Ini().ReadText("default", "email", ""), "me@example.com");
    EXPECT_EQ(Ini().ReadText("default", "web", ""), "http://");
    EXPECT_FALSE(Ini().ReadBool("main", "tray", true));
    EXPECT_TRUE(Ini().ReadBool("main", "exit", false));
    EXPECT_FALSE(Ini().ReadBool("visual", "splash", true));
    // Any number other than 0 is true, so 2 is as good as 1.
    EXPECT_TRUE(Ini().ReadBool("visual", "flat", false));
}

TEST_F(IniFileTest, ValuesInMatchingQuotesAreReadWithoutThem) {
    // Outer blanks go first, then one pair of equal quotes, and blanks inside that pair stay. A
    // lone quote, an unclosed one or a mixed pair is part of the value.
    const std::pair<std::string, std::string> cases[] = {
        {"\"http://\"", "http://"}, {"'me'", "me"}, {"  \" spaced \"  ", " spaced "}, {"\"\"", ""},
        {"\"open", "\"open"}, {"\"mixed'", "\"mixed'"}, {"\"", "\""}, {"a\"b\"", "a\"b\""},
    };
    for (const auto& [stored, read] : cases) {
        folder.Write("settings.cvl", "[default]\r\nweb=" + stored + "\r\n[index]\r\nnext=\"7\"\r\n");
        EXPECT_EQ(Ini().ReadText("default", "web", "none"), read) << stored;
    }
    // Uses the file left by the last round of the loop: the quotes come off before the number is
    // parsed, so "7" in quotes is not the default.
    EXPECT_EQ(Ini().ReadInt("index", "next", 0), 7);
}

TEST_F(IniFileTest, ValuesComeFromOneReadOfTheFileAndSetsWaitForSave) {
    folder.Write("settings.cvl", "[main]\r\ntray=0\r\n");
    IniFile settings(folder.PathOf("settings.cvl"));
    // Changes the file behind the object's back; the reads that follow must still give the older
    // tray=0.
    folder.Write("settings.cvl", "[main]\r\ntray=1\r\n");
    EXPECT_FALSE(settings.ReadBool("main", "tray", true));
    settings.SetBool("main", "exit", false);
    settings.SetText("default", "user", "me");
    EXPECT_FALSE(settings.ReadBool("main", "exit", true));
    EXPECT_EQ(settings.ReadText("default", "user", ""), "me");
    // The values just set are visible through the object, but the disk still has only what the
    // test wrote there.
    EXPECT_EQ(folder.Read("settings.cvl"), "[main]\r\ntray=1\r\n");
    // Save writes the object's own copy with its changes, so tray=0 from the first read replaces
    // the tray=1 written since.
    settings.Save();
    EXPECT_EQ(folder.Read("settings.cvl"), "[main]\r\ntray=0\r\nexit=0\r\n[default]\r\nuser=me\r\n");
}

TEST_F(IniFileTest, ComparesSectionsAndKeysWithoutCaseAndTakesTheFirstMatch) {
    folder.Write("settings.cvl", "[Main]\nTRAY = 0 \n[main]\ntray=1\nexit=0\n[other]\nexit=1\n");
    // The stored line has blanks on both sides of the equals sign and after the value; neither the
    // key nor the number keeps them.
    EXPECT_FALSE(Ini().ReadBool("main", "tray", true));
    // Only the first section of a name counts.
    EXPECT_TRUE(Ini().ReadBool("MAIN", "exit", true));
    EXPECT_TRUE(Ini().ReadBool("other", "Exit", false));
}

TEST_F(IniFileTest, ReadsBooleansAsIntegersWithTheDefaultForWords) {
    // The default is true here, so only a value that parses as 0 can give false. The words,
    // "false" and "no" among them, are not integers and leave the default standing.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0", false}, {"1", true}, {"2", true}, {"-1", true}, {"0x0", false},
        {"false", true}, {"no", true}, {"true", true}, {"", true},
    };
    for (const auto& [stored, expected] : cases) {
        folder.Write("settings.cvl", "[main]\r\ntray=" + stored + "\r\n");
        EXPECT_EQ(Ini().ReadBool("main", "tray", true), expected) << stored;
    }
    folder.Write("settings.cvl", "[main]\r\ntray=false\r\n");
    // The same word with the other default gives the other answer, which shows that the word
    // itself is never interpreted.
    EXPECT_FALSE(Ini().ReadBool("main", "tray", false));
}

TEST_F(IniFileTest, CutsLongTextsAt2047Characters) {
    const std::string exact(2047, 'w');
    Ini().WriteText("default", "web", exact);
    EXPECT_EQ(Ini().ReadText("default", "web", ""), exact);
    // One character over the limit: the value reads back without its X.
    Ini().WriteText("default", "web", exact + "X");
    EXPECT_EQ(Ini().ReadText("default", "web", ""), exact);
}

TEST_F(IniFileTest, CutsLongTextsAtWholeCharacters) {
    const std::string e = "\xc3\xa9";  // e acute in UTF-8
    struct Case {
        const char* name;
        std::string stored, read;
    };
    // The limit counts characters, not bytes: 2046 letters and one two-byte letter are 2047
    // characters in 2048 bytes and stay whole, and 2048 two-byte letters come back as 2047 of
    // them, 4094 bytes. In the last case the bytes E9 E9 are not valid UTF-8, so each byte counts
    // as one character; cutting by the UTF-8 rule there would go wrong.
    const std::vector<Case> cases = {
        {"UTF-8 of 2047 characters is kept whole", std::string(2046, 'a') + e, std::string(2046, 'a') + e},
        {"UTF-8 is cut after 2047 characters", std::string(2047, 'a') + e, std::string(2047, 'a')},
        {"two-byte characters count once", [&] {
             std::string text;
             for (int i = 0; i < 2048; ++i) text += e;
             return text;
         }(),
         [&] {
             std::string text;
             for (int i = 0; i < 2047; ++i) text += e;
             return text;
         }()},
        {"Windows-1252 is cut after 2047 bytes", std::string(2046, 'a') + "\xe9\xe9", std::string(2046, 'a') + "\xe9"},
    };
    for (const Case& c : cases) {
        Ini().WriteText("default", "web", c.stored);
        EXPECT_EQ(Ini().ReadText("default", "web", ""), c.read) << c.name;
    }
}

TEST_F(IniFileTest, WritesIntegersBooleansAndTextsThatReadBack) {
    // Each call reads the file, changes one key and writes it back, so later calls must keep what
    // earlier ones wrote. The sections end up in the order of their first use.
    Ini().WriteInt("index", "next", -1);
    Ini().WriteInt("index", "total", 12);
    Ini().WriteBool("main", "tray", true);
    Ini().WriteBool("main", "exit", false);
    Ini().WriteText("default", "user", "J. Smith");
    EXPECT_EQ(folder.Read("settings.cvl"),
              "[index]\r\nnext=-1\r\ntotal=12\r\n[main]\r\ntray=1\r\nexit=0\r\n[default]\r\nuser=J. Smith\r\n");
    EXPECT_EQ(Ini().ReadInt("index", "next", 0), -1);
    EXPECT_FALSE(Ini().ReadBool("main", "exit", true));
    EXPECT_EQ(Ini().ReadText("default", "user", ""), "J. Smith");
}

// The whole file before and after one write, so that a change to any other byte shows up.
struct WriteCase {
    std::string name;
    std::string before;
    std::string section, key, value;
    std::string after;
};

TEST_F(IniFileTest, WriteChangesOneKeyAndKeepsEveryOtherByte) {
    // A replaced line is rewritten as key=value with the caller's spelling of the key, so its
    // blanks are lost, but it keeps its own line break or lack of one. A section that is found
    // keeps its header: writing to "INDEX" leaves [index] as it was. A new key goes before the
    // blank lines that end the section, and a missing final break is added first so that two lines
    // do not run together. Added lines use LF in a file of LF breaks, and an empty file starts
    // with CR LF.
    const std::vector<WriteCase> cases = {
        {"replaces a key, keeps comments, blanks and odd lines",
         "; my settings\r\n[index]\r\n  next = 4 \r\nweird line\r\n\r\n[main]\r\ntray=1\r\n",
         "index", "next", "5",
         "; my settings\r\n[index]\r\nnext=5\r\nweird line\r\n\r\n[main]\r\ntray=1\r\n"},
        {"adds a key after the section's last filled line",
         "[index]\r\nnext=4\r\n\r\n[main]\r\ntray=1\r\n", "INDEX", "total", "3",
         "[index]\r\nnext=4\r\ntotal=3\r\n\r\n[main]\r\ntray=1\r\n"},
        {"adds a section at the end, keeping LF breaks",
         "[index]\nnext=4\n", "main", "exit", "0", "[index]\nnext=4\n[main]\nexit=0\n"},
        {"finishes a last line without a break", "[index]\r\nnext=4", "index", "total", "1",
         "[index]\r\nnext=4\r\ntotal=1\r\n"},
        {"replaces a last line without a break", "[index]\r\nnext=4", "index", "Next", "7",
         "[index]\r\nNext=7"},
        {"new file uses CR LF", "", "visual", "flat", "1", "[visual]\r\nflat=1\r\n"},
        {"keeps bytes of other lines exactly", "[a]\r\nk=\xFF\xFE\r\n[b]\nx=1\r\n", "b", "x", "2",
         "[a]\r\nk=\xFF\xFE\r\n[b]\nx=2\r\n"},
        {"changes only the first section of a name", "[m]\r\nk=1\r\n[m]\r\nk=2\r\n", "m", "k", "3",
         "[m]\r\nk=3\r\n[m]\r\nk=2\r\n"},
    };
    for (const auto& c : cases) {
        // The same case runs through the text function and then through the file, so a fault can
        // be traced to the editing or to the reading and writing.
        EXPECT_EQ(WithProfileValue(c.before, c.section, c.key, c.value), c.after) << c.name;
        folder.Write("settings.cvl", c.before);
        Ini().WriteText(c.section, c.key, c.value);
        EXPECT_EQ(folder.Read("settings.cvl"), c.after) << c.name;
    }
}

TEST_F(IniFileTest, SeveralKeysAtOnceGiveTheBytesOfSingleWrites) {
    // No file content, a section that lacks one of the keys, and an LF file whose section holds
    // only the other key: adding and replacing are both covered.
    const std::vector<std::string> starts = {"", "[index]\r\nnext=4\r\n", "[main]\ntray=1\n[index]\ntotal=9\n"};
    for (const auto& start : starts) {
        folder.Write("settings.cvl", start);
        Ini().WriteInt("index", "total", 3);
        Ini().WriteInt("index", "next", -2);
        const std::string oneByOne = folder.Read("settings.cvl");
        folder.Write("settings.cvl", start);
        // The pairs stand in the order of the single writes above, because new keys are appended
        // in turn: the empty start gives total=3 before next=-2.
        Ini().WriteInts("index", {{"total", 3}, {"next", -2}});
        EXPECT_EQ(folder.Read("settings.cvl"), oneByOne) << start;
    }
}

TEST_F(IniFileTest, FailedWriteNamesTheFileAndChangesNothing) {
    folder.Write("settings.cvl", "[index]\r\nnext=4\r\n");
    // A directory at the temporary file's path makes the write fail before the settings file
    // itself is touched.
    folder.BlockWithDirectory(TempPathFor("settings.cvl"));
    // The message names the settings file the user knows, not the temporary one that could not be
    // written.
    const std::string error = "Unable to write to " + folder.PathOf("settings.cvl");
    EXPECT_THAT([&] { Ini().WriteInt("index", "next", 5); }, testing::ThrowsMessage<StoreError>(error));
    EXPECT_THAT([&] { Ini().WriteInts("index", {{"next", 5}}); }, testing::ThrowsMessage<StoreError>(error));
    EXPECT_EQ(folder.Read("settings.cvl"), "[index]\r\nnext=4\r\n");
}

TEST_F(IniFileTest, RandomBytesReadAndWriteWithoutFault) {
    // A fixed seed gives the same 3000 texts on each run, so a failure can be repeated. The state
    // runs on between rounds, and its unsigned overflow is well defined.
    std::uint32_t state = 4242;
    const char pool[] = {'[', ']', '=', '\r', '\n', 'k', 'K', 's', ' ', '"', ';', '\0', '\xFF'};
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 49, so the empty text is tried too.
        std::string bytes(static_cast<std::size_t>(round % 50), '\0');
        for (char& c : bytes) {
            state = state * 1664525u + 1013904223u;
            // Takes the upper bits, as the low bits of such a generator repeat after a short
            // period.
            c = pool[(state >> 16) % sizeof pool];
        }
        std::string value;
        if (FindProfileValue(bytes, "s", "k", value)) {
            EXPECT_LE(value.size(), bytes.size());
        }
        const std::string written = WithProfileValue(bytes, "s", "k", "v");
        // The written key must read back whatever surrounded it.
        ASSERT_TRUE(FindProfileValue(written, "S", "K", value)) << testing::PrintToString(bytes);
        EXPECT_EQ(value, "v") << testing::PrintToString(bytes);
        const int parsed = ParseProfileInt(bytes, -1);
        // True for the empty text as well as for blanks alone; neither holds a digit, so the
        // default must come back.
        if (bytes.find_first_not_of(" ") == std::string::npos) {
            EXPECT_EQ(parsed, -1);
        }
    }
}

}  // namespace

/*
 * Drives a SiteStore on a test folder and checks after a step both what the store returns and what
 * the three files hold. The tests call LoadRegs first and change or search the list after that.
 * Two rules run through the checks: the password at position k belongs to the site line at
 * position k, and a site's number is a text that stays with it while its position shifts when an
 * earlier line is deleted. Refused calls are checked by comparing snapshots from before and after.
 * Two small classes hook the rename function to count how many times files are replaced.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "store/ini_file.h"
#include "store/record_line.h"
#include "store/safe_write.h"
#include "store_test_support.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(SiteStoreTest, FirstAddOnAFreshFolderCreatesBothFilesAndCounters) {
    store.LoadRegs();
    EXPECT_TRUE(store.LoadedCompletely());
    Add("news", true, "secret");

    // The first site gets number 0, and the last line of a file also ends in CR LF.
    EXPECT_EQ(folder.Read("passwords.cvl"), Line(0, "news", true) + "\r\n");
    EXPECT_EQ(folder.Read("encoded.cvl"), CodedPassword("secret") + "\r\n");
    // An add also writes sync records into settings.cvl. They are stripped here so that the
    // counters can be compared as exact text.
    EXPECT_EQ(WithoutSyncRecords(folder.Read("settings.cvl")), "[index]\r\ntotal=1\r\nnext=1\r\n");
    EXPECT_EQ(store.SiteLines(), Lines{Line(0, "news", true)});
    EXPECT_EQ(store.CodedPasswords(), Lines{CodedPassword("secret")});
    EXPECT_EQ(store.NextNumber(), 1);
    EXPECT_EQ(store.SiteTotal(), 1);
    struct stat info {};
    ASSERT_EQ(::stat(folder.PathOf("passwords.cvl").c_str(), &info), 0);
    // The mask drops the file type bits from st_mode. What is left must be read and write for the
    // owner alone, because the file lists the user's accounts.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Counts the renames that put a written file in place.
class RenameCounter {
public:
    // Keeps the function that was set before, so that the destructor can put it back and later
    // tests do not run through this hook.
    RenameCounter() { previous_ = SetRenameFunction(&Rename); }
    ~RenameCounter() { SetRenameFunction(previous_); }
    static int Count() { return count_; }

private:
    // Must still do the real rename. Without it the written file would never reach its place and
    // the store's files would stay old.
    static int Rename(const char* from, const char* to) {
        ++count_;
        return ::rename(from, to);
    }
    // Static because the hook is a plain function pointer and has no object to reach. The
    // constructor does not reset it, so the count runs on from one counter object to the next.
    static inline int count_ = 0;
    RenameFunction previous_ = nullptr;
};

// "old" takes number 0, so the three new sites get 1, 2 and 3 in the order given and the next free
// number becomes 4.
TEST_F(SiteStoreTest, ManySitesAreAddedInOneWriteEachNumberedAndDatedAsAnAdd) {
    store.LoadRegs();
    Add("old");
    const std::vector<SiteEntry> sites = {
        {"Forum", "https://forum.example", "joe", "joe@example.org", "p|w", true},
        {"Shop", "", "", "", "", false},
        {"Mail", "", "me", "", "m", false},
    };
    // Created after the single add, so that only the renames of the batch are counted.
    const RenameCounter renames;
    store.AddSites(sites);
    // passwords.cvl, encoded.cvl and settings.cvl, each replaced once.
    EXPECT_EQ(RenameCounter::Count(), 3);
    const Lines expected = {Line(0, "old"),
                            BuildRecordLine("1", "Forum", "https://forum.example", "joe", "joe@example.org", true,
                                            today, today),
                            BuildRecordLine("2", "Shop", "", "", "", false, today, today),
                            BuildRecordLine("3", "Mail", "", "me", "", false, today, today)};
    EXPECT_EQ(store.SiteLines(), expected);
    // The empty password of "Shop" still gets a line, or the passwords after it would move to the
    // wrong sites. A bar is allowed in a password because it is stored coded and in a file of its
    // own.
    EXPECT_EQ(store.CodedPasswords(),
              (Lines{CodedPassword("pw"), CodedPassword("p|w"), CodedPassword(""), CodedPassword("m")}));
    EXPECT_EQ(folder.Read("passwords.cvl"), JoinLines(expected));
    EXPECT_EQ(store.NextNumber(), 4);
    EXPECT_EQ(store.SiteTotal(), 4);
    // An empty batch uses up no number.
    store.AddSites({});
    EXPECT_EQ(store.NextNumber(), 4);
}

TEST_F(SiteStoreTest, DeletingAMiddleSiteKeepsNumbersAndTheNextAddMovesOn) {
    store.LoadRegs();
    Add("zero");
    Add("one", false, "p1");
    Add("two", true, "p2");
    EXPECT_TRUE(store.DeleteSite("1"));

    EXPECT_EQ(store.SiteLines(), (Lines{Line(0, "zero"), Line(2, "two", true)}));
    // FindSiteLine returns a position, not a number: with site 1 gone, site 2 stands at position
    // 1.
    EXPECT_EQ(store.FindSiteLine("2"), 1);
    EXPECT_EQ(store.SiteTotal(), 2);
    // The total falls from 3 to 2, but the next number stays 3. A deleted number is not given out
    // again, so an old number cannot come to mean another site.
    EXPECT_EQ(store.NextNumber(), 3);
    EXPECT_EQ(folder.Read("passwords.cvl"), Line(0, "zero") + "\r\n" + Line(2, "two", true) + "\r\n");
    EXPECT_EQ(folder.Read("encoded.cvl"), CodedPassword("pw") + "\r\n" + CodedPassword("p2") + "\r\n");
    EXPECT_EQ(WithoutSyncRecords(folder.Read("settings.cvl")), "[index]\r\ntotal=2\r\nnext=3\r\n");

    Add("three");
    EXPECT_EQ(store.SiteLines().back(), Line(3, "three"));
    EXPECT_EQ(WithoutSyncRecords(folder.Read("settings.cvl")), "[index]\r\ntotal=3\r\nnext=4\r\n");
}

TEST_F(SiteStoreTest, DeletingTheOnlySiteLeavesEmptyFiles) {
    store.LoadRegs();
    Add("only");
    ASSERT_TRUE(store.DeleteSite("0"));
    EXPECT_EQ(folder.Read("passwords.cvl"), "");
    EXPECT_EQ(folder.Read("encoded.cvl"), "");
    // Even an emptied list does not set the next number back to 0.
    EXPECT_EQ(store.NextNumber(), 1);
    EXPECT_EQ(store.SiteTotal(), 0);
    EXPECT_EQ(WithoutSyncRecords(folder.Read("settings.cvl")), "[index]\r\ntotal=0\r\nnext=1\r\n");

    // A second store knows only what is on disk. It shows that an empty file is read as no lines
    // at all, not as one empty line.
    SiteStore reloaded(folder.Path());
    reloaded.LoadRegs();
    EXPECT_TRUE(reloaded.SiteLines().empty());
    EXPECT_TRUE(reloaded.CodedPasswords().empty());
}

TEST_F(SiteStoreTest, DeletingAnUnknownNumberChangesNothing) {
    store.LoadRegs();
    Add("a");
    const StoreSnapshot before = Snapshot();
    // "00" and "0 " would equal 0 as numbers, but numbers are compared as texts, so neither of
    // them finds site "0".
    for (const char* number : {"7", "00", "", "0 "}) {
        EXPECT_FALSE(store.DeleteSite(number)) << number;
        EXPECT_EQ(Snapshot(), before) << number;
    }
}

TEST_F(SiteStoreTest, FindSiteLineComparesNumberTextsAndTheLastMatchWins) {
    // The line "12" has no bar, so the whole line counts as its number. Two lines carry the number
    // 7, at positions 0 and 2.
    StoreFiles({"7|a", "3|b|x", "7|c", "12", "-4|d"}, {"1", "2", "3", "4", "5"});
    store.LoadRegs();
    EXPECT_EQ(store.FindSiteLine("7"), 2);
    EXPECT_EQ(store.FindSiteLine("3"), 1);
    EXPECT_EQ(store.FindSiteLine("12"), 3);
    EXPECT_EQ(store.FindSiteLine("-4"), 4);
    // "07" is a different text from "7", so it is not found. The result for no match is -1.
    EXPECT_EQ(store.FindSiteLine("07"), -1);
    EXPECT_EQ(store.FindSiteLine("1"), -1);
    EXPECT_EQ(store.FindSiteLine(""), -1);

    // Delete removes the later of two lines carrying the same number.
    ASSERT_TRUE(store.DeleteSite("7"));
    EXPECT_EQ(store.SiteLines(), (Lines{"7|a", "3|b|x", "12", "-4|d"}));
    // The password at position 2 leaves together with the line at position 2. The other three stay
    // beside their own lines.
    EXPECT_EQ(store.CodedPasswords(),
              (Lines{CodedPassword("1"), CodedPassword("2"), CodedPassword("4"), CodedPassword("5")}));
}

TEST_F(SiteStoreTest, UpdateKeepsThePositionAndTouchesNoCounter) {
    store.LoadRegs();
    Add("a");
    Add("b");
    Add("c");
    // The sync records are left out because they follow the contents of the data files, which the
    // update does change.
    const std::string settingsBefore = WithoutSyncRecords(folder.Read("settings.cvl"));

    // The first argument is the position in the list, the second the number text written into the
    // line. Both dates are stored as passed in, while an add fills in today for both.
    store.UpdateSite(1, "1", "B", "http://B", "me", "me@B", true, "01.02.2003", "04.05.2006", "new password");
    // The switch is written as -1 for true and 0 for false.
    const std::string updated = "1|B|http://B|me|me@B|-1|01.02.2003|04.05.2006";
    EXPECT_EQ(store.SiteLines(), (Lines{Line(0, "a"), updated, Line(2, "c")}));
    EXPECT_EQ(store.CodedPasswords()[1], CodedPassword("new password"));
    EXPECT_EQ(folder.Read("passwords.cvl"), Line(0, "a") + "\r\n" + updated + "\r\n" + Line(2, "c") + "\r\n");
    EXPECT_EQ(folder.Read("encoded.cvl"),
              CodedPassword("pw") + "\r\n" + CodedPassword("new password") + "\r\n" + CodedPassword("pw") + "\r\n");
    EXPECT_EQ(WithoutSyncRecords(folder.Read("settings.cvl")), settingsBefore);
    EXPECT_EQ(store.NextNumber(), 3);
    EXPECT_EQ(store.SiteTotal(), 3);
}

TEST_F(SiteStoreTest, UpdateOutsideTheListIsRefusedWithoutChange) {
    store.LoadRegs();
    Add("a");
    const StoreSnapshot before = Snapshot();
    // With one site only position 0 exists, so 1 is the first position past the end. The refused
    // position appears in the message.
    for (int position : {1, -1, 100}) {
        EXPECT_THAT([&] { store.UpdateSite(position, "0", "x", "", "", "", false, "", "", "p"); },
                    ThrowsMessage<StoreError>("List index out of bounds (" + std::to_string(position) + ")"));
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(SiteStoreTest, TextsAreStoredExactlyAsTyped) {
    store.LoadRegs();
    // \xE4 is a lone byte that is not valid UTF-8 here. It must come back unchanged, like the
    // blanks around the other texts.
    store.AddSite({" Site ", "", "User\xE4", " a@b ", " p|w ", false});
    EXPECT_EQ(store.SiteLines()[0], "0| Site ||User\xE4| a@b |0|" + today + "|" + today);
    // Decoding the stored text, instead of comparing coded texts, shows that the blanks and the
    // bar survive the way there and back.
    TUUeCoder coder;
    coder.Decode(std::string(store.CodedPasswords()[0]));
    EXPECT_EQ(coder.Plain, " p|w ");
}

TEST_F(SiteStoreTest, TextsThatWouldBreakTheRecordLineAreRefusedBeforeAnyChange) {
    store.LoadRegs();
    Add("a");
    const StoreSnapshot before = Snapshot();
    // The NUL text needs its length given, or the string would end at the NUL and hold just "a".
    // The LF stands last in its text, so a break at the very end must be caught too.
    const std::pair<std::string, std::string> bad[] = {
        {"bar", "a|b"}, {"CR", "a\rb"}, {"LF", "a\n"}, {"NUL", std::string("a\0b", 3)}};
    const char* names[] = {"name", "address", "user name", "e-mail"};
    for (const auto& [what, text] : bad) {
        for (int field = 0; field < 4; ++field) {
            std::string texts[4] = {"n", "http://n", "u", "e"};
            // Only one field is bad at a time and the other three are valid, so the message has to
            // name exactly that field.
            texts[field] = text;
            const std::string error =
                std::string("The ") + names[field] + " must not contain the character \"|\" or a line break.";
            EXPECT_THAT([&] { store.AddSite({texts[0], texts[1], texts[2], texts[3], "p", false}); },
                        ThrowsMessage<StoreError>(error))
                << what << " in field " << field;
            // Position 0 exists, so the refusal can only come from the text and not from the
            // position.
            EXPECT_THAT([&] { store.UpdateSite(0, "0", texts[0], texts[1], texts[2], texts[3], false, "d", "d", "p"); },
                        ThrowsMessage<StoreError>(error))
                << what << " in field " << field;
            // One such site among many keeps them all out.
            const SiteEntry good{"g", "", "u", "", "p"}, broken{texts[0], texts[1], texts[2], texts[3], "p"};
            // A good site comes before the broken one, so the texts of the whole batch must be
            // checked before the first site is taken over.
            EXPECT_THAT([&] { store.AddSites({good, broken, good}); }, ThrowsMessage<StoreError>(error))
                << what << " in field " << field;
            EXPECT_EQ(Snapshot(), before) << what << " in field " << field;
        }
    }
}

// One search: the text, the four field switches and the hits expected from them.
struct SearchCase {
    std::string name;
    std::string text;
    bool byName, byAddress, byUser, byEmail;
    // Positions in the site list written as decimal texts, not site numbers. In the search tests
    // that load prepared files the two happen to be the same.
    Lines hits;
};

TEST_F(SiteStoreTest, SearchFindsBytesInTheSwitchedOnFields) {
    // The word stands in different fields from line to line, so a search that looked into a
    // switched-off field would give extra hits. "Technews" is a hit by name because the text may
    // stand anywhere in the field. "NEWS" is none, because bytes are compared.
    StoreFiles({"0|Technews|http://tech.example|reader|r@news.example|0|d|d",
                "1|NEWS|http://big.example|boss|b@mail|0|d|d",
                "2|Shop|http://news.shop|buyer|buyer@shop|-1|d|d",
                "3|Forum|http://forum.example|newsman|f@forum|0|d|d",
                "4|Mail| news |x|news@mail|0|d|d"},
               {"a", "b", "c", "d", "e"});
    store.LoadRegs();
    const std::vector<SearchCase> cases = {
        {"by name, case counts", "news", true, false, false, false, {"0"}},
        {"by address", "news", false, true, false, false, {"2", "4"}},
        {"by user", "news", false, false, true, false, {"3"}},
        {"by e-mail", "news", false, false, false, true, {"0", "4"}},
        {"any switched-on field", "news", true, true, true, true, {"0", "2", "3", "4"}},
        {"blanks are part of the text", " news ", false, true, false, false, {"4"}},
        {"capitals", "NEWS", true, true, true, true, {"1"}},
        {"empty text finds nothing", "", true, true, true, true, {}},
        {"no criterion finds nothing", "news", false, false, false, false, {}},
        {"the number field is not searched", "1", true, false, false, false, {}},
    };
    for (const auto& c : cases) {
        store.SearchSites(c.text, c.byName, c.byAddress, c.byUser, c.byEmail);
        EXPECT_EQ(store.SearchHits(), c.hits) << c.name;
    }
}

TEST_F(SiteStoreTest, SearchFindsFieldsWrittenOnWindowsInTheirOwnForm) {
    StoreFiles({"0|Caf\xe9 Royal|a|u|e|0|d|d",            // Windows-1252
                "1|Caf\xc3\xa9 Noir|a|u|e|0|d|d",         // UTF-8
                "2|Caf\xe9\x99\xa8|a|u|e|0|d|d",          // UTF-8: the bytes of e acute in Windows-1252 start a CJK character
                "3|Cafe|a|u|e|0|d|d"},
               {"a", "b", "c", "d"});
    store.LoadRegs();
    // The same word in both encodings: the last letter is the two bytes C3 A9 in UTF-8 and the
    // single byte E9 in Windows-1252.
    const std::string utf8 = "Caf\xc3\xa9", windows = "Caf\xe9";
    store.SearchSites(utf8, windows, true, false, false, false);
    EXPECT_EQ(store.SearchHits(), (Lines{"0", "1"})) << "the CJK site does not match the Windows form";
    // An empty Windows form switches that comparison off, so only the UTF-8 line is found.
    store.SearchSites(utf8, "", true, false, false, false);
    EXPECT_EQ(store.SearchHits(), Lines{"1"});
    store.SearchSites("\xe9\x99\xa8", "", true, false, false, false);
    EXPECT_EQ(store.SearchHits(), Lines{"2"}) << "the UTF-8 text still matches byte for byte";
    // The first text decides: when it is empty nothing is found, even though the Windows form is
    // given.
    store.SearchSites("", windows, true, false, false, false);
    EXPECT_TRUE(store.SearchHits().empty()) << "an empty text finds nothing";
    store.SearchSites(utf8, windows, false, true, true, true);
    EXPECT_TRUE(store.SearchHits().empty()) << "only switched-on fields";
}

TEST_F(SiteStoreTest, SearchFailsAtALineWithTooFewFieldsKeepingEarlierHits) {
    StoreFiles({"0|news|a|u|e", "1|news|a", "2|news|a|u|e"}, {"a", "b", "c"});
    store.LoadRegs();
    EXPECT_THAT([&] { store.SearchSites("news", true, false, true, false); },
                ThrowsMessage<StoreError>("List index out of bounds (3)"));
    EXPECT_EQ(store.SearchHits(), Lines{"0"});
    // The hit of the search before is gone, because each search starts with an empty list.
    EXPECT_THAT([&] { store.SearchSites("zzz", false, false, false, true); },
                ThrowsMessage<StoreError>("List index out of bounds (4)"));
    EXPECT_TRUE(store.SearchHits().empty());
    // Fields whose criterion is off are not read.
    store.SearchSites("news", true, true, false, false);
    EXPECT_EQ(store.SearchHits(), (Lines{"0", "1", "2"}));
}

TEST_F(SiteStoreTest, SearchAfterDeleteKeepsNamingTheSameSites) {
    store.LoadRegs();
    for (const char* name : {"news0", "other1", "news2", "news3", "other4", "news5"}) Add(name);
    store.SearchSites("news", true, false, false, false);
    ASSERT_EQ(store.SearchHits(), (Lines{"0", "2", "3", "5"}));

    // Hits are positions, so those behind the deleted line go down by one: 2, 3 and 5 become 1, 2
    // and 4.
    ASSERT_TRUE(store.DeleteSite("1"));  // not a hit: later hits move up
    EXPECT_EQ(store.SearchHits(), (Lines{"0", "1", "2", "4"}));
    // Site number 3 now stands at position 2. Hit 2 is dropped and hit 4 becomes 3, while 0 and 1
    // stay.
    ASSERT_TRUE(store.DeleteSite("3"));  // a hit: dropped
    EXPECT_EQ(store.SearchHits(), (Lines{"0", "1", "3"}));
    for (const auto& hit : store.SearchHits()) {
        // Must hold before the next line uses the hit as an index.
        ASSERT_LT(std::stoul(hit), store.SiteLines().size());
        EXPECT_EQ(TTbfunc().Split(std::string(store.SiteLines()[std::stoul(hit)]), "|")[1].substr(0, 4), "news");
    }
}

TEST_F(SiteStoreTest, LoadReadsEveryKindOfLineBreakAndWritesCrLf) {
    // One file has a bare LF and no break after its last line, the other a bare CR. Saving ends
    // each line, the last one included, with CR LF.
    folder.Write("passwords.cvl", "0|a|x|u|e|0|d|d\n1|b|x|u|e|-1|d|d");
    folder.Write("encoded.cvl", CodedPassword("p") + "\r" + CodedPassword("q"));
    store.LoadRegs();
    EXPECT_EQ(store.SiteLines(), (Lines{"0|a|x|u|e|0|d|d", "1|b|x|u|e|-1|d|d"}));
    EXPECT_EQ(store.CodedPasswords(), (Lines{CodedPassword("p"), CodedPassword("q")}));
    store.SaveSiteFiles();
    EXPECT_EQ(folder.Read("passwords.cvl"), "0|a|x|u|e|0|d|d\r\n1|b|x|u|e|-1|d|d\r\n");
    EXPECT_EQ(folder.Read("encoded.cvl"), CodedPassword("p") + "\r\n" + CodedPassword("q") + "\r\n");
}

TEST_F(SiteStoreTest, SettingsAreOffBeforeLoadingAndDefaultOnWithoutAFile) {
    // The store's own values, not a copy: what LoadRegs reads shows through it.
    const ProgramSettings& settings = store.Settings();
    EXPECT_TRUE(settings.WebPrefix.empty());
    EXPECT_FALSE(settings.MinimizeToTray || settings.ConfirmExit || settings.ShowSplash || settings.FlatButtons);
    EXPECT_FALSE(store.LoadedCompletely());

    // This file holds the counters only. The settings therefore take the values used for a missing
    // key: empty texts, and switches that are on.
    folder.Write("settings.cvl", "[index]\r\ntotal=1\r\nnext=1\r\n");
    store.LoadRegs();
    EXPECT_TRUE(settings.WebPrefix.empty() && settings.DefaultUser.empty() && settings.DefaultEmail.empty());
    EXPECT_TRUE(settings.MinimizeToTray && settings.ConfirmExit && settings.ShowSplash && settings.FlatButtons);
    EXPECT_EQ(store.NextNumber(), 1);
}

// "0x10" is read as hexadecimal 16, while "12abc" is no whole number and gives 0. For the switches
// 0 means off and another number such as 2 means on. Words like "false" and "no" are not numbers,
// so the default, on, stays.
TEST_F(SiteStoreTest, LoadReadsCountersAndSettings) {
    folder.Write("settings.cvl",
                 "[index]\r\nnext=0x10\r\ntotal=12abc\r\n[default]\r\nemail=e@x\r\nuser=u\r\nweb=http://\r\n"
                 "[main]\r\ntray=false\r\nexit=0\r\n[visual]\r\nsplash=2\r\nflat=no\r\n");
    store.LoadRegs();
    EXPECT_EQ(store.NextNumber(), 16);
    EXPECT_EQ(store.SiteTotal(), 0);
    EXPECT_EQ(store.Settings().DefaultEmail, "e@x");
    EXPECT_EQ(store.Settings().DefaultUser, "u");
    EXPECT_EQ(store.Settings().WebPrefix, "http://");
    EXPECT_TRUE(store.Settings().MinimizeToTray);
    EXPECT_FALSE(store.Settings().ConfirmExit);
    EXPECT_TRUE(store.Settings().ShowSplash);
    EXPECT_TRUE(store.Settings().FlatButtons);
}

TEST_F(SiteStoreTest, SaveSettingsWritesTheSevenValuesAndNoCounter) {
    folder.Write("settings.cvl", "[index]\r\ntotal=5\r\nnext=9\r\n");
    store.LoadRegs();
    store.Settings().DefaultEmail = "me@example.com";
    store.Settings().DefaultUser = "me";
    store.Settings().WebPrefix = "https://";
    store.Settings().MinimizeToTray = false;
    store.Settings().ConfirmExit = true;
    store.Settings().ShowSplash = false;
    store.Settings().FlatButtons = true;
    store.SaveSettings();
    // The [index] section keeps its text, and the missing sections are added behind it in a fixed
    // order.
    EXPECT_EQ(folder.Read("settings.cvl"),
              "[index]\r\ntotal=5\r\nnext=9\r\n[default]\r\nemail=me@example.com\r\nuser=me\r\nweb=https://\r\n"
              "[main]\r\ntray=0\r\nexit=1\r\n[visual]\r\nsplash=0\r\nflat=1\r\n");

    // Saving unchanged values writes the same keys again, in place.
    store.SaveSettings();
    EXPECT_EQ(folder.Read("settings.cvl"),
              "[index]\r\ntotal=5\r\nnext=9\r\n[default]\r\nemail=me@example.com\r\nuser=me\r\nweb=https://\r\n"
              "[main]\r\ntray=0\r\nexit=1\r\n[visual]\r\nsplash=0\r\nflat=1\r\n");

    SiteStore reloaded(folder.Path());
    reloaded.LoadRegs();
    EXPECT_EQ(reloaded.Settings().DefaultEmail, "me@example.com");
    EXPECT_EQ(reloaded.Settings().DefaultUser, "me");
    EXPECT_EQ(reloaded.Settings().WebPrefix, "https://");
    EXPECT_FALSE(reloaded.Settings().MinimizeToTray);
    EXPECT_TRUE(reloaded.Settings().ConfirmExit);
    EXPECT_FALSE(reloaded.Settings().ShowSplash);
    EXPECT_TRUE(reloaded.Settings().FlatButtons);
    EXPECT_EQ(reloaded.NextNumber(), 9);
}

// Counts the renames onto the settings file while it lives.
class SettingsRenameCounter {
public:
    SettingsRenameCounter() { previous_ = SetRenameFunction(&Rename); }
    ~SettingsRenameCounter() { SetRenameFunction(previous_); }
    // Public so that the test can set it back to 0 before the save it measures.
    static inline int renames = 0;

private:
    static int Rename(const char* from, const char* to) {
        // The slash makes the whole file name count, not just its ending. Renames onto other files
        // are carried out without being counted.
        if (std::string_view(to).ends_with("/settings.cvl")) ++renames;
        return ::rename(from, to);
    }
    RenameFunction previous_ = nullptr;
};

TEST_F(SiteStoreTest, SaveSettingsReplacesTheFileOnceKeepingEveryOtherLine) {
    // Mixes CR LF and bare LF, a comment, a line without a key, a blank line and a foreign
    // section. Code that parsed the file and wrote it out anew would lose some of this.
    const std::string others = "; kept\r\n[index]\r\ntotal=5\r\nnext=9\r\nodd line\r\n\r\n[other]\nx = \"1\"\n";
    folder.Write("settings.cvl", others + "[main]\r\ntray=1\r\n");
    store.LoadRegs();
    store.Settings().DefaultUser = "me";
    store.Settings().MinimizeToTray = false;
    // The bytes seven single writes would give, one after the other.
    std::string expected = folder.Read("settings.cvl");
    // Each value is put into the text left by the one before, so the order decides where new keys
    // and sections land. Values the test did not set are the defaults: empty texts and "1".
    for (const auto& [section, key, value] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"default", "email", ""}, {"default", "user", "me"}, {"default", "web", ""}, {"main", "tray", "0"},
             {"main", "exit", "1"}, {"visual", "splash", "1"}, {"visual", "flat", "1"}})
        expected = WithProfileValue(expected, section, key, value);
    SettingsRenameCounter counter;
    SettingsRenameCounter::renames = 0;
    store.SaveSettings();
    // All seven values go into one replacement, so a reader of the file cannot meet a half-saved
    // set.
    EXPECT_EQ(SettingsRenameCounter::renames, 1);
    EXPECT_EQ(folder.Read("settings.cvl"), expected);
    EXPECT_EQ(folder.Read("settings.cvl").substr(0, others.size()), others);
}

}  // namespace

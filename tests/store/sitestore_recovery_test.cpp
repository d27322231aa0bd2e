/*
 * Puts the site store into the states that a killed save, a failing file operation or a
 * hand-edited folder leaves behind, then checks what it loads, refuses or puts back. The usual
 * path is to write raw files into a test folder, call LoadRegs, make a change, and compare memory
 * and file bytes with a snapshot or with literal lines. A save spans three files, the counters in
 * settings.cvl coming after passwords.cvl and encoded.cvl, so the cases stop it at different
 * steps. LoadRegs has to come before a change, and LoadedCompletely tells whether the store still
 * accepts one.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "store/record_line.h"
#include "store/safe_write.h"
#include "store_test_support.h"

namespace {

// What a store that could not read its files completely says to every change.
const std::string kIncompleteRefusal =
    "The site files could not be read completely, so no change is saved; "
    "this keeps the stored sites from being overwritten";

using Lines = std::vector<std::string>;

// --- Interrupted saves ---------------------------------------------------

TEST_F(SiteStoreTest, LoadFinishesASaveEndedBetweenTheTwoRenames) {
    // The passwords file is already new, the encoded file still old, and the
    // new encoded file waits under its temporary name.
    folder.Write("passwords.cvl", JoinLines({"0|a", "1|b"}));
    // One coded line against two site lines: on its own this pair would count as incomplete. The
    // temporary file has two lines and so fits passwords.cvl, which is what lets the load take it
    // up instead of dropping it.
    folder.Write("encoded.cvl", JoinLines({CodedPassword("pa")}));
    folder.Write("encoded.cvl.tmp", JoinLines({CodedPassword("pa"), CodedPassword("pb")}));
    store.LoadRegs();
    EXPECT_TRUE(store.LoadedCompletely());
    EXPECT_EQ(store.CodedPasswords(), (Lines{CodedPassword("pa"), CodedPassword("pb")}));
    // The finished save has to reach the disk too, or the next start would meet the same mismatch
    // again.
    EXPECT_EQ(folder.Read("encoded.cvl"), JoinLines({CodedPassword("pa"), CodedPassword("pb")}));
    EXPECT_FALSE(folder.Exists("encoded.cvl.tmp"));
}

// Temporary files, as name and bytes, laid beside a complete pair of two lines. None of them may
// change what a load returns, and none may be there after it.
struct LeftOverCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> leftOvers;
};

TEST_F(SiteStoreTest, LoadDropsLeftOversOfSavesThatNeverCounted) {
    const std::string passwords = JoinLines({"0|a", "1|b"});
    const std::string encoded = JoinLines({CodedPassword("pa"), CodedPassword("pb")});
    const std::vector<LeftOverCase> cases = {
        {"ended before the passwords rename",
         {{"passwords.cvl.tmp", JoinLines({"0|a", "1|b", "2|c"})},
          {"encoded.cvl.tmp", JoinLines({"x", "y", "z"})}}},
        {"ended while writing the encoded file",
         {{"passwords.cvl.tmp", JoinLines({"0|a"})}, {"encoded.cvl.tmp", "partial"}}},
        {"encoded file of another line count", {{"encoded.cvl.tmp", JoinLines({"x", "y", "z"})}}},
        {"only the passwords file written", {{"passwords.cvl.tmp", JoinLines({"0|a", "1|b", "2|c"})}}},
        {"settings write ended", {{"settings.cvl.tmp", "[index]\r\nnext=99\r\n"}}},
        // Named by the writer's process: the encoded file would fit, but its own passwords file never went in.
        {"both files of one save written, neither renamed",
         {{"passwords.cvl.tmp.77", JoinLines({"0|a", "1|c"})}, {"encoded.cvl.tmp.77", JoinLines({"x", "y"})},
          {"settings.cvl.tmp.78", "[index]\r\nnext=99\r\n"}}},
    };
    for (const auto& c : cases) {
        folder.Write("passwords.cvl", passwords);
        folder.Write("encoded.cvl", encoded);
        for (const auto& [name, bytes] : c.leftOvers) folder.Write(name, bytes);
        // A new store reads each case from disk, so nothing remembered from the case before can
        // hide a temporary file that was wrongly taken up.
        SiteStore loaded(folder.Path());
        loaded.LoadRegs();
        EXPECT_TRUE(loaded.LoadedCompletely()) << c.name;
        EXPECT_EQ(folder.Read("passwords.cvl"), passwords) << c.name;
        EXPECT_EQ(folder.Read("encoded.cvl"), encoded) << c.name;
        // No settings.cvl exists here, so the counter reads 0 after the load although sites 0 and
        // 1 are stored; the stored numbers come into play when a site is added. A 99 would mean
        // that settings.cvl.tmp had been taken up.
        EXPECT_EQ(loaded.NextNumber(), 0) << c.name;
        for (const auto& [temp, bytes] : c.leftOvers) EXPECT_FALSE(folder.Exists(temp)) << c.name << ": " << temp;
    }
}

// --- All or nothing ------------------------------------------------------

struct FailureCase {
    std::string name;
    std::function<std::shared_ptr<void>(const TestFolder&)> block;  // the failure lasts while the result lives
    std::string error;                                               // the start of the error text
};

// Puts a directory where a file is to be created and returns a handle that removes it again. The
// handle refers to the folder but holds its own copy of the name, so the folder must outlive it
// while the name may be a temporary.
std::shared_ptr<void> BlockName(const TestFolder& folder, const std::string& name) {
    folder.BlockWithDirectory(name);
    // A shared_ptr built with a deleter runs it even when the pointer is null, which a unique_ptr
    // would not do. That is why an empty pointer can serve as a scope guard.
    return std::shared_ptr<void>(nullptr, [&folder, name](void*) { folder.Unblock(name); });
}

// Takes away write permission and gives it back when the handle goes. A rename onto a read-only
// file depends on the directory's permission, not the file's, so the expected refusal needs the
// store to look at the file itself.
std::shared_ptr<void> MakeReadOnly(const TestFolder& folder, const std::string& name) {
    ::chmod(folder.PathOf(name).c_str(), 0444);
    return std::shared_ptr<void>(nullptr, [&folder, name](void*) { ::chmod(folder.PathOf(name).c_str(), 0600); });
}

// The messages name the final file even where its temporary path is what is blocked: a directory
// at TempPathFor("encoded.cvl") is reported as encoded.cvl, "File exists". The folder given here
// serves the texts; the blocks receive theirs when they run.
std::vector<FailureCase> DataFileFailures(const TestFolder& folder) {
    return {
        {"first file read-only", [](const TestFolder& f) { return MakeReadOnly(f, "passwords.cvl"); },
         "Cannot create file \"" + folder.PathOf("passwords.cvl") + "\". Permission denied"},
        {"second file read-only", [](const TestFolder& f) { return MakeReadOnly(f, "encoded.cvl"); },
         "Cannot create file \"" + folder.PathOf("encoded.cvl") + "\". Permission denied"},
        {"first file cannot be made", [](const TestFolder& f) { return BlockName(f, TempPathFor("passwords.cvl")); },
         "Cannot create file \"" + folder.PathOf("passwords.cvl") + "\". File exists"},
        {"second file cannot be made", [](const TestFolder& f) { return BlockName(f, TempPathFor("encoded.cvl")); },
         "Cannot create file \"" + folder.PathOf("encoded.cvl") + "\". File exists"},
        {"first file cannot be renamed",
         [](const TestFolder&) { return std::make_shared<FailingRename>("/passwords.cvl"); },
         "Cannot create file \"" + folder.PathOf("passwords.cvl") + "\". Input/output error"},
        // Both files written, the passwords file already renamed: it must be put back.
        {"second file cannot be renamed",
         [](const TestFolder&) { return std::make_shared<FailingRename>("/encoded.cvl"); },
         "Cannot create file \"" + folder.PathOf("encoded.cvl") + "\". Input/output error"},
    };
}

class AllOrNothingTest : public SiteStoreTest {
protected:
    void SetUp() override {
        store.LoadRegs();
        Add("news0");
        Add("other1");
        Add("news2");
        // Hits are line positions: "news" matches 0 and 2 and leaves out 1, which gives a later
        // delete something to shift.
        store.SearchSites("news", true, false, false, false);
    }

    // Runs the change with the failure in place and checks that memory and
    // all three files are as before; then runs it again without the failure.
    void ExpectAllOrNothing(const std::function<void()>& change) {
        for (const FailureCase& failure : DataFileFailures(folder)) {
            // Taken before the failure is set up and compared after it is lifted, because the
            // blocking directory or the changed mode would itself alter the folder.
            const StoreSnapshot before = Snapshot();
            {
                // The inner scope ends the failure: the handle restores the folder before the
                // comparison and before the next failure is set up. Otherwise two failures would
                // overlap and the wrong message could come first.
                const auto blocked = failure.block(folder);
                EXPECT_THAT(change, ThrowsMessage<StoreError>(failure.error)) << failure.name;
            }
            EXPECT_EQ(Snapshot(), before) << failure.name;
            for (const std::string& temp : {TempPathFor("passwords.cvl"), TempPathFor("encoded.cvl")})
                EXPECT_FALSE(folder.Exists(temp)) << failure.name << ": " << temp;
            // A rollback that worked leaves the store open for changes. Were this false, the later
            // rounds would get the refusal text instead of their own error.
            EXPECT_TRUE(store.LoadedCompletely()) << failure.name;
        }
        // Runs after six failed tries on the same store, so the callers' checks also show that
        // none of those tries used up a number or left a half-made change in memory.
        change();
    }
};

TEST_F(AllOrNothingTest, FailedAddLeavesEverythingAsBefore) {
    ExpectAllOrNothing([&] { Add("new"); });
    // Sites 0 to 2 exist, so the new one is 3. Had each of the six failed tries spent a number, it
    // would be 9.
    EXPECT_EQ(store.SiteLines().back(), Line(3, "new"));
    EXPECT_EQ(store.NextNumber(), 4);
    EXPECT_EQ(store.SiteTotal(), 4);
}

TEST_F(AllOrNothingTest, FailedImportOfManySitesLeavesEverythingAsBefore) {
    // The entries leave out the last member, which is then initialised by default. They take
    // numbers 3, 4 and 5 in one save, so the counter ends at 6.
    const std::vector<SiteEntry> sites = {{"a", "", "u", "", "p1"}, {"b", "", "u", "", "p2"}, {"c", "", "u", "", "p3"}};
    ExpectAllOrNothing([&] { store.AddSites(sites); });
    EXPECT_EQ(store.SiteLines().size(), 6u);
    EXPECT_EQ(store.SiteLines().back(), BuildRecordLine("5", "c", "", "u", "", false, today, today));
    EXPECT_EQ(store.NextNumber(), 6);
    EXPECT_EQ(store.SiteTotal(), 6);
}

TEST_F(AllOrNothingTest, FailedUpdateLeavesEverythingAsBefore) {
    // Position 1 and the number text "1" mean the same site here. A true flag is stored as -1 and
    // a false one as 0, hence the sixth field of the expected line.
    ExpectAllOrNothing([&] { store.UpdateSite(1, "1", "n", "a", "u", "e", true, "d1", "d2", "changed"); });
    EXPECT_EQ(store.SiteLines()[1], "1|n|a|u|e|-1|d1|d2");
}

TEST_F(AllOrNothingTest, FailedDeleteLeavesEverythingAsBefore) {
    // In the failing rounds DeleteSite throws before the expectation sees a result; the last,
    // unblocked call is the one that has to return true.
    ExpectAllOrNothing([&] { EXPECT_TRUE(store.DeleteSite("0")); });
    EXPECT_EQ(store.SiteLines(), (Lines{Line(1, "other1"), Line(2, "news2")}));
    EXPECT_EQ(store.SearchHits(), Lines{"1"});
    EXPECT_EQ(store.SiteTotal(), 2);
}

TEST_F(SiteStoreTest, FailedCounterWriteChangesNothingAndTheRetryStoresTheSiteOnce) {
    // On a fresh folder the add would create both data files; on a used one it would replace them,
    // whether the store wrote them last or another program did, in its own way.
    enum class Files { Fresh, WrittenByTheStore, WrittenElsewhere };
    for (const Files files : {Files::Fresh, Files::WrittenByTheStore, Files::WrittenElsewhere}) {
        const bool fresh = files == Files::Fresh;
        TestFolder caseFolder;
        // The passwords file has no final line break and the encoded one ends in a bare newline,
        // unlike what the store writes. An equal snapshot therefore means that the original bytes
        // came back, not a new rendering of the same sites.
        if (files == Files::WrittenElsewhere) {
            caseFolder.Write("passwords.cvl", "0|a||||0|d|d");
            caseFolder.Write("encoded.cvl", CodedPassword("p") + "\n");
        }
        SiteStore caseStore(caseFolder.Path());
        caseStore.LoadRegs();
        if (files == Files::WrittenByTheStore) caseStore.AddSite({"a", "", "", "", "p", false});
        const StoreSnapshot before = StoreSnapshot::Of(caseStore, caseFolder);
        // The directory stands in the way of the temporary settings file, so the data files can be
        // written while the counters cannot. The change then has to take the data files back.
        caseFolder.BlockWithDirectory(TempPathFor("settings.cvl"));
        const std::string error = "Unable to write to " + caseFolder.PathOf("settings.cvl");
        EXPECT_THAT([&] { caseStore.AddSite({"b", "", "", "", "p", false}); }, ThrowsMessage<StoreError>(error)) << fresh;
        EXPECT_EQ(StoreSnapshot::Of(caseStore, caseFolder), before) << fresh;
        // Undoing an add on a fresh folder means removing the file it created; an empty file left
        // behind would be a difference too.
        EXPECT_EQ(caseFolder.Exists("passwords.cvl"), !fresh);
        if (!fresh) {
            // A delete writes settings.cvl as well, so it fails with the same text and has to keep
            // site 0 both in memory and on disk.
            EXPECT_THAT([&] { caseStore.DeleteSite("0"); }, ThrowsMessage<StoreError>(error));
            EXPECT_EQ(StoreSnapshot::Of(caseStore, caseFolder), before);
        }
        caseFolder.Unblock(TempPathFor("settings.cvl"));

        caseStore.AddSite({"b", "", "", "", "p", false});
        const Lines stored = ParseLines(caseFolder.Read("passwords.cvl"));
        // Asserted because back() below needs a line. One line more would mean that the failed add
        // had stored "b" as well.
        ASSERT_EQ(stored.size(), fresh ? 1u : 2u);
        EXPECT_EQ(stored.back().substr(0, 4), fresh ? "0|b|" : "1|b|");
        EXPECT_EQ(caseStore.NextNumber(), fresh ? 1 : 2);
        EXPECT_TRUE(caseStore.LoadedCompletely());
    }
}

// The files as a process killed at some moment left them; the sites were
// numbered 0 to 2, and "next" in the settings file may be behind.
struct KillCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
};

// Numbers 0 to 2 were given, but the settings file says next=2 or is absent. Deleting site 2
// lowers the highest stored number to 1, so the remaining lines and the old counter would both
// lead to 2 again at best. The store has to record the higher counter no later than the delete,
// which makes the next number 3.
TEST_F(SiteStoreTest, ANumberIsNeverGivenTwiceAfterAKillARestartAndADeleteOfTheNewestSite) {
    const Lines lines = {"0|a|||||d|d", "1|b|||||d|d", "2|c|||||d|d"};
    const std::string threeCoded = JoinLines({CodedPassword("p"), CodedPassword("p"), CodedPassword("p")});
    const std::string twoCoded = JoinLines({CodedPassword("p"), CodedPassword("p")});
    const std::vector<KillCase> cases = {
        {"killed after the data files of the add of 2, before its counters",
         {{"passwords.cvl", JoinLines(lines)}, {"encoded.cvl", threeCoded},
          {"settings.cvl", "[index]\r\ntotal=2\r\nnext=2\r\n"}}},
        {"killed between the two renames of the add of 2",
         {{"passwords.cvl", JoinLines(lines)}, {"encoded.cvl", twoCoded}, {"encoded.cvl.tmp.99999", threeCoded},
          {"settings.cvl", "[index]\r\ntotal=2\r\nnext=2\r\n"}}},
        {"killed while writing the counters of the add of 2",
         {{"passwords.cvl", JoinLines(lines)}, {"encoded.cvl", threeCoded},
          {"settings.cvl", "[index]\r\ntotal=2\r\nnext=2\r\n"},
          {"settings.cvl.tmp.99999", "[index]\r\ntotal=3\r\nnext=3\r\n"}}},
        {"settings file lost", {{"passwords.cvl", JoinLines(lines)}, {"encoded.cvl", threeCoded}}},
    };
    for (const auto& c : cases) {
        // Without a restart the number may be remembered in memory; with one, what the delete left
        // on disk has to be enough.
        for (const bool restartAfterDelete : {false, true}) {
            TestFolder caseFolder;
            for (const auto& [name, bytes] : c.files) caseFolder.Write(name, bytes);
            auto caseStore = std::make_unique<SiteStore>(caseFolder.Path());
            caseStore->LoadRegs();
            ASSERT_TRUE(caseStore->DeleteSite("2")) << c.name;
            if (restartAfterDelete) {
                // The new store is built before the assignment destroys the old one, so both exist
                // for a moment; the files are read after the old one is gone.
                caseStore = std::make_unique<SiteStore>(caseFolder.Path());
                caseStore->LoadRegs();
            }
            caseStore->AddSite({"new", "", "", "", "p", false});
            EXPECT_EQ(TTbfunc().Split(std::string(caseStore->SiteLines().back()), "|")[0], "3")
                << c.name << (restartAfterDelete ? ", restarted after the delete" : "");
        }
    }
}

TEST_F(SiteStoreTest, StoreThatCannotPutTheFirstFileBackRefusesFurtherChanges) {
    store.LoadRegs();
    Add("a");
    const StoreSnapshot before = Snapshot();
    {
        // The encoded rename fails, and so does putting the passwords file back.
        FailingRename failing(".cvl", 1);
        // The message is about the encoded file, where the save failed first. The failed attempt
        // to put the passwords file back shows in LoadedCompletely, not in the text.
        EXPECT_THAT([&] { Add("b"); },
                    ThrowsMessage<StoreError>("Cannot create file \"" + folder.PathOf("encoded.cvl") +
                                              "\". Input/output error"));
    }
    // Memory is as before; the passwords file on disk is not, so nothing more is saved from memory.
    EXPECT_EQ(store.SiteLines(), before.siteLines);
    // The flag also stops later saves: once the two files may disagree, the next add gets the same
    // refusal as after an incomplete load.
    EXPECT_FALSE(store.LoadedCompletely());
    EXPECT_THAT([&] { Add("c"); }, ThrowsMessage<StoreError>(kIncompleteRefusal));
}

// --- Unique numbers ------------------------------------------------------

struct NumberCase {
    std::string name;
    Lines lines;
    // Empty means that no settings.cvl is written, so the counter starts from 0.
    std::string settings;
    std::string expectedNumber;
};

// The new number is the larger of "next" and the highest stored number plus one: next=3 with a
// stored 9 gives 10, next=20 with a stored 0 gives 20, and next=-9 with a stored -5 gives -4.
// Texts such as "07" or "12abc" do not count, or the fourth case would give 8 or 13; its -3 leads
// to -2, which loses against the default 0.
TEST_F(SiteStoreTest, NewSiteNumberIsAboveEveryStoredNumber) {
    const std::vector<NumberCase> cases = {
        {"settings file lost", {"0|a", "4|b", "2|c"}, "", "5"},
        {"next lowered by hand", {"0|a", "9|b"}, "[index]\r\nnext=3\r\n", "10"},
        {"next ahead of the lines", {"0|a"}, "[index]\r\nnext=20\r\n", "20"},
        {"odd number texts are not numbers", {"07|a", "x|b", "12abc|c", "-3|d"}, "", "0"},
        {"negative numbers only", {"-5|a"}, "[index]\r\nnext=-9\r\n", "-4"},
        {"no sites, negative next", {}, "[index]\r\nnext=-2\r\n", "-2"},
    };
    for (const auto& c : cases) {
        TestFolder caseFolder;
        caseFolder.Write("passwords.cvl", JoinLines(c.lines));
        // As many coded lines as site lines, since differing counts would make the load incomplete
        // and the add refused. With no sites both files are written empty.
        caseFolder.Write("encoded.cvl", JoinLines(Lines(c.lines.size(), CodedPassword("p"))));
        if (!c.settings.empty()) caseFolder.Write("settings.cvl", c.settings);
        SiteStore caseStore(caseFolder.Path());
        caseStore.LoadRegs();
        caseStore.AddSite({"new", "", "", "", "p", false});
        EXPECT_EQ(TTbfunc().Split(std::string(caseStore.SiteLines().back()), "|")[0], c.expectedNumber) << c.name;
        EXPECT_EQ(caseStore.NextNumber(), std::stoi(c.expectedNumber) + 1) << c.name;
    }
}

TEST_F(SiteStoreTest, NumbersRunOutWithAnErrorInsteadOfRepeating) {
    folder.Write("settings.cvl", "[index]\r\nnext=2147483647\r\n");
    store.LoadRegs();
    Add("last");
    // Ten digits and the bar make eleven characters. 2147483647 is the largest 32-bit int, so the
    // counter cannot go higher, and the next add is refused instead of wrapping round to a
    // negative number.
    EXPECT_EQ(store.SiteLines().back().substr(0, 11), "2147483647|");
    const StoreSnapshot before = Snapshot();
    EXPECT_THAT([&] { Add("more"); }, ThrowsMessage<StoreError>("No record number is left for a new site"));
    EXPECT_EQ(Snapshot(), before);
}

// --- First start and incomplete loads ------------------------------------

TEST_F(SiteStoreTest, FirstStartAndEmptyPartnersLoadWithoutError) {
    // An absent or empty file counts as no lines, so these pairs agree at zero and load
    // completely. An absent partner becomes an error once the other file holds a line.
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> cases = {
        {"no files at all", {}},
        {"empty passwords file only", {{"passwords.cvl", ""}}},
        {"empty encoded file only", {{"encoded.cvl", ""}}},
        {"two empty files", {{"passwords.cvl", ""}, {"encoded.cvl", ""}}},
    };
    for (const auto& [name, files] : cases) {
        TestFolder caseFolder;
        for (const auto& [file, bytes] : files) caseFolder.Write(file, bytes);
        // ConfirmExit is not given here and has to come from its default, while tray=0 has to be
        // read as false.
        caseFolder.Write("settings.cvl", "[main]\r\ntray=0\r\n");
        SiteStore caseStore(caseFolder.Path());
        EXPECT_NO_THROW(caseStore.LoadRegs()) << name;
        EXPECT_TRUE(caseStore.LoadedCompletely()) << name;
        EXPECT_TRUE(caseStore.SiteLines().empty()) << name;
        EXPECT_FALSE(caseStore.Settings().MinimizeToTray) << name;
        EXPECT_TRUE(caseStore.Settings().ConfirmExit) << name;
        caseStore.AddSite({"first", "", "", "", "p", false});
        EXPECT_EQ(caseFolder.Read("passwords.cvl"), "0|first||||0|" + today + "|" + today + "\r\n") << name;
    }
}

struct IncompleteCase {
    std::string name;
    std::function<void(const TestFolder&)> arrange;
    std::string error;
    // What the store still shows after the failed load: the site lines that could be read, even
    // where their passwords could not.
    Lines siteLines;
};

TEST_F(SiteStoreTest, IncompleteLoadReportsReadsSettingsAndRefusesChanges) {
    const std::string passwordsPath = folder.PathOf("passwords.cvl");
    const std::string encodedPath = folder.PathOf("encoded.cvl");
    const std::vector<IncompleteCase> cases = {
        {"passwords file unreadable",
         [](const TestFolder& f) {
             f.BlockWithDirectory("passwords.cvl");
             f.Write("encoded.cvl", JoinLines({CodedPassword("p")}));
         },
         "Cannot open file \"" + passwordsPath + "\". Is a directory", {}},
        {"encoded file missing", [](const TestFolder& f) { f.Write("passwords.cvl", JoinLines({"0|a", "1|b"})); },
         "Cannot open file \"" + encodedPath + "\". No such file or directory", {"0|a", "1|b"}},
        {"passwords file missing",
         [](const TestFolder& f) { f.Write("encoded.cvl", JoinLines({CodedPassword("p")})); },
         "Cannot open file \"" + passwordsPath + "\". No such file or directory", {}},
        {"encoded file unreadable",
         [](const TestFolder& f) {
             f.Write("passwords.cvl", JoinLines({"0|a"}));
             f.BlockWithDirectory("encoded.cvl");
         },
         "Cannot open file \"" + encodedPath + "\". Is a directory", {"0|a"}},
        {"line counts differ",
         [](const TestFolder& f) {
             f.Write("passwords.cvl", JoinLines({"0|a", "1|b"}));
             f.Write("encoded.cvl", JoinLines({CodedPassword("p")}));
         },
         "The files \"" + passwordsPath + "\" and \"" + encodedPath +
             "\" hold different numbers of lines (2 and 1). No change will be saved until they match",
         {"0|a", "1|b"}},
        // Both files stop at a NUL after the same number of lines, so the counts agree.
        {"text after a NUL in both files",
         [](const TestFolder& f) {
             // The length 9 is needed because a plain literal would end at its NUL. "0|a", a line
             // break and "1|b" fill 8 bytes, so the NUL is byte 9; the 7 bytes added after it make
             // the 16 of the message.
             f.Write("passwords.cvl", std::string("0|a\r\n1|b\0", 9) + "\r\n2|c\r\n");
             f.Write("encoded.cvl", CodedPassword("p") + "\r\n" + CodedPassword("q") + std::string(1, '\0') +
                                        "\r\n" + CodedPassword("r") + "\r\n");
         },
         "The file \"" + passwordsPath +
             "\" holds a NUL byte at byte 9 of 16; the text after it cannot be read. No change will be saved "
             "until it is removed",
         {"0|a", "1|b"}},
        {"text after a NUL in the encoded file",
         [](const TestFolder& f) {
             f.Write("passwords.cvl", JoinLines({"0|a"}));
             // The coded password and its line break take size + 2 bytes, which puts the NUL at
             // size + 3 and the "x" at size + 4. One line stands before the NUL, so the counts
             // agree and the NUL alone makes the load incomplete.
             f.Write("encoded.cvl", CodedPassword("p") + "\r\n" + std::string(1, '\0') + "x");
         },
         "The file \"" + encodedPath + "\" holds a NUL byte at byte " + std::to_string(CodedPassword("p").size() + 3) +
             " of " + std::to_string(CodedPassword("p").size() + 4) +
             "; the text after it cannot be read. No change will be saved until it is removed",
         {"0|a"}},
    };
    for (const auto& c : cases) {
        // The cases share one folder, and some need a name to be absent: the second expects no
        // encoded file although the first wrote one.
        for (const char* name : {"passwords.cvl", "encoded.cvl"}) folder.Unblock(name);
        c.arrange(folder);
        // These values have to arrive although LoadRegs throws, so a problem with the site files
        // must not keep the settings from being read.
        folder.Write("settings.cvl", "[index]\r\nnext=2\r\ntotal=2\r\n[default]\r\nuser=me\r\n");
        SiteStore loaded(folder.Path());
        EXPECT_THAT([&] { loaded.LoadRegs(); }, ThrowsMessage<StoreError>(c.error)) << c.name;
        EXPECT_FALSE(loaded.LoadedCompletely()) << c.name;
        EXPECT_EQ(loaded.SiteLines(), c.siteLines) << c.name;
        EXPECT_EQ(loaded.Settings().DefaultUser, "me") << c.name;
        EXPECT_EQ(loaded.NextNumber(), 2) << c.name;

        const StoreSnapshot before = StoreSnapshot::Of(loaded, folder);
        const auto refused = ThrowsMessage<StoreError>(kIncompleteRefusal);
        EXPECT_THAT([&] { loaded.AddSite({"x", "", "", "", "p", false}); }, refused) << c.name;
        EXPECT_THAT([&] { loaded.DeleteSite("0"); }, refused) << c.name;
        EXPECT_THAT([&] { loaded.UpdateSite(0, "0", "x", "", "", "", false, "", "", "p"); }, refused) << c.name;
        EXPECT_THAT([&] { loaded.SaveSiteFiles(); }, refused) << c.name;
        EXPECT_EQ(StoreSnapshot::Of(loaded, folder), before) << c.name;

        // The refusal covers the site files only: settings can still be changed and saved after an
        // incomplete load.
        loaded.Settings().DefaultUser = "you";
        loaded.SaveSettings();
        EXPECT_NE(folder.Read("settings.cvl").find("user=you\r\n"), std::string::npos) << c.name;
    }
}

TEST_F(SiteStoreTest, ChangesBeforeLoadingAreRefused) {
    folder.Write("passwords.cvl", JoinLines({"0|a"}));
    folder.Write("encoded.cvl", JoinLines({CodedPassword("p")}));
    const auto refused = ThrowsMessage<StoreError>("The site files have not been read yet, so no change can be saved");
    EXPECT_THAT([&] { Add("x"); }, refused);
    EXPECT_THAT([&] { store.DeleteSite("0"); }, refused);
    EXPECT_THAT([&] { store.SaveSiteFiles(); }, refused);
    EXPECT_EQ(folder.Read("passwords.cvl"), JoinLines({"0|a"}));
}

}  // namespace

namespace {

// An older settings file comes back (a sync tool, a restore) after the
// highest number was deleted: "next" is behind and the number is gone from
// the files.
TEST_F(SiteStoreTest, ANumberIsNeverGivenTwiceWhenAnOlderSettingsFileComesBack) {
    // Numbers 0 to 4 are given, then 4 and 3 are deleted. The highest stored number is now 2 and
    // the older settings file says next=3, so both lead to 3, which was used before; 5 is right.
    for (const bool backups : {true, false}) {
        TestFolder caseFolder;
        auto caseStore = std::make_unique<SiteStore>(caseFolder.Path());
        caseStore->KeepBackups(backups);
        caseStore->LoadRegs();
        for (const char* name : {"a", "b", "c"}) caseStore->AddSite({name, "", "u", "", "p", false});
        const std::string older = caseFolder.Read("settings.cvl");  // next=3
        caseStore->AddSite({"d", "", "u", "", "p", false});
        caseStore->AddSite({"e", "", "u", "", "p", false});
        ASSERT_TRUE(caseStore->DeleteSite("4"));
        ASSERT_TRUE(caseStore->DeleteSite("3"));
        // Without backups only the record of deleted sites remembers: it
        // comes back with the older file here, so the newer one's record is
        // put in beside its older counters.
        std::string restored = older;
        if (!backups) {
            const std::string now = caseFolder.Read("settings.cvl");
            // Takes the text from the section header to the end of the file. The older text was
            // saved before the first delete, so appending does not double the section. If the
            // header were not found, substr would throw and fail the test.
            restored += now.substr(now.find("[deleted]"));
        }
        caseFolder.Write("settings.cvl", restored);

        caseStore = std::make_unique<SiteStore>(caseFolder.Path());
        caseStore->KeepBackups(backups);
        caseStore->LoadRegs();
        caseStore->AddSite({"new", "", "u", "", "p", false});
        EXPECT_EQ(RecordNumberField(caseStore->SiteLines().back()), "5") << (backups ? "with backups" : "without");
    }
}

}  // namespace

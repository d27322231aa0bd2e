// Conflicting copies a sync tool leaves beside the data files when both
// machines changed the list apart: merged into the list in one change, the
// copies moved into that change's backup generation.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "store/conflict_copies.h"
#include "store_test_support.h"

namespace {

std::vector<std::string> Names(const SiteStore& store) {
    std::vector<std::string> names;
    for (std::size_t k = 0; k < store.SiteLines().size(); ++k)
        names.push_back(std::string(RecordView(store.SiteLines()[k]).Field(kSiteNameField)) + ":" +
                        DecodePassword(store.CodedPasswords()[k]));
    return names;
}

void AddNamed(SiteStore& store, const std::string& name) {
    store.AddSite({name, "http://" + name, "user", "", "pw-" + name, false});
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

struct CopyNames {
    std::string tool, passwords, encoded, settings;
};

class ConflictCopyTest : public ::testing::Test {
protected:
    TestFolder here, remote;
    void SetUp() override {
        SiteStore store(here.Path());
        store.LoadRegs();
        for (const char* name : {"a", "b", "c"}) AddNamed(store, name);
        for (const char* file : {"passwords.cvl", "encoded.cvl", "settings.cvl"}) remote.Write(file, here.Read(file));
        // Apart: here deletes b and adds "mine"; there edits c and adds "theirs".
        ASSERT_TRUE(store.DeleteSite("1"));
        AddNamed(store, "mine");
        SiteStore theirs(remote.Path());
        theirs.LoadRegs();
        const int c = theirs.FindSiteLine("2");
        const RecordView line(theirs.SiteLines()[static_cast<std::size_t>(c)]);
        theirs.UpdateSite(c, "2", "c2", "http://c2", "user", "", false, std::string(line.Field(kDateAddedField)),
                          std::string(line.Field(kDateChangedField)), "pw-c2");
        AddNamed(theirs, "theirs");
    }
    // The other machine's files arrive as the sync tool's conflicting copies.
    void Arrive(const CopyNames& names) {
        here.Write(names.passwords, remote.Read("passwords.cvl"));
        here.Write(names.encoded, remote.Read("encoded.cvl"));
        if (!names.settings.empty()) here.Write(names.settings, remote.Read("settings.cvl"));
    }
};

TEST_F(ConflictCopyTest, EachToolsCopiesMergeInOneChangeAndMoveIntoTheBackups) {
    const std::vector<CopyNames> tools = {
        {"Syncthing", "passwords.sync-conflict-20261216-101010-ABCDEFG.cvl",
         "encoded.sync-conflict-20261216-101011-ABCDEFG.cvl", "settings.sync-conflict-20261216-101011-ABCDEFG.cvl"},
        {"Nextcloud", "passwords (conflicted copy 2026-12-16 101010).cvl",
         "encoded (conflicted copy 2026-12-16 101010).cvl", "settings (conflicted copy 2026-12-16 101011).cvl"},
        {"Dropbox", "passwords (Anna's conflicted copy 2026-12-16).cvl", "encoded (Anna's conflicted copy 2026-12-16).cvl",
         "settings (Anna's conflicted copy 2026-12-16).cvl"},
    };
    for (const CopyNames& names : tools) {
        TearDown();
        for (const TestFolder* folder : {&here, &remote})
            for (const auto& entry : std::filesystem::directory_iterator(folder->Path()))
                std::filesystem::remove_all(entry.path());
        SetUp();
        const std::string before = here.Read("passwords.cvl") + here.Read("encoded.cvl");
        SiteStore store(here.Path());
        store.LoadRegs();
        Arrive(names);
        EXPECT_TRUE(store.HasConflictCopies()) << names.tool;

        const ConflictMerge merge = store.MergeConflictCopies();
        EXPECT_EQ(merge.copiesMerged, 1) << names.tool;
        EXPECT_EQ(merge.cameIn, 1) << names.tool;
        EXPECT_EQ(merge.changed, 1) << names.tool;
        EXPECT_EQ(merge.keptTwice, 0) << names.tool;
        EXPECT_EQ(Names(store), (std::vector<std::string>{"a:pw-a", "c2:pw-c2", "mine:pw-mine", "theirs:pw-theirs"}))
            << names.tool;
        // b was deleted here and not edited there: it stays deleted.
        EXPECT_FALSE(store.HasConflictCopies()) << names.tool;
        EXPECT_EQ(FilesIn(here.Path()), (std::vector<std::string>{"encoded.cvl", "passwords.cvl", "settings.cvl"}))
            << names.tool;
        // The generation of the merge holds the list as it was and the copies.
        ASSERT_FALSE(merge.movedTo.empty()) << names.tool;
        EXPECT_EQ(ReadWholeFile(merge.movedTo + "/passwords.cvl") + ReadWholeFile(merge.movedTo + "/encoded.cvl"),
                  before)
            << names.tool;
        EXPECT_EQ(ReadWholeFile(merge.movedTo + "/" + names.passwords), remote.Read("passwords.cvl")) << names.tool;
        EXPECT_NE(merge.Summary().find("1 site came in and 1 site took the other machine's change."), std::string::npos)
            << merge.Summary();

        // A fresh start reads the merged pair whole, and numbers go on above both sides'.
        SiteStore reloaded(here.Path());
        reloaded.LoadRegs();
        EXPECT_FALSE(reloaded.WaitingForPartner()) << names.tool;
        EXPECT_EQ(Names(reloaded), Names(store)) << names.tool;
        AddNamed(reloaded, "next");
        EXPECT_EQ(RecordNumberField(reloaded.SiteLines().back()), "5") << names.tool;
    }
}

TEST_F(ConflictCopyTest, ACopyWhosePartnerHasNotArrivedWaits) {
    SiteStore store(here.Path());
    store.LoadRegs();
    here.Write("passwords.sync-conflict-20261216-101010-ABCDEFG.cvl", remote.Read("passwords.cvl"));
    here.Write("settings.sync-conflict-20261216-101010-ABCDEFG.cvl", remote.Read("settings.cvl"));
    const std::vector<std::string> before = Names(store);
    const ConflictMerge merge = store.MergeConflictCopies();
    EXPECT_EQ(merge.cameIn + merge.changed, 0);
    EXPECT_EQ(Names(store), before);
    EXPECT_TRUE(here.Exists("passwords.sync-conflict-20261216-101010-ABCDEFG.cvl"));

    here.Write("encoded.sync-conflict-20261216-101013-ABCDEFG.cvl", remote.Read("encoded.cvl"));
    EXPECT_EQ(store.MergeConflictCopies().cameIn, 1);
    EXPECT_FALSE(store.HasConflictCopies());
}

// The tool kept the other machine's passwords file and this machine's
// encoded file, each newer by a hair: neither pair is whole in place.
TEST_F(ConflictCopyTest, CopiesThatSplitBothPairsStillMergeWithoutMixingThem) {
    here.Write("passwords.sync-conflict-20261216-101010-ABCDEFG.cvl", here.Read("passwords.cvl"));
    here.Write("passwords.cvl", remote.Read("passwords.cvl"));
    here.Write("encoded.sync-conflict-20261216-101010-ABCDEFG.cvl", remote.Read("encoded.cvl"));
    here.Write("settings.sync-conflict-20261216-101010-ABCDEFG.cvl", remote.Read("settings.cvl"));
    SiteStore store(here.Path());
    EXPECT_THROW(store.LoadRegs(), PairIncompleteError);
    store.MergeConflictCopies();
    EXPECT_FALSE(store.WaitingForPartner());
    std::vector<std::string> names = Names(store);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a:pw-a", "c2:pw-c2", "mine:pw-mine", "theirs:pw-theirs"}));
}

// Without the other machine's settings nothing tells what it edited: every
// site that differs is kept in both versions, nothing is dropped; what this
// machine deleted (b) it knows itself. The site each side added under the
// same number that day ("theirs") is no edit and comes in under a new number;
// so does c2, changed there on the day c was added, which cannot be told
// from an add.
TEST_F(ConflictCopyTest, CopiesWithoutTheirSettingsLoseNothing) {
    here.Write("passwords (Anna's conflicted copy 2026-12-16).cvl", remote.Read("passwords.cvl"));
    here.Write("encoded (Anna's conflicted copy 2026-12-16).cvl", remote.Read("encoded.cvl"));
    SiteStore store(here.Path());
    store.SetQuietTime(std::chrono::seconds(0));
    store.LoadRegs();
    const ConflictMerge merge = store.MergeConflictCopies();
    EXPECT_EQ(merge.copiesMerged, 1);
    EXPECT_EQ(merge.keptTwice, 0);
    std::vector<std::string> names = Names(store);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a:pw-a", "c2:pw-c2", "c:pw-c", "mine:pw-mine", "theirs:pw-theirs"}));
}

// The two site-file copies came first; the settings copy that records them
// comes seconds later and tells what the other machine did. Until it has
// come, or the folder has been quiet for the quiet time, the pair waits.
TEST_F(ConflictCopyTest, ACopyPairWaitsForItsSettingsCopyUntilTheFolderIsQuiet) {
    const CopyNames names{"Syncthing", "passwords.sync-conflict-20261216-101010-ABCDEFG.cvl",
                          "encoded.sync-conflict-20261216-101010-ABCDEFG.cvl",
                          "settings.sync-conflict-20261216-101013-ABCDEFG.cvl"};
    SiteStore store(here.Path());
    store.SetQuietTime(std::chrono::hours(1));
    store.LoadRegs();
    const std::vector<std::string> before = Names(store);
    Arrive({names.tool, names.passwords, names.encoded, ""});
    EXPECT_EQ(store.MergeConflictCopies().copiesMerged, 0);
    EXPECT_EQ(Names(store), before);
    EXPECT_TRUE(here.Exists(names.passwords));

    here.Write(names.settings, remote.Read("settings.cvl"));
    const ConflictMerge merge = store.MergeConflictCopies();
    EXPECT_EQ(merge.copiesMerged, 1);
    EXPECT_EQ(merge.keptTwice, 0);
    EXPECT_EQ(Names(store), (std::vector<std::string>{"a:pw-a", "c2:pw-c2", "mine:pw-mine", "theirs:pw-theirs"}));
    EXPECT_FALSE(store.HasConflictCopies());

    // No settings copy is coming: once quiet, the pair is merged without one.
    TestFolder quiet;
    for (const char* file : {"passwords.cvl", "encoded.cvl", "settings.cvl"}) quiet.Write(file, remote.Read(file));
    quiet.Write(names.passwords, here.Read("passwords.cvl"));
    quiet.Write(names.encoded, here.Read("encoded.cvl"));
    SiteStore waiting(quiet.Path());
    waiting.SetQuietTime(std::chrono::hours(1));
    waiting.LoadRegs();
    EXPECT_EQ(waiting.MergeConflictCopies().copiesMerged, 0);
    waiting.SetQuietTime(std::chrono::seconds(0));
    EXPECT_EQ(waiting.MergeConflictCopies().copiesMerged, 1);
    EXPECT_FALSE(waiting.HasConflictCopies());
}

// Seen under Syncthing: only the other machine's passwords file and settings
// came as conflicting copies, and its encoded file is gone (the folder keeps
// no backups). Its settings copy names the pair it belonged to.
TEST(LoneConflictCopyTest, ACopyWhosePartnerIsGoneGivesWhatNeedsNoPassword) {
    TestFolder here;
    const std::string fixture = std::string(CORVALEN_TEST_FIXTURES) + "/sync-lone-copy/";
    const std::string copy = "passwords.sync-conflict-20261218-112409-2UTRBYB.cvl";
    for (const std::string name : {"passwords.cvl", "encoded.cvl", "settings.cvl", copy.c_str(),
                                   "settings.sync-conflict-20261218-112409-2UTRBYB.cvl"})
        here.Write(name, ReadWholeFile(fixture + name));
    SiteStore store(here.Path());
    store.SetQuietTime(std::chrono::hours(1));
    store.LoadRegs();
    // Each site's password by its number and date added, as this machine holds them.
    const auto passwordsOf = [](const SiteStore& from) {
        std::map<std::string, std::string> passwords;
        for (std::size_t k = 0; k < from.SiteLines().size(); ++k) {
            const RecordView line(from.SiteLines()[k]);
            passwords[std::string(line.Field(kNumberField)) + " " + std::string(line.Field(kDateAddedField))] =
                DecodePassword(from.CodedPasswords()[k]);
        }
        return passwords;
    };
    const std::map<std::string, std::string> before = passwordsOf(store);
    EXPECT_EQ(store.MergeConflictCopies().copiesMerged, 0) << "merged before the folder was quiet";

    store.SetQuietTime(std::chrono::seconds(0));
    const ConflictMerge merge = store.MergeConflictCopies();
    EXPECT_EQ(merge.copiesMerged, 1);
    EXPECT_FALSE(store.HasConflictCopies());
    // The e-mail changed there from this machine's version of site 7 is
    // taken; the site keeps its own password, as every site does.
    EXPECT_EQ(merge.changed, 1);
    EXPECT_EQ(merge.cameIn + merge.keptTwice, 0);
    const auto email = [&store](const char* number) {
        return std::string(
            RecordView(store.SiteLines()[static_cast<std::size_t>(store.FindSiteLine(number))]).Field(kEmailField));
    };
    EXPECT_EQ(email("7"), "e-s001A11-B12@x.example");
    const std::map<std::string, std::string> after = passwordsOf(store);
    for (const auto& [site, password] : after) EXPECT_EQ(password, before.at(site)) << site;
    EXPECT_EQ(after.size() + static_cast<std::size_t>(merge.removed), before.size());
    // Named, and kept with the copy: 1, deleted here and changed there; 13,
    // whose password alone was changed there; 23, changed on both machines.
    EXPECT_EQ(email("23"), "e-s004A16-A12@x.example");
    EXPECT_EQ(merge.passwordGone,
              (std::vector<std::string>{"s000A2", "s004A16", "s004A16 (other machine's version)"}));
    EXPECT_NE(merge.Summary().find("\"s000A2\", \"s004A16\" and \"s004A16 (other machine's version)\" could not be "
                                   "taken in"),
              std::string::npos)
        << merge.Summary();
    ASSERT_FALSE(merge.movedTo.empty());
    EXPECT_EQ(ReadWholeFile(merge.movedTo + "/" + copy), ReadWholeFile(fixture + copy));
}

// The copy's partner is no copy but a file kept in a backup generation: the
// pair is whole and merges as any other.
TEST_F(ConflictCopyTest, ACopyWhosePartnerIsKeptInABackupMergesWhole) {
    const std::string kept = here.Path() + "/backups/other-0001/000003_2026-12-16_10.10.10_UTC";
    std::filesystem::create_directories(kept);
    here.Write("backups/other-0001/000003_2026-12-16_10.10.10_UTC/encoded.cvl", remote.Read("encoded.cvl"));
    here.Write("passwords.sync-conflict-20261216-101010-ABCDEFG.cvl", remote.Read("passwords.cvl"));
    here.Write("settings.sync-conflict-20261216-101010-ABCDEFG.cvl", remote.Read("settings.cvl"));
    SiteStore store(here.Path());
    store.LoadRegs();
    const ConflictMerge merge = store.MergeConflictCopies();
    EXPECT_EQ(merge.copiesMerged, 1);
    EXPECT_EQ(Names(store), (std::vector<std::string>{"a:pw-a", "c2:pw-c2", "mine:pw-mine", "theirs:pw-theirs"}));
    EXPECT_FALSE(store.HasConflictCopies());
    EXPECT_TRUE(here.Exists("backups/other-0001/000003_2026-12-16_10.10.10_UTC/encoded.cvl"));
}

TEST(ConflictCopyNameTest, OnlyTheToolsNamesOfTheDataFilesCount) {
    const std::pair<const char*, bool> names[] = {
        {"passwords.sync-conflict-20261216-101010-ABCDEFG.cvl", true},
        {"settings (conflicted copy 2026-12-16 101010).cvl", true},
        {"encoded (Anna's conflicted copy 2026-12-16).cvl", true},
        {"passwords.cvl", false},
        {"passwords.sync-conflict-.cvl", false},
        {"notes (conflicted copy 2026-12-16).cvl", false},
        {"passwords (copy).cvl", false},
        {"passwords.sync-conflict-20261216-101010-ABCDEFG.txt", false},
    };
    for (const auto& [name, conflict] : names) {
        DataFileKind kind;
        EXPECT_EQ(IsConflictCopyName(name, kind), conflict) << name;
    }
}

}  // namespace

// Every change of the site files keeps the pair it replaces as a backup
// generation; putting files back after a failed change keeps none, and a
// backup that cannot be kept never stops the change.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/backup_generations.h"
#include "store_test_support.h"

namespace {

class SiteStoreBackupTest : public SiteStoreTest {
protected:
    // Two adds, so that both data files exist and one replaced pair is already kept when a test
    // starts.
    void SetUp() override {
        store.LoadRegs();
        Add("first");
        Add("second");
    }
    // The two files of a generation, joined, as the data files compare.
    std::string Kept(const std::string& generation) const {
        return folder.Read(MachineBackups(folder) + "/" + generation + "/passwords.cvl") +
               folder.Read(MachineBackups(folder) + "/" + generation + "/encoded.cvl");
    }
    // Joins the files in the same order as Kept, so the two results can be compared directly.
    std::string Current() const { return folder.Read("passwords.cvl") + folder.Read("encoded.cvl"); }
};

TEST_F(SiteStoreBackupTest, EachChangeKeepsExactlyTheFilesItReplaced) {
    // Run one after another on the same store, so the order matters: the update needs a site at
    // position 0, and the delete needs number 1 to be still there. An import of two sites counts
    // as one change.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"add", [&] { Add("third"); }},
        {"update", [&] { store.UpdateSite(0, "0", "n", "a", "u", "e", false, "d", "d", "p"); }},
        {"delete", [&] { ASSERT_TRUE(store.DeleteSite("1")); }},
        {"import", [&] { store.AddSites({{"a", "", "u", "", "p"}, {"b", "", "u", "", "q"}}); }},
        {"save", [&] { store.SaveSiteFiles(); }},
    };
    for (const auto& [name, change] : changes) {
        // Starting from one generation, five changes make six. The count grows by one each time
        // just as long as the total stays within kBackupGenerationsKept.
        const std::vector<std::string> before = BackupGenerations(folder);
        const std::string replaced = Current();
        change();
        const std::vector<std::string> after = BackupGenerations(folder);
        ASSERT_EQ(after.size(), before.size() + 1) << name;
        EXPECT_EQ(Kept(after.back()), replaced) << name;
        EXPECT_EQ(store.BackupProblem(), "") << name;
    }
}

TEST_F(SiteStoreBackupTest, TheEleventhChangeDropsTheOldestGeneration) {
    // The first add had no files to keep; the second made the one generation.
    ASSERT_EQ(BackupGenerations(folder).size(), 1u);
    const std::string oldest = BackupGenerations(folder).front();
    std::vector<std::string> replaced;
    // Together with the generation from SetUp this makes one more than are kept, so exactly the
    // oldest has to go.
    for (int change = 0; change < kBackupGenerationsKept; ++change) {
        replaced.push_back(Current());
        Add("more" + std::to_string(change));
    }
    const std::vector<std::string> generations = BackupGenerations(folder);
    ASSERT_EQ(generations.size(), std::size_t{kBackupGenerationsKept});
    EXPECT_NE(generations.front(), oldest);
    EXPECT_EQ(Kept(generations.back()), replaced.back());
    EXPECT_EQ(folder.Exists(MachineBackups(folder) + "/" + oldest), false);
}

TEST_F(SiteStoreBackupTest, PuttingFilesBackAfterAFailedChangeKeepsNoGeneration) {
    const std::string replaced = Current();
    const std::size_t before = BackupGenerations(folder).size();
    {
        // The passwords file is already replaced when the encoded one fails,
        // so it is written back.
        const FailingRename failing("/encoded.cvl");
        EXPECT_THROW(Add("third"), StoreError);
    }
    EXPECT_EQ(Current(), replaced);
    // No generation for the failed change, none for the rewrite.
    EXPECT_EQ(BackupGenerations(folder).size(), before);
}

TEST_F(SiteStoreBackupTest, FailedChangesLeaveTheGenerationsAsTheyWere) {
    // Fills the generations to the limit first. A generation made for a failed change would then
    // drop the oldest one, a loss that a mere count would not show.
    for (int change = 0; change < kBackupGenerationsKept; ++change) Add("more" + std::to_string(change));
    const std::vector<std::string> before = BackupGenerations(folder);
    ASSERT_EQ(before.size(), std::size_t{kBackupGenerationsKept});
    const std::string oldest = Kept(before.front());
    // Every failure holds its FailingRename inside the lambda, so the fault is gone when the
    // lambda is left by the exception. Between them they break different files: encoded, settings
    // and passwords.
    const std::vector<std::pair<std::string, std::function<void()>>> failures = {
        {"add whose encoded file cannot be renamed", [&] {
             const FailingRename failing("/encoded.cvl");
             Add("never");
         }},
        {"add whose counters cannot be written", [&] {
             const FailingRename failing("/settings.cvl");
             Add("never");
         }},
        {"update whose passwords file cannot be renamed", [&] {
             const FailingRename failing("/passwords.cvl");
             store.UpdateSite(0, "0", "n", "a", "u", "e", false, "d", "d", "p");
         }},
        {"delete whose encoded file cannot be renamed", [&] {
             const FailingRename failing("/encoded.cvl");
             store.DeleteSite("1");
         }},
    };
    // Three rounds of four failures, to show that repeated failures do not wear the generations
    // down either.
    for (int round = 0; round < 3; ++round)
        for (const auto& [name, failure] : failures) {
            EXPECT_THROW(failure(), StoreError) << name;
            EXPECT_EQ(BackupGenerations(folder), before) << name;
        }
    // Names alone could match while the files inside had been overwritten, so the content of the
    // oldest is compared as well.
    EXPECT_EQ(Kept(before.front()), oldest);
}

TEST_F(SiteStoreBackupTest, ABackupThatCannotBeKeptNeverStopsTheChange) {
    const std::string generations = folder.PathOf("backups");
    std::filesystem::remove_all(generations);
    // A plain file under the folder's name makes creating the backup folder fail, while the data
    // files beside it can still be written.
    folder.Write("backups", "a file where the folder would go");
    Add("third");
    EXPECT_EQ(store.SiteLines().size(), 3u);
    EXPECT_EQ(folder.Read("passwords.cvl"), JoinLines(store.SiteLines().Texts()));
    // The change succeeds, so BackupProblem is where the failure can be seen.
    EXPECT_THAT(store.BackupProblem(), StartsWith("Cannot create the folder \"" + generations + "/"));

    // With backups off, an add clears the earlier problem and makes no folder. The blocking file
    // is removed first, as otherwise its presence, not the setting, could be what keeps the folder
    // away.
    store.KeepBackups(false);
    std::filesystem::remove(generations);
    Add("fourth");
    EXPECT_EQ(store.BackupProblem(), "");
    EXPECT_FALSE(folder.Exists("backups"));
}

}  // namespace

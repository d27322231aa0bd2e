#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "store/backup_generations.h"
#include "store/safe_write.h"
#include "store_test_support.h"

namespace {

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// Makes every hard link fail as a file system without them does.
class LinksImpossible {
public:
    explicit LinksImpossible(BackupLinkFunction failing) : previous_(SetBackupLinkFunction(failing)) {}
    ~LinksImpossible() { SetBackupLinkFunction(previous_); }

private:
    BackupLinkFunction previous_;
};

class BackupGenerationsTest : public ::testing::Test {
protected:
    TestFolder folder;
    std::string passwords = folder.PathOf("passwords.cvl");
    std::string encoded = folder.PathOf("encoded.cvl");

    // The site files as a save leaves them: replaced whole by a rename.
    void SaveFiles(const std::string& version) {
        WriteFileSafely(passwords, "lines " + version + "\r\n");
        WriteFileSafely(encoded, "coded " + version + "\r\n");
    }
    BackupOutcome Keep() { return KeepBackupGeneration(folder.Path(), passwords, encoded); }

    std::vector<std::string> Generations() const { return BackupGenerations(folder); }
    // The two files of a generation, joined.
    std::string Contents(const std::string& generation) const {
        return folder.Read("backups/" + generation + "/passwords.cvl") +
               folder.Read("backups/" + generation + "/encoded.cvl");
    }
};

TEST_F(BackupGenerationsTest, AChangeKeepsTheReplacedPairAsLinksForTheOwnerOnly) {
    SaveFiles("1");
    const BackupOutcome outcome = Keep();
    EXPECT_EQ(outcome.problem, "");
    const std::vector<std::string> generations = Generations();
    ASSERT_EQ(generations.size(), 1u);
    EXPECT_EQ(outcome.generationFolder, folder.PathOf("backups/" + generations[0]));
    EXPECT_TRUE(generations[0].starts_with("000001_")) << generations[0];
    EXPECT_TRUE(generations[0].ends_with("_UTC")) << generations[0];
    EXPECT_EQ(Contents(generations[0]), "lines 1\r\ncoded 1\r\n");

    EXPECT_EQ(StatOf(folder.PathOf("backups")).st_mode & 07777, 0700u);
    EXPECT_EQ(StatOf(outcome.generationFolder).st_mode & 07777, 0700u);
    for (const std::string name : {"passwords.cvl", "encoded.cvl"}) {
        const struct stat kept = StatOf(outcome.generationFolder + "/" + name);
        EXPECT_EQ(kept.st_mode & 07777, 0600u) << name;
        EXPECT_EQ(kept.st_ino, StatOf(folder.PathOf(name)).st_ino) << name << " was copied, not linked";
    }

    SaveFiles("2");
    EXPECT_EQ(Contents(generations[0]), "lines 1\r\ncoded 1\r\n") << "the replaced files live on in the backup";
}

TEST_F(BackupGenerationsTest, EachChangeAddsOneGenerationAndTheEleventhDropsTheOldest) {
    for (int change = 1; change <= 11; ++change) {
        SaveFiles(std::to_string(change));
        EXPECT_EQ(Keep().problem, "");
        ASSERT_EQ(Generations().size(), static_cast<std::size_t>(std::min(change, kBackupGenerationsKept)));
    }
    // Names sort by age: the ten newest pairs, 2 to 11, in order.
    const std::vector<std::string> generations = Generations();
    for (std::size_t k = 0; k < generations.size(); ++k) {
        const std::string version = std::to_string(k + 2);
        EXPECT_EQ(Contents(generations[k]), "lines " + version + "\r\ncoded " + version + "\r\n") << generations[k];
        EXPECT_TRUE(generations[k].starts_with(k + 2 < 10 ? "00000" + version : "0000" + version)) << generations[k];
    }
}

TEST_F(BackupGenerationsTest, WhereNoLinkWillDoTheBytesAreCopied) {
    struct Case {
        std::string name;
        BackupLinkFunction link;  // null: the real one
        mode_t dataMode;
    };
    const std::vector<Case> cases = {
        {"another file system", [](const char*, const char*) { errno = EXDEV; return -1; }, 0600},
        {"no hard links", [](const char*, const char*) { errno = EPERM; return -1; }, 0600},
        {"a data file others may read", nullptr, 0644},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(folder.PathOf("backups"));
        SaveFiles(c.name);
        ASSERT_EQ(::chmod(passwords.c_str(), c.dataMode), 0);
        std::optional<LinksImpossible> noLinks;
        if (c.link) noLinks.emplace(c.link);

        const BackupOutcome outcome = Keep();
        EXPECT_EQ(outcome.problem, "") << c.name;
        EXPECT_EQ(Contents(Generations().at(0)), "lines " + c.name + "\r\ncoded " + c.name + "\r\n") << c.name;
        const struct stat kept = StatOf(outcome.generationFolder + "/passwords.cvl");
        EXPECT_NE(kept.st_ino, StatOf(passwords).st_ino) << c.name;
        EXPECT_EQ(kept.st_mode & 07777, 0600u) << c.name;
        EXPECT_EQ(StatOf(passwords).st_mode & 07777, c.dataMode) << c.name << ": the data file keeps its mode";
    }
}

TEST_F(BackupGenerationsTest, ASymbolicDataFileKeepsItsTargetsBytes) {
    TestFolder elsewhere;
    elsewhere.Write("real.cvl", "target lines\r\n");
    ASSERT_EQ(::chmod(elsewhere.PathOf("real.cvl").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(elsewhere.PathOf("real.cvl").c_str(), passwords.c_str()), 0);
    WriteFileSafely(encoded, "coded\r\n");

    const BackupOutcome outcome = Keep();
    EXPECT_EQ(outcome.problem, "");
    EXPECT_TRUE(S_ISREG(StatOf(outcome.generationFolder + "/passwords.cvl").st_mode));
    EXPECT_EQ(Contents(Generations().at(0)), "target lines\r\ncoded\r\n");
}

TEST_F(BackupGenerationsTest, NothingIsKeptBeforeBothFilesExist) {
    EXPECT_EQ(Keep().generationFolder, "");
    WriteFileSafely(passwords, "");
    const BackupOutcome outcome = Keep();
    EXPECT_EQ(outcome.generationFolder, "");
    EXPECT_EQ(outcome.problem, "");
    EXPECT_FALSE(folder.Exists("backups"));
}

TEST_F(BackupGenerationsTest, ABackupThatCannotBeKeptIsReportedAndLeavesTheFilesAlone) {
    SaveFiles("1");
    folder.Write("backups", "a file where the folder should be");
    const BackupOutcome outcome = Keep();
    EXPECT_EQ(outcome.generationFolder, "");
    EXPECT_EQ(outcome.problem, "Cannot create a backup in \"" + folder.PathOf("backups") + "\". Not a directory");
    EXPECT_EQ(folder.Read("passwords.cvl") + folder.Read("encoded.cvl"), "lines 1\r\ncoded 1\r\n");
}

TEST_F(BackupGenerationsTest, AnUnfinishedGenerationIsClearedAndTheUsersOwnFilesStay) {
    SaveFiles("1");
    std::filesystem::create_directories(folder.PathOf("backups/.new-abc123"));
    folder.Write("backups/.new-abc123/passwords.cvl", "half");
    folder.Write("backups/notes.txt", "mine");
    std::filesystem::create_directories(folder.PathOf("backups/old copies"));

    EXPECT_EQ(Keep().problem, "");
    const std::vector<std::string> names = Generations();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_TRUE(names[0].starts_with("000001_")) << names[0];
    EXPECT_EQ(names[1], "notes.txt");
    EXPECT_EQ(names[2], "old copies");
}

}  // namespace

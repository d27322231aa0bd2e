/*
 * Runs the keeping of backup generations against real files in a temporary folder. A test saves
 * the site files, keeps a generation, then reads the generation folders back and compares bytes,
 * inodes and modes. The save has to come before the keep, since a generation takes the files as
 * they stand at that moment. Further tests plant foreign files, replace the link function or kill
 * a child process halfway, to see what pruning and failures leave behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <vector>

#include "store/backup_generations.h"
#include "store/safe_write.h"
#include "store_test_support.h"

namespace {

// lstat does not follow a symbolic link, so a link kept in place of a file would show up as a
// link. The function returns a value, which rules out ASSERT here; after a failure the caller gets
// the zeroed struct.
struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// Makes every hard link fail as a file system without them does.
class LinksImpossible {
public:
    // Holds on to what the setter returns and sets it again on destruction, so the replacement
    // lasts exactly as long as this object. The link function is shared state: were it not put
    // back, later tests would run with failing links.
    explicit LinksImpossible(BackupLinkFunction failing) : previous_(SetBackupLinkFunction(failing)) {}
    ~LinksImpossible() { SetBackupLinkFunction(previous_); }

private:
    BackupLinkFunction previous_;
};

class BackupGenerationsTest : public ::testing::Test {
protected:
    // Must stay the first member: the two paths below are initialised from it, and members are
    // initialised in the order of their declaration.
    TestFolder folder;
    std::string passwords = folder.PathOf("passwords.cvl");
    std::string encoded = folder.PathOf("encoded.cvl");

    // The site files as a save leaves them: replaced whole by a rename.
    void SaveFiles(const std::string& version) {
        // The rename gives the name a new inode. Written in place instead, the new bytes would
        // also appear in every generation that holds a hard link to the file.
        WriteFileSafely(passwords, "lines " + version + "\r\n");
        WriteFileSafely(encoded, "coded " + version + "\r\n");
        WriteFileSafely(folder.PathOf("settings.cvl"), "[index]\r\nnext=" + version + "\r\n");
    }
    // Takes the files as they are now and does not save by itself, so two calls without a save
    // between them would see the same bytes.
    BackupOutcome Keep() { return KeepBackupGeneration(folder.Path(), passwords, encoded, folder.PathOf("settings.cvl")); }

    // The list may hold names that are no finished generation, which is why some tests filter it
    // by its "_UTC" ending.
    std::vector<std::string> Generations() const { return BackupGenerations(folder); }
    // The two files of a generation, joined.
    std::string Contents(const std::string& generation) const {
        return folder.Read(MachineBackups(folder) + "/" + generation + "/passwords.cvl") +
               folder.Read(MachineBackups(folder) + "/" + generation + "/encoded.cvl");
    }
};

// A hard link is a second name for the same inode, so equal inode numbers prove that nothing was
// copied. It also means that the 0600 seen in the backup is the mode of the data file itself.
TEST_F(BackupGenerationsTest, AChangeKeepsTheReplacedPairAsLinksForTheOwnerOnly) {
    SaveFiles("1");
    const BackupOutcome outcome = Keep();
    EXPECT_EQ(outcome.problem, "");
    const std::vector<std::string> generations = Generations();
    ASSERT_EQ(generations.size(), 1u);
    EXPECT_EQ(outcome.generationFolder, folder.PathOf(MachineBackups(folder) + "/" + generations[0]));
    EXPECT_TRUE(generations[0].starts_with("000001_")) << generations[0];
    EXPECT_TRUE(generations[0].ends_with("_UTC")) << generations[0];
    EXPECT_EQ(Contents(generations[0]), "lines 1\r\ncoded 1\r\n");

    // The mask 07777 drops the file type from st_mode but keeps the set-id and sticky bits, so a
    // stray one of those would fail the comparison as well.
    EXPECT_EQ(StatOf(folder.PathOf("backups")).st_mode & 07777, 0700u);
    EXPECT_EQ(StatOf(outcome.generationFolder).st_mode & 07777, 0700u);
    for (const std::string name : {"passwords.cvl", "encoded.cvl"}) {
        const struct stat kept = StatOf(outcome.generationFolder + "/" + name);
        EXPECT_EQ(kept.st_mode & 07777, 0600u) << name;
        EXPECT_EQ(kept.st_ino, StatOf(folder.PathOf(name)).st_ino) << name << " was copied, not linked";
    }

    // The second save moves the data names to new inodes, while the generation still holds the old
    // ones with the bytes of version 1. No second Keep is needed to see that.
    SaveFiles("2");
    EXPECT_EQ(Contents(generations[0]), "lines 1\r\ncoded 1\r\n") << "the replaced files live on in the backup";
}

// The count grows by one with each change until it reaches kBackupGenerationsKept. The eleventh
// change then goes in as number 11 and number 1 drops out, leaving ten.
TEST_F(BackupGenerationsTest, EachChangeAddsOneGenerationAndTheEleventhDropsTheOldest) {
    for (int change = 1; change <= 11; ++change) {
        SaveFiles(std::to_string(change));
        EXPECT_EQ(Keep().problem, "");
        ASSERT_EQ(Generations().size(), static_cast<std::size_t>(std::min(change, kBackupGenerationsKept)));
    }
    // Names sort by age: the ten newest pairs, 2 to 11, in order.
    const std::vector<std::string> generations = Generations();
    // Index 0 holds version 2, hence k + 2. The number in the name is padded to six digits: k = 7
    // gives version 9 and "000009", k = 8 gives version 10 and "000010". Numbers go on rising
    // after a pruning and are not handed out again.
    for (std::size_t k = 0; k < generations.size(); ++k) {
        const std::string version = std::to_string(k + 2);
        EXPECT_EQ(Contents(generations[k]), "lines " + version + "\r\ncoded " + version + "\r\n") << generations[k];
        EXPECT_TRUE(generations[k].starts_with(k + 2 < 10 ? "00000" + version : "0000" + version)) << generations[k];
    }
}

TEST_F(BackupGenerationsTest, EveryDataFileIsLinkedWithItsOwnModeAndCopiedOnlyWhereNoLinkWillDo) {
    struct Case {
        std::string name;
        BackupLinkFunction link;  // null: the real one
        mode_t dataMode;
        bool linked;
    };
    // A lambda without captures converts to the plain function pointer the setter takes. Each
    // failing one sets errno and returns -1 as link(2) does: EXDEV across file systems, EPERM
    // where hard links are not supported. Both must lead to a copy and not to a reported problem.
    const std::vector<Case> cases = {
        {"a data file others may read", nullptr, 0644, true},
        {"a data file for the owner only", nullptr, 0600, true},
        {"another file system", [](const char*, const char*) { errno = EXDEV; return -1; }, 0644, false},
        {"no hard links", [](const char*, const char*) { errno = EPERM; return -1; }, 0600, false},
    };
    for (const Case& c : cases) {
        // Starts every case without generations, so that at(0) below is the one this case made.
        std::filesystem::remove_all(folder.PathOf("backups"));
        SaveFiles(c.name);
        // Has to follow the save, because the save puts a new file under the name and a mode set
        // earlier would go with the old one. Only the passwords file is changed.
        ASSERT_EQ(::chmod(passwords.c_str(), c.dataMode), 0);
        // Lives for one turn of the loop, so the earlier link function is back before the next
        // case. With a null link it stays empty and the real function is used.
        std::optional<LinksImpossible> noLinks;
        if (c.link) noLinks.emplace(c.link);

        const BackupOutcome outcome = Keep();
        EXPECT_EQ(outcome.problem, "") << c.name;
        EXPECT_EQ(Contents(Generations().at(0)), "lines " + c.name + "\r\ncoded " + c.name + "\r\n") << c.name;
        const struct stat kept = StatOf(outcome.generationFolder + "/passwords.cvl");
        // Inode numbers are compared in both directions: equal where a link is expected, different
        // where a copy is. A copy that kept the right bytes would otherwise pass for a link.
        EXPECT_EQ(kept.st_ino == StatOf(passwords).st_ino, c.linked) << c.name;
        // A link is the file itself; a copy is for the owner only.
        EXPECT_EQ(kept.st_mode & 07777, c.linked ? c.dataMode : 0600u) << c.name;
        // Since a link shares its mode with the data file, tightening the backup to 0600 would
        // also shut out the others who may read the 0644 file.
        EXPECT_EQ(StatOf(passwords).st_mode & 07777, c.dataMode) << c.name << ": the data file keeps its mode";
    }
}

// The kept file must be a regular one with the target's bytes. If only the symbolic link were
// kept, the backup would change whenever its target did.
TEST_F(BackupGenerationsTest, ASymbolicDataFileKeepsItsTargetsBytes) {
    TestFolder elsewhere;
    elsewhere.Write("real.cvl", "target lines\r\n");
    ASSERT_EQ(::chmod(elsewhere.PathOf("real.cvl").c_str(), 0600), 0);
    // SaveFiles is not used here: symlink fails when the name is already taken, and a later save
    // of the passwords file by rename would replace the link. Only the encoded file is written the
    // usual way.
    ASSERT_EQ(::symlink(elsewhere.PathOf("real.cvl").c_str(), passwords.c_str()), 0);
    WriteFileSafely(encoded, "coded\r\n");

    const BackupOutcome outcome = Keep();
    EXPECT_EQ(outcome.problem, "");
    EXPECT_TRUE(S_ISREG(StatOf(outcome.generationFolder + "/passwords.cvl").st_mode));
    EXPECT_EQ(Contents(Generations().at(0)), "target lines\r\ncoded\r\n");
}

// Keeps once with no file and once with only an empty passwords file. Neither counts as a problem,
// and not even the backups folder may be made while there is no pair to keep.
TEST_F(BackupGenerationsTest, NothingIsKeptBeforeBothFilesExist) {
    EXPECT_EQ(Keep().generationFolder, "");
    WriteFileSafely(passwords, "");
    const BackupOutcome outcome = Keep();
    EXPECT_EQ(outcome.generationFolder, "");
    EXPECT_EQ(outcome.problem, "");
    EXPECT_FALSE(folder.Exists("backups"));
}

// A plain file in the place of the backups folder makes the creation fail with "Not a directory".
// The failure comes back in the outcome together with an empty generation folder, and the site
// files must read as before.
TEST_F(BackupGenerationsTest, ABackupThatCannotBeKeptIsReportedAndLeavesTheFilesAlone) {
    SaveFiles("1");
    folder.Write("backups", "a file where the folder should be");
    const BackupOutcome outcome = Keep();
    EXPECT_EQ(outcome.generationFolder, "");
    EXPECT_EQ(outcome.problem, "Cannot create the folder \"" + folder.PathOf(MachineBackups(folder)) + "\". Not a directory");
    EXPECT_EQ(folder.Read("passwords.cvl") + folder.Read("encoded.cvl"), "lines 1\r\ncoded 1\r\n");
}

// Leftovers named ".new-" and ".gone-" stand for a generation half made and one half removed;
// pruning clears both. Whatever holds something of the user's stays whole, even when its name
// sorts before all real generations and it would be the first to drop out.
TEST_F(BackupGenerationsTest, PruningTakesOnlyWhatTheProgramMadeAndLeavesTheUsersFilesAndFolders) {
    const std::string mine = MachineBackups(folder);
    std::filesystem::create_directories(folder.PathOf(mine + "/.new-abc123"));
    folder.Write(mine + "/.new-abc123/passwords.cvl", "half made");
    std::filesystem::create_directories(folder.PathOf(mine + "/.gone-000007_2020-01-01_00.00.00_UTC"));
    folder.Write(mine + "/.gone-000007_2020-01-01_00.00.00_UTC/encoded.cvl", "half removed");
    // A folder of the user's that looks like a generation by its digits, and
    // one that is named like a generation but holds the user's notes too.
    std::filesystem::create_directories(folder.PathOf(mine + "/000000_my notes"));
    folder.Write(mine + "/000000_my notes/list.txt", "mine");
    folder.Write(mine + "/notes.txt", "mine too");
    const std::string touched = mine + "/000001_2020-01-01_00.00.00_UTC";
    std::filesystem::create_directories(folder.PathOf(touched));
    folder.Write(touched + "/passwords.cvl", "old");
    folder.Write(touched + "/encoded.cvl", "old");
    folder.Write(touched + "/why.txt", "the user's own note");

    // Three changes more than are kept, so pruning runs several times and has repeated chances to
    // take one of the user's folders.
    for (int change = 1; change <= kBackupGenerationsKept + 3; ++change) {
        SaveFiles(std::to_string(change));
        EXPECT_EQ(Keep().problem, "") << change;
    }
    std::vector<std::string> generations;
    // The planted folder also ends in "_UTC" and so has to be left out by its full name;
    // "000000_my notes" already fails the ending. What remains was made by the loop above.
    for (const std::string& name : Generations())
        if (name.ends_with("_UTC") && name != "000001_2020-01-01_00.00.00_UTC") generations.push_back(name);
    EXPECT_EQ(generations.size(), std::size_t{kBackupGenerationsKept});
    EXPECT_EQ(folder.Read(mine + "/000000_my notes/list.txt"), "mine");
    EXPECT_EQ(folder.Read(mine + "/notes.txt"), "mine too");
    EXPECT_EQ(folder.Read(touched + "/why.txt"), "the user's own note");
    // The folder with the note must keep its old pair too: it is spared as a whole and not just
    // emptied down to the foreign file.
    EXPECT_EQ(folder.Read(touched + "/passwords.cvl"), "old");
    EXPECT_FALSE(folder.Exists(mine + "/.new-abc123"));
    EXPECT_FALSE(folder.Exists(mine + "/.gone-000007_2020-01-01_00.00.00_UTC"));
}

TEST_F(BackupGenerationsTest, EachMachineAddsToAndPrunesOnlyItsOwnFolder) {
    // Another machine's generations, brought by the sync tool.
    const std::string other = "backups/otherhost-0badcafe";
    // Twelve generations are more than the ten kept, so pruning that counted or cleaned this
    // folder would bring the number below twelve.
    for (int k = 1; k <= 12; ++k) {
        const std::string generation = other + "/" + std::string(k < 10 ? "00000" : "0000") + std::to_string(k) +
                                       "_2020-01-01_00.00.00_UTC";
        std::filesystem::create_directories(folder.PathOf(generation));
        folder.Write(generation + "/passwords.cvl", "theirs");
        folder.Write(generation + "/encoded.cvl", "theirs");
    }
    for (int change = 1; change <= kBackupGenerationsKept + 2; ++change) {
        SaveFiles(std::to_string(change));
        EXPECT_EQ(Keep().problem, "");
    }
    EXPECT_EQ(Generations().size(), std::size_t{kBackupGenerationsKept});
    // A default-constructed directory_iterator is the end, so the distance is the number of
    // entries in the other machine's folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.PathOf(other)),
                            std::filesystem::directory_iterator()),
              12);
    // The zeroed buffer and the size less one leave a terminating null even when gethostname cuts
    // a long name short.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_TRUE(MachineBackupName(folder.Path()).starts_with(std::string(host) + "-")) << MachineBackupName(folder.Path());
    TestFolder secondProgramFolder;
    // The host part is the same for both folders, so the difference must come from the part after
    // it. Without it two installations on one machine would prune each other's generations.
    EXPECT_NE(MachineBackupName(folder.Path()), MachineBackupName(secondProgramFolder.Path()))
        << "two program folders on one host keep apart";
}

TEST_F(BackupGenerationsTest, AKillWhilePruningNeverLeavesHalfAGenerationUnderItsName) {
    const std::string mine = MachineBackups(folder);
    // The oldest generation carries many files (conflicting copies moved in by
    // a merge), so that its removal takes a while.
    auto prepare = [&] {
        // Builds the same state for each round: a full set of generations, 1500 extra files in the
        // oldest, and a last save that is not kept yet. The next Keep is therefore one too many
        // and has to remove the oldest.
        std::filesystem::remove_all(folder.PathOf("backups"));
        for (int change = 1; change <= kBackupGenerationsKept; ++change) {
            SaveFiles(std::to_string(change));
            Keep();
        }
        const std::string oldest = mine + "/" + Generations().front();
        for (int k = 0; k < 1500; ++k) folder.Write(oldest + "/passwords.sync-conflict-" + std::to_string(k) + "-A.cvl", "x");
        SaveFiles("new");
    };
    // How long a keep that prunes takes here, so that the kills fall across it.
    prepare();
    // The measured time is spread over the rounds: round 0 kills after 1/9 of it, round 7 after
    // 8/9. If the child is faster and has already ended, the round simply checks a finished keep.
    const auto start = std::chrono::steady_clock::now();
    Keep();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        prepare();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child only keeps and then leaves through _exit, which runs no exit handlers and
        // flushes no output buffers inherited from the parent, so the test program does not end
        // twice.
        if (child == 0) {
            Keep();
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(took.count() * (round + 1) / (kRounds + 1)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Looks at the folders only after waitpid, when the killed child can no longer change
        // them. Names that begin with a dot are work in progress and may be incomplete.
        for (const std::string& name : Generations()) {
            if (!name.ends_with("_UTC") || name.starts_with(".")) continue;
            const std::string generation = mine + "/" + name;
            const auto files = std::distance(std::filesystem::directory_iterator(folder.PathOf(generation)),
                                             std::filesystem::directory_iterator());
            // A whole generation has the passwords, encoded and settings files, 3 in all; the
            // oldest has 1500 more, 1503. Any number between would mean that its removal began
            // under its proper name.
            EXPECT_TRUE(files == 3 || files == 1503) << name << " holds " << files << " files (round " << round << ")";
        }
    }
}

}  // namespace

// corvalen-cli on sites locked with a master password: given by a script on
// a file descriptor or standard input, refused when wrong with the files
// untouched, and set, changed and removed by passwd.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli_process.h"
#include "store/Coders.h"
#include "store/sitestore.h"
#include "store/vault_file.h"
#include "test_folder.h"

namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// The two passwords differ in their last digit alone, so a near miss must be refused too.
// APutBackVaultCostsNoBackupGeneration also uses kWrong as the newer, valid password.
const std::string kMaster = "juniper axle 1987";
const std::string kWrong = "juniper axle 1988";

// Comparing two of these maps shows a file added, removed or changed in content. Timestamps and
// empty directories don't count.
std::map<std::string, std::string> FolderBytes(const TestFolder& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
        if (entry.is_regular_file()) {
            // Keys are relative to the folder, which is the form folder.Read takes and what lets a
            // test look for the "backups/" prefix.
            const std::string inside = fs::relative(entry.path(), folder.Path()).string();
            files[inside] = folder.Read(inside);
        }
    return files;
}

// Two sites, locked with kMaster.
class CliVaultTest : public ::testing::Test {
protected:
    TestFolder folder;
    // Holds imports, exports and password files, so that they never show up in
    // FolderBytes(folder).
    TestFolder elsewhere;

    // The store is local, so it is gone before a test starts the program on the same folder. News
    // becomes site 0 and Forum site 1.
    void SetUp() override {
        SiteStore store(folder.Path());
        store.LoadRegs();
        store.AddSite({"News", "http://news.example", "joe", "joe@example.org", "n3ws", true});
        store.AddSite({"Forum", "https://forum.example", "mary", "", "f0rum", false});
        store.TurnOnVault(kMaster, kMinimumVaultKdf);
    }
    CliRun Run(Words arguments, const std::string& input = "") const {
        // The folder option goes in front of the command word; the arguments are taken by value
        // because they are changed here.
        arguments.insert(arguments.begin(), {"--folder", folder.Path()});
        return RunCli(arguments, input);
    }
    // The sites as the store opens them with this master password.
    std::vector<std::string> Sites(const std::string& master = kMaster) const {
        SiteStore store(folder.Path());
        store.LoadRegs();
        // After passwd --off there is no vault and the master password goes unused, so the same
        // helper reads the sites in both states.
        if (store.HasVault()) store.Unlock(master);
        std::vector<std::string> sites = store.SiteLines().Texts();
        // Passwords follow all the site lines in one vector: two sites give four entries, with
        // "f0rum" at index 3. So back() is the password of the last site.
        for (const std::string_view coded : store.CodedPasswords()) sites.push_back(DecodePassword(coded));
        return sites;
    }
};

TEST_F(CliVaultTest, EveryCommandWorksWithTheMasterPasswordFromStandardInput) {
    elsewhere.Write("in.csv", "name,url,username,password\nShop,https://shop.example,bob,sh0p\n");
    struct Case {
        Words arguments;
        // The first line is the master password. For add, the next line is the new site's
        // password, here "b4nk".
        std::string input;
        std::string out;
    };
    // The cases share one folder and build on each other, so their order matters: two sites, plus
    // Bank, minus News, plus the imported Shop leaves the 3 that export reports.
    const Case cases[] = {
        {{"list", "--master-password-stdin"}, kMaster + "\n",
         "0\tNews\thttp://news.example\tjoe\n1\tForum\thttps://forum.example\tmary\n"},
        {{"search", "--master-password-stdin", "mary"}, kMaster + "\n", "1\tForum\thttps://forum.example\tmary\n"},
        {{"add", "--master-password-stdin", "--name", "Bank", "--user", "ann"}, kMaster + "\nb4nk\n",
         "Added site 2.\n"},
        {{"delete", "--master-password-stdin", "0"}, kMaster + "\n", "Deleted site 0.\n"},
        {{"import", "--master-password-stdin", elsewhere.PathOf("in.csv")}, kMaster + "\n",
         "Imported 1 site from a Chromium export.\n"},
        {{"export", "--master-password-stdin", elsewhere.PathOf("out.csv")}, kMaster + "\n",
         "Exported 3 sites to " + elsewhere.PathOf("out.csv") + ".\n"},
        {{"merge", "--master-password-stdin"}, kMaster + "\n", "No conflicting copies to merge.\n"},
    };
    for (const Case& test : cases) {
        const CliRun run = Run(test.arguments, test.input);
        EXPECT_EQ(run.status, 0) << testing::PrintToString(test.arguments) << run.err;
        EXPECT_EQ(run.out, test.out) << testing::PrintToString(test.arguments);
    }
    // Bank still answers to number 2 although site 0 is gone: deleting a site doesn't renumber the
    // later ones.
    const CliRun shown = Run({"show", "--master-password-stdin", "--password", "2"}, kMaster + "\n");
    EXPECT_NE(shown.out.find("Name: Bank\n"), std::string::npos) << shown.out << shown.err;
    EXPECT_NE(shown.out.find("Password: b4nk\n"), std::string::npos) << shown.out;
    EXPECT_NE(elsewhere.Read("out.csv").find("sh0p"), std::string::npos);
    const std::vector<std::string> sites = Sites();
    // Three site lines and then three passwords, so the passwords start at index 3.
    ASSERT_EQ(sites.size(), 6u);
    EXPECT_EQ(sites[3], "f0rum");
    EXPECT_EQ(sites[4], "b4nk");
    EXPECT_EQ(sites[5], "sh0p");
    EXPECT_FALSE(folder.Exists("passwords.cvl"));
}

TEST_F(CliVaultTest, MergeTellsOfTheConflictingCopyItsUnlockMerged) {
    // A sync tool's copy from the other machine, which still has a site
    // deleted here since (a vault keeps no record of deletions, so it comes back).
    {
        SiteStore store(folder.Path());
        store.LoadRegs();
        store.Unlock(kMaster);
        store.AddSite({"Elsewhere", "https://elsewhere.example", "eve", "", "e1sewhere", false});
        // The copy has to be taken between the add and the delete: it then holds three sites while
        // the folder's own vault ends up with two.
        folder.Write("sites.sync-conflict-20261218-101010-ABCDEFG.cvault", folder.Read(kVaultFileName));
        store.DeleteSite("2");
    }
    const CliRun run = Run({"merge", "--master-password-stdin"}, kMaster + "\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Corvalen merged 1 conflicting copy"), std::string::npos) << run.out;
    EXPECT_FALSE(folder.Exists("sites.sync-conflict-20261218-101010-ABCDEFG.cvault"));
    // The last password is that of the site deleted here, which shows that the copy's site was
    // taken in before the copy was removed.
    EXPECT_EQ(Sites().back(), "e1sewhere");
}

TEST_F(CliVaultTest, TheMasterPasswordComesFromAFileDescriptor) {
    elsewhere.Write("master", kMaster + "\n");
    const int fd = ::open(elsewhere.PathOf("master").c_str(), O_RDONLY);  // inherited by the program
    ASSERT_GE(fd, 0);
    // With the master password on its own descriptor, standard input starts directly with the
    // site's password. The child finds the file under the same descriptor number.
    const CliRun run = Run({"add", "--master-password-fd", std::to_string(fd), "--name", "Fd", "--user", "u"},
                           "site password\n");
    ::close(fd);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Sites().back(), "site password");
}

TEST_F(CliVaultTest, AWrongOrMissingMasterPasswordFailsAndLeavesTheFilesAlone) {
    const auto before = FolderBytes(folder);
    const std::string wrong = "corvalen-cli: " + std::string(kWrongMasterPassword) + "\n";
    const std::string none = "corvalen-cli: The sites are locked with a master password. Type it at a terminal, or "
                             "give it with --master-password-fd N or --master-password-stdin.\n";
    const std::pair<Words, std::string> cases[] = {
        {{"list", "--master-password-stdin"}, wrong},
        {{"add", "--master-password-stdin", "--name", "X", "--user", "x"}, wrong},
        {{"delete", "--master-password-stdin", "0"}, wrong},
        {{"export", "--master-password-stdin", elsewhere.PathOf("out.csv")}, wrong},
        {{"passwd", "--master-password-stdin", "--kdf-seconds", "0"}, wrong},
        {{"passwd", "--master-password-stdin", "--off"}, wrong},
        {{"list"}, none},
        {{"delete", "0"}, none},
    };
    for (const auto& [arguments, message] : cases) {
        // Every case gets the same input. The lines after the wrong password would serve passwd as
        // a new one if it went on, and the cases without the option must report a missing password
        // even though a line is waiting.
        const CliRun run = Run(arguments, kWrong + "\nnew one\nnew one\n");
        EXPECT_EQ(run.status, 1) << testing::PrintToString(arguments);
        EXPECT_EQ(run.err, message) << testing::PrintToString(arguments);
        EXPECT_EQ(run.out, "");
    }
    // One comparison after the loop is enough, since a write by any of the cases would still show.
    EXPECT_EQ(FolderBytes(folder), before);
    EXPECT_FALSE(elsewhere.Exists("out.csv"));
}

// A vault put back from before a change of the master password: a command
// refused for want of the password, or given the newer one, writes nothing
// and every backup generation stays; given the old one, it opens and says
// the vault seems put back.
TEST_F(CliVaultTest, APutBackVaultCostsNoBackupGeneration) {
    const std::string older = folder.Read(kVaultFileName);
    // Writing the old bytes back would give the file a fresh time, so its time is kept as well and
    // set again after the write.
    const auto olderTime = fs::last_write_time(folder.PathOf(kVaultFileName));
    {
        SiteStore store(folder.Path());
        store.LoadRegs();
        store.Unlock(kMaster);
        // From here on kWrong opens the vault; the add and delete that follow are further changes
        // made under it.
        store.ChangeMasterPassword(kMaster, kWrong, kMinimumVaultKdf);
        store.AddSite({"Later", "https://later.example", "lou", "", "l8r", false});
        store.DeleteSite("0");
    }
    folder.Write(kVaultFileName, older);
    fs::last_write_time(folder.PathOf(kVaultFileName), olderTime);
    const auto before = FolderBytes(folder);
    // Without a backup of the vault in the snapshot, the comparisons below would say nothing about
    // backup generations.
    ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](const auto& file) {
        return file.first.starts_with("backups/") && file.first.ends_with(kVaultFileName);
    }));
    // The first two cases give no password; the other two give the newer one, which the older
    // vault doesn't accept.
    const std::pair<Words, std::string> refused[] = {
        {{"list"}, ""},
        {{"delete", "0"}, ""},
        {{"list", "--master-password-stdin"}, kWrong + "\n"},
        {{"passwd", "--master-password-stdin", "--off"}, kWrong + "\n"},
    };
    for (const auto& [arguments, input] : refused) {
        EXPECT_EQ(Run(arguments, input).status, 1) << testing::PrintToString(arguments);
        // Compared after every command, so that a failure names the one that wrote.
        EXPECT_EQ(FolderBytes(folder), before) << testing::PrintToString(arguments);
    }
    const CliRun opened = Run({"list", "--master-password-stdin"}, kMaster + "\n");
    EXPECT_EQ(opened.status, 0);
    EXPECT_NE(opened.err.find("warning: "), std::string::npos) << opened.err;
    EXPECT_NE(opened.err.find("put back"), std::string::npos) << opened.err;
    // Even the successful open leaves the folder as it was: the warning comes without a write.
    EXPECT_EQ(FolderBytes(folder), before);
}

TEST_F(CliVaultTest, PasswdTurnsItOffOnAndChangesIt) {
    // Holds lines and decoded passwords, so the comparisons after each passwd step cover both.
    const std::vector<std::string> sites = Sites();
    const CliRun off = Run({"passwd", "--off", "--master-password-stdin"}, kMaster + "\n");
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_FALSE(folder.Exists(kVaultFileName));
    EXPECT_TRUE(folder.Exists("passwords.cvl"));
    EXPECT_EQ(Sites(), sites);
    // With the master password already off, turning it off again is an error.
    EXPECT_EQ(Run({"passwd", "--off"}).status, 1);

    // With no vault to unlock, the single input line is the new master password, and it needn't be
    // repeated.
    const CliRun on = Run({"passwd", "--master-password-stdin", "--kdf-seconds", "0"}, "first pass phrase\n");
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_NE(on.err.find("Strength: "), std::string::npos) << on.err;
    EXPECT_FALSE(folder.Exists("passwords.cvl"));
    EXPECT_FALSE(folder.Exists("encoded.cvl"));
    EXPECT_EQ(Sites("first pass phrase"), sites);

    // When a vault exists, passwd reads the current password from the first line and the new one
    // from the second, both through the same descriptor.
    elsewhere.Write("passwords", "first pass phrase\nsecond pass phrase\n");
    const int fd = ::open(elsewhere.PathOf("passwords").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const CliRun changed = Run({"passwd", "--master-password-fd", std::to_string(fd), "--kdf-seconds", "0"});
    ::close(fd);
    EXPECT_EQ(changed.status, 0) << changed.err;
    EXPECT_EQ(Sites("second pass phrase"), sites);
    // Opening with the new password isn't proof enough; the former one must also have stopped
    // working.
    EXPECT_EQ(Run({"list", "--master-password-stdin"}, "first pass phrase\n").status, 1);
}

}  // namespace

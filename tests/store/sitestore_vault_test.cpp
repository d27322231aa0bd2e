// The site store with a master password: sites kept only in the encrypted
// vault, locked until the password is given, and the switches on, change and
// off leaving no readable copy behind and losing no site.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sodium.h>
#include <string>
#include <vector>

#include "store/ini_file.h"
#include "store/secret_memory.h"
#include "store/vault_file.h"
#include "store_test_support.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::IsEmpty;

const std::string kMaster = "cobalt heron under seven bridges";
const std::string kOtherMaster = "tin drum, paper moon";

// Every file under the folder, by its path inside it, with its bytes.
std::map<std::string, std::string> FolderBytes(const TestFolder& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path())) {
        // Directories are passed over, so comparing two of these maps shows changed, added and
        // removed files but not a new empty directory.
        if (!entry.is_regular_file()) continue;
        // The path is made relative because folder.Read takes names inside the folder, and so that
        // maps can be searched by prefixes such as "backups/".
        const std::string inside = fs::relative(entry.path(), folder.Path()).string();
        files[inside] = folder.Read(inside);
    }
    return files;
}

// Site lines and passwords of `count` sites, each field told apart by its number.
struct Sites {
    // The two lists run in parallel: passwords[k] belongs to lines[k]. The passwords are plain
    // text here and still have to be coded before they match the encoded file.
    std::vector<std::string> lines, passwords;
};
Sites NumberedSites(int count) {
    Sites sites;
    for (int k = 0; k < count; ++k) {
        const std::string n = std::to_string(k);
        sites.lines.push_back(n + "|Site " + n + "|https://site" + n + ".example|user" + n + "|mail" + n +
                              "@example.org|0|01.02.2020|03.04.2021");
        sites.passwords.push_back("secret-" + n + "-x");
    }
    return sites;
}

// StartWith has to come before TurnOn, since the vault is made from the sites the store has
// loaded. Tests then open further stores on the same folder to see what really reached the disk.
class VaultStoreTest : public SiteStoreTest {
protected:
    // A plain folder with these sites, read by the store.
    void StartWith(const Sites& sites) {
        StoreFiles(sites.lines, sites.passwords);
        store.LoadRegs();
    }
    void TurnOn(const std::string& master = kMaster) { store.TurnOnVault(master, kMinimumVaultKdf); }
};

TEST_F(VaultStoreTest, ASiteListComesBackWholeAfterLockingAndUnlocking) {
    // No site, one site and a very long list: the empty list has to give a vault that opens too,
    // and the long one has to come back without a line lost or moved.
    for (const int count : {0, 1, 100000}) {
        SCOPED_TRACE(count);
        TestFolder here;
        const Sites sites = NumberedSites(count);
        std::vector<std::string> coded;
        for (const std::string& password : sites.passwords) coded.push_back(CodedPassword(password));
        here.Write("passwords.cvl", JoinLines(sites.lines));
        here.Write("encoded.cvl", JoinLines(coded));
        {
            SiteStore first(here.Path());
            first.LoadRegs();
            first.TurnOnVault(kMaster, kMinimumVaultKdf);
            EXPECT_TRUE(first.HasVault());
            EXPECT_FALSE(first.Locked());
            first.Lock();
            EXPECT_TRUE(first.Locked());
            EXPECT_EQ(first.SiteLines().size(), 0u);
            first.Unlock(kMaster);
            // Compared inside EXPECT_TRUE, so a mismatch reports a plain false instead of printing
            // elements of lists with up to 100000 lines.
            EXPECT_TRUE(first.SiteLines() == sites.lines);
        }
        // Locking and unlocking the first store could be served from what it remembers. A second
        // store has just the folder, so it proves that the vault file alone carries the lines and
        // the passwords.
        SiteStore again(here.Path());
        again.LoadRegs();
        EXPECT_TRUE(again.Locked());
        EXPECT_EQ(again.SiteLines().size(), 0u);
        EXPECT_EQ(again.CodedPasswords().size(), 0u);
        again.Unlock(kMaster);
        EXPECT_TRUE(again.SiteLines() == sites.lines);
        EXPECT_TRUE(again.CodedPasswords() == coded);
        EXPECT_FALSE(here.Exists("passwords.cvl"));
        EXPECT_FALSE(here.Exists("encoded.cvl"));
    }
}

TEST_F(VaultStoreTest, AWrongPasswordOrADamagedVaultOpensNothingAndWritesNothing) {
    StartWith(NumberedSites(3));
    TurnOn();
    const auto damage = [this](int fromEnd) {
        std::string bytes = folder.Read(kVaultFileName);
        // Flips one bit of the byte that lies fromEnd places before the end; 5 means the fifth
        // byte from the end. A second call with the same value would flip it back.
        bytes[bytes.size() - std::size_t(fromEnd)] ^= 0x20;
        folder.Write(kVaultFileName, bytes);
    };
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string password;
        VaultError::Kind kind;
    };
    // The damaging case has to stay last: the cases share one vault and nothing repairs it
    // afterwards. An empty password is treated as a wrong one, with no error of its own.
    const Case cases[] = {
        {"wrong password", [] {}, kOtherMaster, VaultError::Kind::WrongPassword},
        {"empty password", [] {}, "", VaultError::Kind::WrongPassword},
        {"body byte flipped", [&] { damage(5); }, kMaster, VaultError::Kind::Damaged},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        test.prepare();
        // Taken after prepare, so the damage belongs to the expected state and a later difference
        // can come only from loading or unlocking.
        const auto before = FolderBytes(folder);
        SiteStore other(folder.Path());
        other.LoadRegs();
        try {
            other.Unlock(test.password);
            // Reached when Unlock returns normally. The explicit try is used instead of
            // EXPECT_THROW because the kind and the text of the error are checked as well.
            ADD_FAILURE() << "opened";
        } catch (const VaultError& error) {
            EXPECT_EQ(error.kind(), test.kind);
            if (test.kind == VaultError::Kind::WrongPassword) {
                EXPECT_STREQ(error.what(), kWrongMasterPassword);
            }
        }
        EXPECT_TRUE(other.Locked());
        EXPECT_EQ(other.SiteLines().size(), 0u);
        EXPECT_EQ(other.CodedPasswords().size(), 0u);
        EXPECT_EQ(FolderBytes(folder), before);
    }
}

TEST_F(VaultStoreTest, ALockedStoreRefusesEverySiteOperationAndKeepsItsFiles) {
    StartWith(NumberedSites(2));
    TurnOn();
    store.Lock();
    const auto before = FolderBytes(folder);
    // Search is among them although it writes nothing: a locked store shows no lines, so an
    // ordinary search could look like one without hits. The error keeps "locked" apart from "not
    // found".
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"add", [&] { Add("new"); }},
        {"add several", [&] { store.AddSites({SiteEntry{"a", "b", "c", "d", "e", false}}); }},
        {"update", [&] { store.UpdateSite(0, "0", "n", "a", "u", "e", false, "x", "y", "p"); }},
        {"delete", [&] { store.DeleteSite("0"); }},
        {"save", [&] { store.SaveSiteFiles(); }},
        {"search", [&] { store.SearchSites("Site", true, true, true, true); }},
        {"merge", [&] { store.MergeConflictCopies(); }},
    };
    for (const auto& [what, operation] : operations) {
        SCOPED_TRACE(what);
        EXPECT_THROW(operation(), VaultLockedError);
    }
    EXPECT_EQ(FolderBytes(folder), before);
    // Site 0 can still be deleted after unlocking, which shows that the refused operations left
    // the store usable and the site in place.
    store.Unlock(kMaster);
    EXPECT_TRUE(store.DeleteSite("0"));
}

// Everything a site has, in the forms the files could show it.
std::vector<std::string> Traces(const std::vector<SiteEntry>& sites) {
    std::vector<std::string> traces;
    for (const SiteEntry& site : sites) {
        for (const std::string& text : {site.siteName, site.siteAddress, site.userName, site.email, site.password})
            traces.push_back(text);
        // The encoded file holds passwords in this form, so a search for the plain text alone
        // would miss a copy of it.
        traces.push_back(CodedPassword(site.password));
    }
    return traces;
}

TEST_F(VaultStoreTest, AfterTurningItOnNoFileInTheFolderHoldsAnythingOfASite) {
    const std::vector<SiteEntry> sites = {
        {"Quillfeather Bank", "https://quillfeather.example", "ottoline", "otto@quill.example", "Zq9!marrow", false},
        {"Hexagon Mail", "hexagon.example/mail", "h.vandermeer", "hv@hexagon.example", "lamp-post-44", true},
        {"Gone Soon", "https://gone.example", "gonzo", "gonzo@gone.example", "bye-bye-77", false},
        {"Edited Later", "https://edit.example", "edwina", "edwina@edit.example", "first-pass", false},
    };
    store.LoadRegs();
    // The default user and email are personal values as well. They are saved in plain settings
    // first, so that turning the vault on has something to move.
    store.SaveSettings([] {
        ProgramSettings values;
        values.DefaultUser = "defaulting-dora";
        values.DefaultEmail = "dora@default.example";
        return values;
    }());
    for (const SiteEntry& site : sites) store.AddSite(site);
    // The adds gave numbers 0 to 3, so this removes "Gone Soon" and the next call gives "Edited
    // Later" a new password. Their former values now survive in the backups, where the search
    // below has to find nothing of them.
    store.DeleteSite("2");
    ReplaceSiteEntry(store, "3", today,
                     {"Edited Later", "https://edit.example", "edwina", "edwina@edit.example", "second-pass", false});
    // A copy a sync tool left, with the sites in the clear.
    folder.Write("passwords.sync-conflict-20261216-101010-ABCDEFG.cvl", folder.Read("passwords.cvl"));
    // Makes sure that plain generations exist before the vault is turned on; without them the
    // search through the backups would prove nothing.
    ASSERT_THAT(BackupGenerations(folder), testing::SizeIs(testing::Ge(3u)));

    TurnOn();
    // Changes on the vault keep encrypted generations.
    const SiteEntry later{"Later Site", "https://later.example", "laterus", "late@later.example", "late-pw-9", false};
    store.AddSite(later);
    store.DeleteSite("0");

    std::vector<SiteEntry> all = sites;
    all.push_back(later);
    // Carries the default user and email into the traces. Its empty name and address give empty
    // texts, which the search has to leave out.
    all.push_back({"", "", "defaulting-dora", "dora@default.example", "first-pass", false});
    std::vector<std::string> traces = Traces(all);
    traces.push_back(CodedPassword("second-pass"));
    const auto files = FolderBytes(folder);
    bool vaultGeneration = false;
    for (const auto& [path, bytes] : files) {
        // Set once a generation holding the vault is seen, so that the changes after TurnOn are
        // known to be backed up, and not merely free of readable text because no backup was made.
        vaultGeneration = vaultGeneration || (path.starts_with("backups/") && path.ends_with(kVaultFileName));
        // An empty text is found at position 0 of any string, so the empty traces are skipped;
        // otherwise each file would count as a hit.
        for (const std::string& trace : traces)
            if (!trace.empty()) {
                EXPECT_EQ(bytes.find(trace), std::string::npos) << path << " holds " << trace;
            }
    }
    EXPECT_TRUE(vaultGeneration);
    const IniFile settings(folder.PathOf("settings.cvl"));
    // Checked by their keys, since these sections could tell of single sites without containing
    // one of the searched texts.
    for (const char* section : {"pair", "deleted", "edited"}) EXPECT_THAT(settings.SectionKeys(section), IsEmpty());

    SiteStore again(folder.Path());
    again.LoadRegs();
    again.Unlock(kMaster);
    EXPECT_EQ(again.Settings().DefaultUser, "defaulting-dora");
    EXPECT_EQ(again.Settings().DefaultEmail, "dora@default.example");
    again.Lock();
    // The default values go away with the lock just as the sites do, so a locked store does not
    // show them.
    EXPECT_EQ(again.Settings().DefaultUser, "");
}

TEST_F(VaultStoreTest, TurningItOnRemovesEveryPlainGenerationAndKeepsTheUsersFilesInBackups) {
    StartWith(NumberedSites(2));
    Add("one");
    Add("two");
    // Three kinds of folder follow: a generation of another machine, a generation of this one with
    // a foreign file in it, and folders that merely lie in the backups or resemble a generation by
    // their leading number.
    const std::string mine = MachineBackups(folder);
    const std::string theirs = "backups/otherhost-0badcafe/000003_2020-01-01_00.00.00_UTC";
    const std::string touched = mine + "/000090_2020-01-01_00.00.00_UTC";
    for (const std::string& made : {theirs, touched, mine + "/000000_my notes", std::string("backups/other/sub")})
        fs::create_directories(folder.PathOf(made));
    for (const std::string& generation : {theirs, touched}) {
        folder.Write(generation + "/passwords.cvl", folder.Read("passwords.cvl"));
        folder.Write(generation + "/encoded.cvl", folder.Read("encoded.cvl"));
    }
    folder.Write(touched + "/why.txt", "the user's own note");
    folder.Write(mine + "/000000_my notes/keep.txt", "mine");
    folder.Write("backups/other/sub/keep.txt", "mine too");
    folder.Write("backups/notes.txt", "and this");
    std::vector<std::string> plainGenerations;
    // Keeps the generations the store made itself. "000000_my notes" lacks the _UTC ending, and
    // number 90 is left out because its folder has to stay for the note inside it.
    for (const std::string& name : BackupGenerations(folder))
        if (name.ends_with("_UTC") && name != "000090_2020-01-01_00.00.00_UTC") plainGenerations.push_back(name);
    // One generation for each of the two adds; loading the sites made none.
    ASSERT_EQ(plainGenerations.size(), 2u);

    TurnOn();
    EXPECT_EQ(folder.Read(mine + "/000000_my notes/keep.txt"), "mine");
    EXPECT_EQ(folder.Read("backups/other/sub/keep.txt"), "mine too");
    EXPECT_EQ(folder.Read("backups/notes.txt"), "and this");
    EXPECT_EQ(folder.Read(touched + "/why.txt"), "the user's own note");
    for (const std::string& name : plainGenerations) EXPECT_FALSE(folder.Exists(mine + "/" + name)) << name;
    // The plain data files go from both folders, whichever machine made them.
    for (const std::string& generation : {theirs, touched})
        for (const char* file : {"/passwords.cvl", "/encoded.cvl"})
            EXPECT_FALSE(folder.Exists(generation + file)) << generation + file;
    // With its two data files removed this folder was empty and goes as well, while the one with
    // why.txt stays.
    EXPECT_FALSE(folder.Exists(theirs));
}

TEST_F(VaultStoreTest, ChangesOnAVaultKeepTheTenNewestGenerationsLikeChangesOnPlainFiles) {
    StartWith(NumberedSites(2));
    TurnOn();
    // Three changes more than the limit, so the oldest generations have to be dropped. The count
    // is checked after each change, not just at the end, so that the limit is not exceeded in
    // between.
    for (int change = 1; change <= kBackupGenerationsKept + 3; ++change) {
        store.AddSite({"Change " + std::to_string(change), "https://change.example", "changer", "", "pw", false});
        const std::vector<std::string> generations = BackupGenerations(folder);
        ASSERT_LE(generations.size(), std::size_t(kBackupGenerationsKept)) << "after change " << change;
    }
    // The generations left come from changes made after TurnOn, so each has to hold the vault file
    // rather than plain data files.
    for (const std::string& generation : BackupGenerations(folder))
        EXPECT_TRUE(folder.Exists(MachineBackups(folder) + "/" + generation + "/" + kVaultFileName)) << generation;
}

TEST_F(VaultStoreTest, TurningItOffGivesThePlainFilesAsTheyWerePlusTheChangesMade) {
    StartWith(NumberedSites(3));
    const std::string passwordsBefore = folder.Read("passwords.cvl");
    const std::string encodedBefore = folder.Read("encoded.cvl");
    TurnOn();
    Add("added");
    SiteStore other(folder.Path());
    other.LoadRegs();
    other.Unlock(kMaster);
    // The store is already unlocked, yet turning the vault off asks for the master password again
    // and refuses a wrong one. The vault has to survive this, or the next call would have nothing
    // to open.
    EXPECT_THROW(other.TurnOffVault(kOtherMaster), VaultError);
    other.TurnOffVault(kMaster);

    // The old bytes come back unaltered and the added line follows them: the two files pass
    // through the vault as they are. The new site takes number 3 after sites 0 to 2.
    EXPECT_EQ(folder.Read("passwords.cvl"), passwordsBefore + Line(3, "added") + "\r\n");
    EXPECT_EQ(folder.Read("encoded.cvl"), encodedBefore + CodedPassword("pw") + "\r\n");
    // Looks through the whole folder including backups, so that no encrypted generation stays
    // behind whose password is no longer in use.
    for (const auto& [path, bytes] : FolderBytes(folder)) EXPECT_THAT(path, testing::Not(HasSubstr(".cvault")));
    EXPECT_FALSE(other.HasVault());
    // The store that still had it open finds the plain files.
    store.LoadRegs();
    EXPECT_FALSE(store.HasVault());
    EXPECT_EQ(store.SiteLines().size(), 4u);
    Add("plain again");
    EXPECT_EQ(folder.Read("passwords.cvl"),
              passwordsBefore + Line(3, "added") + "\r\n" + Line(4, "plain again") + "\r\n");
}

TEST_F(VaultStoreTest, AChangedMasterPasswordLeavesNothingTheOldOneOpens) {
    StartWith(NumberedSites(2));
    TurnOn();
    Add("one");
    Add("two");
    // The old password is checked before anything is replaced, so after the refusal kMaster is
    // still the valid one.
    EXPECT_THROW(store.ChangeMasterPassword(kOtherMaster, "whatever", kMinimumVaultKdf), VaultError);
    EXPECT_TRUE(store.IsMasterPassword(kMaster));
    store.ChangeMasterPassword(kMaster, kOtherMaster, kMinimumVaultKdf);
    EXPECT_TRUE(store.IsMasterPassword(kOtherMaster));
    EXPECT_FALSE(store.IsMasterPassword(kMaster));
    // Makes a generation under the new key, so the loop has a backup to try besides the vault
    // itself.
    Add("three");

    int vaults = 0;
    for (const auto& [path, bytes] : FolderBytes(folder)) {
        if (!path.ends_with(".cvault")) continue;
        ++vaults;
        // Tries the files directly, without a store, so a backup that still opened with the old
        // password could not go unnoticed.
        EXPECT_THROW(UnlockVault(folder.PathOf(path), kMaster), VaultError) << path;
        EXPECT_NO_THROW(UnlockVault(folder.PathOf(path), kOtherMaster)) << path;
    }
    EXPECT_GE(vaults, 2);  // the vault (with the defaults) and a generation of "three"
    SiteStore again(folder.Path());
    again.LoadRegs();
    EXPECT_THROW(again.Unlock(kMaster), VaultError);
    again.Unlock(kOtherMaster);
    EXPECT_EQ(again.SiteLines().size(), 5u);
}

// The default values are kept inside the vault, so they change key with it.
// A defaults.cvault beside a vault of the earlier version (which kept them
// there) is read once, and gone with the next write of the vault; one that
// belongs to another vault, or is damaged, is reported, not read as empty.
TEST_F(VaultStoreTest, TheDefaultValuesBelongToTheirVault) {
    StartWith(NumberedSites(2));
    ProgramSettings values = store.Settings();
    values.DefaultUser = "dora-default";
    values.DefaultEmail = "dora@default.example";
    store.SaveSettings(values);
    TurnOn();
    EXPECT_FALSE(folder.Exists("defaults.cvault"));
    // Opens a new store each time, so the answer comes from disk and not from what the fixture's
    // store remembers. Two empty values give "|"; the notice is copied out before that store ends.
    const auto defaultsAfterUnlock = [&](const std::string& master, std::string* notice = nullptr) {
        SiteStore other(folder.Path());
        other.LoadRegs();
        other.Unlock(master);
        if (notice) *notice = other.VaultNotice();
        return other.Settings().DefaultUser + "|" + other.Settings().DefaultEmail;
    };
    EXPECT_EQ(defaultsAfterUnlock(kMaster), "dora-default|dora@default.example");
    store.ChangeMasterPassword(kMaster, kOtherMaster, kMinimumVaultKdf);
    EXPECT_EQ(defaultsAfterUnlock(kOtherMaster), "dora-default|dora@default.example");
    // With the vault open, saving settings puts the defaults into the vault. The check of
    // settings.cvl below shows that they do not reach the plain file on the way.
    values.DefaultUser = "newer-default";
    store.SaveSettings(values);
    EXPECT_EQ(defaultsAfterUnlock(kOtherMaster), "newer-default|dora@default.example");
    EXPECT_EQ(IniFile(folder.PathOf("settings.cvl")).ReadText("default", "user", ""), "");

    // The vault and defaults.cvault as the earlier version wrote them.
    const auto writeEarlierVersion = [&](const VaultKey& defaultsKey, bool damage) {
        UnlockedVault opened = UnlockVault(folder.PathOf(kVaultFileName), kOtherMaster);
        const std::string passwords(opened.contents.passwords.View()), encoded(opened.contents.encoded.View());
        const std::string defaults = "earlier-user\r\nearlier@example.org\r\n", none;
        // The source refers to the string instead of copying it, so the strings have to live until
        // WriteVault returns. That is why they are named locals and not temporaries.
        const auto source = [](const std::string& bytes) {
            return ByteSource([&bytes](const std::function<void(std::string_view)>& write) { write(bytes); });
        };
        WriteVault(folder.PathOf(kVaultFileName), opened.key, source(passwords), source(encoded));
        // Equal salts mean that the key belongs to this vault, and the key just opened is used.
        // With differing salts the given key is used, which makes the file another vault's.
        WriteVault(folder.PathOf("defaults.cvault"), defaultsKey.SaltBytes() == opened.key.SaltBytes()
                                                         ? opened.key : defaultsKey,
                   source(defaults), source(none));
        if (damage) {
            std::string bytes = folder.Read("defaults.cvault");
            bytes[bytes.size() - 3] ^= 0x10;
            folder.Write("defaults.cvault", bytes);
        }
    };
    const VaultKey own = UnlockVault(folder.PathOf(kVaultFileName), kOtherMaster).key;
    const VaultKey foreign = VaultKey::Create("another vault's password", kMinimumVaultKdf);
    std::string notice;
    writeEarlierVersion(own, false);
    EXPECT_EQ(defaultsAfterUnlock(kOtherMaster, &notice), "earlier-user|earlier@example.org");
    EXPECT_EQ(notice, "");
    // Unlocking reads the separate file without removing it. The add below writes the vault, which
    // takes in the values, and then the file can go.
    EXPECT_TRUE(folder.Exists("defaults.cvault"));
    {
        SiteStore other(folder.Path());
        other.LoadRegs();
        other.Unlock(kOtherMaster);
        other.AddSite({"after", "https://after", "u", "e", "pw", false});
    }
    EXPECT_FALSE(folder.Exists("defaults.cvault"));
    EXPECT_EQ(defaultsAfterUnlock(kOtherMaster), "earlier-user|earlier@example.org");

    for (const bool damage : {false, true}) {
        SCOPED_TRACE(damage ? "damaged" : "another vault's");
        // This also takes out the defaults that the add stored in the vault. The "|" therefore
        // means that the separate file was not used, and the notice tells the user why the values
        // are empty.
        writeEarlierVersion(damage ? own : foreign, damage);
        EXPECT_EQ(defaultsAfterUnlock(kOtherMaster, &notice), "|");
        EXPECT_THAT(notice, HasSubstr("defaults.cvault\" do not belong to this vault or are damaged"));
    }
}

// A change of the master password ended before it dropped the generations
// under the old key is finished by the next unlock with the new one (not by
// a load, nor by a refused unlock); one ended before the vault was written
// leaves every generation.
TEST_F(VaultStoreTest, AChangeEndedEarlyIsFinishedByTheNextUnlock) {
    StartWith(NumberedSites(2));
    TurnOn();
    Add("one");
    Add("two");
    const std::vector<std::string> generations = BackupGenerations(folder);
    ASSERT_GE(generations.size(), 2u);
    const std::string saved = folder.PathOf("saved backups");
    // Kept beside the backups folder, not in it, so that changing the password does not remove the
    // copies.
    fs::copy(folder.PathOf("backups"), saved, fs::copy_options::recursive);
    const std::string oldVault = folder.Read(kVaultFileName);
    // Read from the vault file without a password. It has to be taken before the change, which
    // replaces the vault.
    const VaultKey::Salt oldSalt = *VaultSaltOf(folder.PathOf(kVaultFileName));
    // Two hex digits for each byte of the salt and one place for the closing NUL, the least
    // sodium_bin2hex accepts.
    char hex[2 * sizeof oldSalt + 1];
    ::sodium_bin2hex(hex, sizeof hex, oldSalt.data(), oldSalt.size());
    store.ChangeMasterPassword(kMaster, kOtherMaster, kMinimumVaultKdf);
    // The generations were under the old key, so a change that runs to its end drops them and
    // clears its marker. The cases below put both back to act out an ending in between.
    EXPECT_THAT(BackupGenerations(folder), IsEmpty());
    EXPECT_EQ(IniFile(folder.PathOf("settings.cvl")).ReadText("vault", "changing from", ""), "");
    const std::string newVault = folder.Read(kVaultFileName);

    struct Case {
        const char* what;
        std::string vault;
        std::string opens, refused;
        bool generationsStay;
    };
    const Case cases[] = {
        {"ended after the vault was written", newVault, kOtherMaster, kMaster, false},
        {"ended before the vault was written", oldVault, kMaster, kOtherMaster, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The generations copied back first: the vault is the newer file, as it was.
        fs::copy(saved, folder.PathOf("backups"), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        folder.Write(kVaultFileName, test.vault);
        // The marker names the old salt in both cases. They differ in the vault beside it: one
        // with a new salt means the change went through, one with the old salt means it did not.
        IniFile(folder.PathOf("settings.cvl")).WriteText("vault", "changing from", hex);
        SiteStore other(folder.Path());
        other.LoadRegs();
        // A refused unlock proves nothing about the vault, so the generations must still be there
        // after it.
        EXPECT_THROW(other.Unlock(test.refused), VaultError);
        EXPECT_EQ(BackupGenerations(folder), generations);
        other.Unlock(test.opens);
        EXPECT_EQ(other.VaultNotice(), "");
        // With the new vault the old generations are dropped; with the old one they are still the
        // right backups and stay. The marker goes either way, so that a later unlock does not
        // decide again.
        EXPECT_EQ(BackupGenerations(folder), test.generationsStay ? generations : std::vector<std::string>());
        EXPECT_EQ(IniFile(folder.PathOf("settings.cvl")).ReadText("vault", "changing from", ""), "");
    }
}

TEST_F(VaultStoreTest, AnotherStoreTakesChangesToTheVaultAndLocksWhenItIsLockedAnew) {
    StartWith(NumberedSites(1));
    TurnOn();
    SiteStore other(folder.Path());
    other.LoadRegs();
    other.Unlock(kMaster);
    Add("from the first");
    EXPECT_TRUE(other.ChangedOnDisk());
    // The delete was asked for on a list that is out of date. The store takes in the other's
    // changes, throws, and deletes nothing: two sites are left, the first one and the one just
    // added.
    EXPECT_THROW(other.DeleteSite("0"), FilesChangedError);
    EXPECT_EQ(other.SiteLines().size(), 2u);
    EXPECT_EQ(other.SiteLines()[1], Line(1, "from the first"));

    // The key this store holds belongs to the vault as it was. After the reload it no longer fits,
    // so the store locks and shows no sites until the new password is given.
    store.ChangeMasterPassword(kMaster, kOtherMaster, kMinimumVaultKdf);
    other.LoadRegs();
    EXPECT_TRUE(other.Locked());
    EXPECT_EQ(other.SiteLines().size(), 0u);
}

TEST_F(VaultStoreTest, AStartThatFindsBothFormsKeepsTheVaultAndRemovesThePlainCopies) {
    StartWith(NumberedSites(2));
    // Taken before TurnOn removes the plain files. They hold two sites, so the third one, added
    // later, tells the vault's contents from these copies.
    const std::string plainPasswords = folder.Read("passwords.cvl");
    const std::string plainEncoded = folder.Read("encoded.cvl");
    TurnOn();
    Add("only in the vault");
    // As a turn-on ended just after the vault was written, or a turn-off
    // just before it was removed, would leave them.
    folder.Write("passwords.cvl", plainPasswords);
    folder.Write("encoded.cvl", plainEncoded);

    SiteStore again(folder.Path());
    again.LoadRegs();
    EXPECT_TRUE(again.Locked());
    // Nothing goes before the master password has opened the vault.
    EXPECT_EQ(folder.Read("passwords.cvl"), plainPasswords);
    EXPECT_THROW(again.Unlock(kOtherMaster), VaultError);
    EXPECT_EQ(folder.Read("encoded.cvl"), plainEncoded);
    again.Unlock(kMaster);
    EXPECT_FALSE(folder.Exists("passwords.cvl"));
    EXPECT_FALSE(folder.Exists("encoded.cvl"));
    // Two sites at the start and one added in the vault. A count of 2 would mean that the older
    // plain files had replaced the vault's contents.
    EXPECT_EQ(again.SiteLines().size(), 3u);
}

// A vault put back from before a change of the master password, or one whose
// salt was changed (with a checksum made to match), costs no generation: not
// on a load, not on a refused unlock; opened with its own password it keeps
// the newer generations and says so.
TEST_F(VaultStoreTest, APutBackOrForgedVaultDropsNoGeneration) {
    StartWith(NumberedSites(2));
    TurnOn();
    Add("under the first");
    const std::string firstVault = folder.Read(kVaultFileName);
    // Needed for the first case, where the copy returns with its old time and so looks older than
    // the generations made since.
    const auto firstTime = fs::last_write_time(folder.PathOf(kVaultFileName));
    store.ChangeMasterPassword(kMaster, kOtherMaster, kMinimumVaultKdf);
    // These changes make generations under the second key, the ones that a vault from before the
    // change could wrongly cost.
    Add("under the second");
    Add("and another");
    const std::vector<std::string> generations = BackupGenerations(folder);
    ASSERT_GE(generations.size(), 2u);
    const std::string current = folder.Read(kVaultFileName);

    struct Case {
        const char* what;
        std::function<void()> putBack;
        std::string opens;  // the master password that opens what was put back; empty for none
    };
    const Case cases[] = {
        {"older copy, its time kept", [&] {
             folder.Write(kVaultFileName, firstVault);
             fs::last_write_time(folder.PathOf(kVaultFileName), firstTime);
         }, kMaster},
        {"older copy, written now", [&] { folder.Write(kVaultFileName, firstVault); }, kMaster},
        {"salt byte changed", [&] {
             std::string bytes = current;
             // Byte 40 lies within the first 104 bytes, which the 16-byte checksum at offset 104
             // covers. The checksum is computed again, so the change gets past it and shows when a
             // password is tried: neither one opens the vault.
             bytes[40] ^= 0x01;
             unsigned char checksum[16];
             ::crypto_generichash(checksum, sizeof checksum, reinterpret_cast<const unsigned char*>(bytes.data()),
                                  104, nullptr, 0);
             bytes.replace(104, sizeof checksum, reinterpret_cast<const char*>(checksum), sizeof checksum);
             folder.Write(kVaultFileName, bytes);
         }, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        test.putBack();
        // Taken after the vault was put back. Loading and refused unlocks may not change a byte of
        // the folder, the backups included.
        const auto before = FolderBytes(folder);
        SiteStore other(folder.Path());
        other.LoadRegs();
        EXPECT_TRUE(other.Locked());
        EXPECT_EQ(FolderBytes(folder), before);
        // Tries the passwords that should fail. In the first two cases kOtherMaster is among them,
        // since it belongs to the newer vault; in the last case it is refused because of the
        // changed salt.
        for (const std::string& wrong : {kOtherMaster, std::string("neither")})
            if (wrong != test.opens) {
                EXPECT_THROW(other.Unlock(wrong), VaultError);
            }
        other.LoadRegs();
        EXPECT_EQ(FolderBytes(folder), before);
        if (!test.opens.empty()) {
            other.Unlock(test.opens);
            EXPECT_EQ(BackupGenerations(folder), generations);
            // Made a std::string because comparing two char pointers would compare addresses. The
            // notice is expected where the file's time shows that the vault is older than its
            // generations.
            if (test.what == std::string("older copy, its time kept")) {
                EXPECT_THAT(other.VaultNotice(), HasSubstr("put back"));
            }
        }
        EXPECT_EQ(BackupGenerations(folder), generations);
        // Each case starts from the current vault, so the one put back here must not stay for the
        // next.
        folder.Write(kVaultFileName, current);
    }
}

// Once a key was in memory, the process stays undumpable: a lock, a refused
// unlock and the end of a store leave it so.
TEST_F(VaultStoreTest, OnceAKeyWasInMemoryTheProcessCannotBeDumpedAnyMore) {
    StartWith(NumberedSites(1));
    TurnOn();
    // The flag belongs to the process, not to a store. Nothing is expected of it before TurnOn,
    // because an earlier test in the same process may have changed it already.
    EXPECT_FALSE(ProcessDumpable());
    store.Lock();
    EXPECT_FALSE(ProcessDumpable());
    EXPECT_THROW(store.Unlock(kOtherMaster), VaultError);
    EXPECT_FALSE(ProcessDumpable());
    {
        SiteStore other(folder.Path());
        other.LoadRegs();
        other.Unlock(kMaster);
        EXPECT_FALSE(ProcessDumpable());
    }
    // The second store has ended while the process goes on. If its end restored the flag, the key
    // still held elsewhere could reach a dump.
    EXPECT_FALSE(ProcessDumpable());
}

TEST_F(SiteStoreTest, TheIdleLockDelayIsKeptWithinItsBoundsAndOnlyWrittenOnceChanged) {
    folder.Write("settings.cvl", "[main]\r\ntray=0\r\n");
    store.LoadRegs();
    EXPECT_EQ(store.Settings().LockMinutes, kDefaultLockMinutes);
    store.SaveSettings(store.Settings());
    // Saving the unchanged default leaves the key out of the file, so the default still applies on
    // the next load.
    EXPECT_EQ(folder.Read("settings.cvl").find("lockminutes"), std::string::npos);
    // Pairs of the value given and the value kept: 0 and 1440 are the bounds and stay, 1441 comes
    // down to 1440, and -3 goes up to 0.
    const std::pair<int, int> cases[] = {{0, 0}, {25, 25}, {1440, 1440}, {1441, 1440}, {-3, 0}};
    for (const auto& [given, kept] : cases) {
        ProgramSettings values = store.Settings();
        values.LockMinutes = given;
        store.SaveSettings(values);
        // Checked in the saving store and in a new one, so memory and file have to agree on the
        // value within the bounds.
        EXPECT_EQ(store.Settings().LockMinutes, kept) << given;
        SiteStore again(folder.Path());
        again.LoadRegs();
        EXPECT_EQ(again.Settings().LockMinutes, kept) << given;
    }
    // The upper bound holds for reading as well: a number typed into the file by hand does not
    // pass through SaveSettings.
    folder.Write("settings.cvl", "[main]\r\nlockminutes=99999\r\n");
    store.LoadRegs();
    EXPECT_EQ(store.Settings().LockMinutes, kLongestLockMinutes);
}

TEST_F(VaultStoreTest, AConflictingCopyOfTheVaultIsMergedOnUnlockWhenTheKeyOpensIt) {
    StartWith(NumberedSites(2));
    TurnOn();
    // The state both sides start from. Putting it back below makes "theirs" and "mine" two changes
    // that do not know of each other.
    const std::string common = folder.Read(kVaultFileName);
    Add("theirs");
    const std::string theirs = folder.Read(kVaultFileName);
    // Locked with another master password: it stays where it is.
    TestFolder stranger;
    {
        SiteStore other(stranger.Path());
        other.LoadRegs();
        other.AddSite({"stranger", "https://stranger", "s", "s@x", "strange", false});
        other.TurnOnVault(kOtherMaster, kMinimumVaultKdf);
    }
    const std::string copy = "sites.sync-conflict-20261216-101010-ABCDEFG.cvault";
    const std::string foreign = "sites (conflicted copy 2026-12-16 101010).cvault";
    folder.Write(kVaultFileName, common);
    SiteStore mine(folder.Path());
    mine.LoadRegs();
    mine.Unlock(kMaster);
    // The vault was put back but settings.cvl was not, so its counter already stands at 3 and this
    // site gets 3, not 2. The fields are spelled out to match what Line(3, "mine") expects.
    mine.AddSite({"mine", "http://mine", "user", "mail@x", "pw", false});
    folder.Write(copy, theirs);
    folder.Write(foreign, stranger.Read(kVaultFileName));
    mine.Lock();

    SiteStore again(folder.Path());
    again.LoadRegs();
    // Known before the vault is opened. Whether a copy can be merged is settled in Unlock, when
    // there is a key to try on it.
    EXPECT_TRUE(again.HasConflictCopies());
    const ConflictMerge merge = again.Unlock(kMaster);
    // One of the two copies opens with this key. It brings in one site, since the two sites both
    // sides share are already here.
    EXPECT_EQ(merge.copiesMerged, 1);
    EXPECT_EQ(merge.cameIn, 1);
    const std::vector<std::string> lines = again.SiteLines().Texts();
    ASSERT_EQ(lines.size(), 4u);
    // "theirs" took number 2 and raised the counter that "mine" then followed.
    EXPECT_THAT(lines, testing::Contains(Line(3, "mine")));
    EXPECT_THAT(lines, testing::Contains(Line(2, "theirs")));
    EXPECT_FALSE(folder.Exists(copy));
    EXPECT_TRUE(folder.Exists(foreign));
    // movedTo starts with the folder's path. Its length plus one for the slash is cut off, because
    // Exists takes a name inside the folder; the merged copy is kept there under its own name.
    EXPECT_TRUE(folder.Exists(merge.movedTo.substr(folder.Path().size() + 1) + "/" + copy));
    SiteStore reopened(folder.Path());
    reopened.LoadRegs();
    reopened.Unlock(kMaster);
    // A further store sees the same four lines in the same order, so the merge was written to the
    // vault and not just held in memory.
    EXPECT_TRUE(reopened.SiteLines() == lines);
}

}  // namespace

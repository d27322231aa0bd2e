// The master password: the sites kept in sites.cvault, encrypted, in place of
// passwords.cvl and encoded.cvl.
//
// On disk, a folder is a vault's exactly when sites.cvault exists. Every
// switch writes its new form completely first and makes it count with one
// step, so a process ended at any moment leaves a folder that opens to the
// sites before or after:
//   - on: the vault is written (renamed into place) while the plain files are
//     still there; from then on the folder is a vault's, and every start
//     that finds plain files, their temporaries, plain conflict copies or
//     backup generations without a vault beside the vault removes them;
//   - off: the plain files are written while the vault is still there (a
//     start then removes them again); removing the vault makes it count, and
//     a plain start removes what a vault left (defaults.cvault, vault
//     generations, temporaries);
//   - change: the vault is written again under the new key; every backup
//     generation whose vault has another salt (made with the old password)
//     is dropped, not re-encrypted, so the old password opens nothing here.
//
// What stays readable in settings.cvl with a vault: the counters and the
// program's options. The default user name and e-mail are kept encrypted in
// defaults.cvault, with the vault's key; the record of the pair written and
// of deleted and edited sites (digests of their contents) is not kept at all,
// since one encrypted file needs no pair check.
#include <algorithm>
#include <climits>

#include "store/backup_generations.h"
#include "store/conflict_copies.h"
#include "store/content_digest.h"
#include "store/ini_file.h"
#include "store/pair_check.h"
#include "store/safe_write.h"
#include "store/secret_memory.h"
#include "store/site_search.h"
#include "store/sitestore.h"
#include "store/sync_merge.h"

namespace {

// The settings sections that name sites by the digests of their contents.
constexpr const char* kSiteRecordSections[] = {"pair", "deleted", "edited"};

}  // namespace

std::string SiteStore::VaultPath() const { return vaultFiles_.Path(); }

std::vector<std::string> SiteStore::DataFiles() const {
    std::vector<std::string> files{PasswordsPath(), EncodedPath(), SettingsPath()};
    if (vault_) files.push_back(VaultPath());
    return files;
}
std::string SiteStore::DefaultsVaultPath() const { return vaultFiles_.DefaultsPath(); }

SiteStore::~SiteStore() {
    if (vault_) WipeLists();
    vaultFiles_.Lock();
}

void SiteStore::RequireUnlocked() const {
    if (Locked()) throw VaultLockedError();
}

void SiteStore::WipeLists() {
    siteLines_.Wipe();
    codedPasswords_.Wipe();
}

void SiteStore::TakeVaultContents(VaultContents contents) {
    WipeLists();
    siteLines_ = LineList(std::move(contents.passwords));
    codedPasswords_ = LineList(std::move(contents.encoded));
    filesFromLists_ = false;
    held_.reset();
    waiting_ = false;
    numbersKnown_ = false;
    if (siteLines_.size() != codedPasswords_.size()) {
        loadState_ = LoadState::Incomplete;
        throw StoreError("The vault \"" + VaultPath() + "\" holds " + std::to_string(siteLines_.size()) +
                         " site lines but " + std::to_string(codedPasswords_.size()) +
                         " passwords. No change will be saved until they match");
    }
    loadState_ = LoadState::Complete;
}

void SiteStore::ReadPrivateDefaults() { vaultFiles_.ReadDefaults(settings_.DefaultUser, settings_.DefaultEmail); }

void SiteStore::ScrubSettingsFile() {
    if (!PathExists(SettingsPath())) return;
    IniFile settings(SettingsPath());
    if (settings.ReadFailure()) return;
    bool readable = !settings.ReadText("default", "user", "").empty() ||
                    !settings.ReadText("default", "email", "").empty();
    for (const char* section : kSiteRecordSections) readable = readable || !settings.SectionKeys(section).empty();
    if (!readable) return;
    if (settings.HasKey("default", "user")) settings.SetText("default", "user", "");
    if (settings.HasKey("default", "email")) settings.SetText("default", "email", "");
    for (const char* section : kSiteRecordSections)
        if (!settings.SectionKeys(section).empty()) settings.SetSection(section, {});
    settings.Save();
}

namespace {

void RemoveIfThere(const std::string& path, std::vector<std::string>& problems) {
    try {
        for (const std::string& temp : LeftOverTempFiles(ResolveLinks(path))) RemoveLeftOverFile(temp);
        if (PathExists(path)) RemoveWrittenFile(path);
    } catch (const StoreError& error) {
        problems.push_back(error.what());
    }
}

std::string JoinProblems(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& problem : problems) text += (text.empty() ? "" : "; ") + problem;
    return text;
}

}  // namespace

// With a vault, removes every readable copy of the sites in the folder that
// a switch ended early or an older version left: returns what could not go.
std::vector<std::string> SiteStore::TidyVaultFolder() {
    std::vector<std::string> problems;
    RemoveIfThere(PasswordsPath(), problems);
    RemoveIfThere(EncodedPath(), problems);
    for (const std::string& path : {VaultPath(), DefaultsVaultPath()})
        for (const std::string& temp : LeftOverTempFiles(ResolveLinks(path))) RemoveLeftOverFile(temp);
    for (const std::string& temp : LeftOverTempFiles(ResolveLinks(SettingsPath()))) RemoveLeftOverFile(temp);
    std::vector<std::string> folders{dataFolder_};
    for (const ConflictCopy& copy : FindConflictCopies(folders)) RemoveIfThere(copy.path, problems);
    try {
        ScrubSettingsFile();
    } catch (const StoreError& error) {
        problems.push_back(error.what());
    }
    const std::optional<VaultKey::Salt> salt = VaultSaltOf(VaultPath());
    for (const std::string& problem : DropGenerationsWhere(dataFolder_, [&](const std::string& generation) {
             const std::string kept = generation + "/" + kVaultFileName;
             if (!PathExists(kept)) return true;
             return salt && VaultSaltOf(kept) != salt;
         }))
        problems.push_back(problem);
    return problems;
}

// Without a vault, removes what one left: its key's files and generations.
void SiteStore::TidyPlainFolder() {
    std::vector<std::string> problems;
    RemoveIfThere(DefaultsVaultPath(), problems);
    for (const std::string& temp : LeftOverTempFiles(ResolveLinks(VaultPath()))) RemoveLeftOverFile(temp);
    DropGenerationsWhere(dataFolder_, [](const std::string& generation) {
        return PathExists(generation + "/" + kVaultFileName);
    });
}

void SiteStore::LoadVault() {
    const bool wasVault = vault_;
    vault_ = true;
    TidyVaultFolder();
    waiting_ = false;
    held_.reset();
    FileStamp settingsStamp = StampOf(SettingsPath());
    const IniFile settings(SettingsPath(), &settingsStamp);
    ReadSettings(settings);
    seenSettings_ = settingsStamp;
    seenPasswords_ = StampOf(PasswordsPath());
    seenEncoded_ = StampOf(EncodedPath());
    if (!wasVault) {
        // Sites read from plain files before the folder became a vault's.
        WipeLists();
        searchHits_.Clear();
        loadState_ = LoadState::NotLoaded;
    }
    if (!vaultFiles_.Open()) {
        WipeLists();
        searchHits_.Clear();
        vaultFiles_.Saw(StampOf(VaultPath()));
        loadState_ = LoadState::NotLoaded;
        return;
    }
    const std::vector<std::string> hitNumbers = SearchHitNumbers(searchHits_, siteLines_);
    FileStamp stamp;
    VaultContents contents;
    try {
        contents = vaultFiles_.Read(&stamp);
    } catch (const VaultError& error) {
        if (error.kind() == VaultError::Kind::OtherKey) {
            // Locked anew elsewhere: the master password must be given again.
            Lock();
            vaultFiles_.Saw(stamp);
            return;
        }
        loadState_ = LoadState::Incomplete;
        throw;
    } catch (const StoreError&) {
        loadState_ = LoadState::Incomplete;
        throw;
    }
    vaultFiles_.Saw(stamp);
    TakeVaultContents(std::move(contents));
    ReadPrivateDefaults();
    FindSearchHits(siteLines_, hitNumbers, searchHits_);
    if (settings.ReadFailure()) {
        loadState_ = LoadState::Incomplete;
        throw *settings.ReadFailure();
    }
}

// The vault is written in one crash-safe replacement; the vault it replaces
// lives on as a backup generation, with the settings.
void SiteStore::WriteVaultFiles() {
    RequireUnlocked();
    StagedFile vault(VaultPath(), vaultFiles_.Bytes(siteLines_, codedPasswords_));
    backupProblem_.clear();
    pendingBackup_.Drop();
    pendingBackup_ = keepBackups_ ? PendingBackup(dataFolder_, VaultPath(), std::string(), SettingsPath())
                                  : PendingBackup();
    vault.Commit();
    vaultFiles_.Saw(vault.Stamp());
    filesFromLists_ = true;
    held_.reset();
}

ConflictMerge SiteStore::Unlock(std::string_view masterPassword) {
    if (!vault_) LoadRegs();
    if (!vault_) throw StoreError("No master password is set for \"" + dataFolder_ + "\"");
    if (vaultFiles_.Open()) Lock();
    VaultContents contents = vaultFiles_.Unlock(masterPassword);
    searchHits_.Clear();
    TakeVaultContents(std::move(contents));
    ReadPrivateDefaults();
    if (!HasConflictCopies()) return ConflictMerge{};
    try {
        return MergeVaultConflictCopies();
    } catch (const StoreError&) {
        // The copies stay for a later merge; the sites are open all the same.
        return ConflictMerge{};
    }
}

// A sync tool's conflicting copies of the vault, merged as those of the plain
// files are, each opened with the key. A vault keeps no record of deleted and
// edited sites, so a site that differs between the copies is kept in both
// versions and one deleted on one side comes back. A copy the key does not
// open (locked with another master password) or that is damaged stays where
// it is.
ConflictMerge SiteStore::MergeVaultConflictCopies() {
    ConflictMerge merge;
    RequireUnchangedFiles(true);
    RequireCompleteStore();
    std::vector<VaultContents> opened;
    std::vector<ListCopy> theirs;
    std::vector<std::string> merged;
    for (const std::string& copy : vaultFiles_.ConflictCopies()) {
        try {
            opened.push_back(vaultFiles_.ReadCopy(copy));
        } catch (const StoreError&) {
            continue;
        }
        merged.push_back(copy);
    }
    if (merged.empty()) return merge;
    for (const VaultContents& contents : opened)
        theirs.push_back({contents.passwords.View(), contents.encoded.View(), {}, 0, 0, false});
    std::string passwords, encoded;
    siteLines_.WritePieces([&](std::string_view piece) { passwords += piece; });
    codedPasswords_.WritePieces([&](std::string_view piece) { encoded += piece; });
    MergeResult result;
    const auto wipeAll = [&] {
        WipeText(passwords);
        WipeText(encoded);
        for (std::string& text : result.lines) WipeText(text);
        for (std::string& text : result.coded) WipeText(text);
    };
    try {
        result = MergeCopiesInTurn({passwords, encoded, {}, nextNumber_, siteTotal_}, theirs);
        merge.Count(result, static_cast<int>(theirs.size()));
        WipeText(passwords);
        WipeText(encoded);
        passwords = JoinLines(result.lines);
        encoded = JoinLines(result.coded);
        LearnNumbers();
        const int next = ClampedNext(std::max<long long>(result.next, keptNext_));
        WipeLists();
        siteLines_ = LineList(passwords);
        codedPasswords_ = LineList(encoded);
        numbersKnown_ = false;
        searchHits_.Clear();
        WriteVaultFiles();
        RecordMergedCounters(result, next);
        nextNumber_ = next;
        siteTotal_ = result.total;
    } catch (...) {
        wipeAll();
        pendingBackup_.Drop();
        throw;
    }
    wipeAll();
    KeepPendingBackup();
    merge.movedTo = lastGeneration_;
    for (const std::string& copy : merged)
        if (merge.movedTo.empty() || !MoveIntoGeneration(copy, merge.movedTo)) {
            // Kept out of the folder all the same: its sites are in the vault now.
            std::vector<std::string> ignored;
            RemoveIfThere(copy, ignored);
        }
    return merge;
}

void SiteStore::Lock() {
    vaultFiles_.Lock();
    WipeLists();
    searchHits_.Clear();
    WipeText(settings_.DefaultUser);
    WipeText(settings_.DefaultEmail);
    held_.reset();
    filesFromLists_ = false;
    loadState_ = LoadState::NotLoaded;
}

bool SiteStore::IsMasterPassword(std::string_view masterPassword) const {
    return vaultFiles_.IsMasterPassword(masterPassword);
}

void SiteStore::TurnOnVault(std::string_view newMasterPassword, std::optional<VaultKdf> kdf) {
    if (vault_) throw StoreError("A master password is already set");
    RequireUnchangedFiles(true);
    RequireCompleteStore();
    vaultFiles_.Create(newMasterPassword, kdf ? *kdf : TuneVaultKdf(), siteLines_, codedPasswords_,
                       settings_.DefaultUser, settings_.DefaultEmail);
    vault_ = true;
    // The switch has counted; what follows removes the readable copies.
    filesFromLists_ = true;
    held_.reset();
    const std::vector<std::string> problems = TidyVaultFolder();
    seenPasswords_ = StampOf(PasswordsPath());
    seenEncoded_ = StampOf(EncodedPath());
    seenSettings_ = StampOf(SettingsPath());
    if (!problems.empty())
        throw StoreError("The master password is set, but readable copies of the sites could not all be removed: " +
                         JoinProblems(problems));
}

void SiteStore::ChangeMasterPassword(std::string_view oldMasterPassword, std::string_view newMasterPassword,
                                     std::optional<VaultKdf> kdf) {
    if (!vault_) throw StoreError("No master password is set for \"" + dataFolder_ + "\"");
    RequireUnlocked();
    if (!vaultFiles_.IsMasterPassword(oldMasterPassword))
        throw VaultError(VaultError::Kind::WrongPassword, kWrongMasterPassword);
    RequireUnchangedFiles(true);
    RequireCompleteStore();
    // No backup of the vault under the old key is kept.
    vaultFiles_.ChangeKey(newMasterPassword, kdf ? *kdf : TuneVaultKdf(), siteLines_, codedPasswords_);
    std::vector<std::string> problems;
    try {
        vaultFiles_.WriteDefaults(settings_.DefaultUser, settings_.DefaultEmail);
    } catch (const StoreError& error) {
        problems.push_back(error.what());
    }
    for (const std::string& problem : TidyVaultFolder()) problems.push_back(problem);
    seenSettings_ = StampOf(SettingsPath());
    if (!problems.empty())
        throw StoreError("The master password is changed, but older copies could not all be removed: " +
                         JoinProblems(problems));
}

void SiteStore::TurnOffVault(std::string_view masterPassword) {
    if (!vault_) throw StoreError("No master password is set for \"" + dataFolder_ + "\"");
    RequireUnlocked();
    if (!vaultFiles_.IsMasterPassword(masterPassword))
        throw VaultError(VaultError::Kind::WrongPassword, kWrongMasterPassword);
    RequireUnchangedFiles(true);
    RequireCompleteStore();
    // The plain files, while the vault still decides what the folder is.
    DigestBuilder passwordsDigest, encodedDigest;
    try {
        StagedFile passwords(PasswordsPath(), DigestedBytesOf(siteLines_, passwordsDigest));
        StagedFile encoded(EncodedPath(), DigestedBytesOf(codedPasswords_, encodedDigest));
        passwords.Commit();
        encoded.Commit();
        IniFile settings(SettingsPath());
        settings.SetText("default", "user", settings_.DefaultUser);
        settings.SetText("default", "email", settings_.DefaultEmail);
        RecordPair(settings, PairDigests{passwordsDigest.Result(), encodedDigest.Result(), NumbersDigest(siteLines_)});
        settings.Save();
        // The switch counts here.
        RemoveWrittenFile(VaultPath());
    } catch (const StoreError&) {
        TidyVaultFolder();
        throw;
    }
    vault_ = false;
    vaultFiles_.Lock();
    TidyPlainFolder();
    held_ = PairDigests{passwordsDigest.Result(), encodedDigest.Result(), NumbersDigest(siteLines_)};
    filesFromLists_ = true;
    seenPasswords_ = StampOf(PasswordsPath());
    seenEncoded_ = StampOf(EncodedPath());
    seenSettings_ = StampOf(SettingsPath());
    vaultFiles_.Forget();
}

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
//   - change: the salt of the old key is noted in settings.cvl, the vault is
//     written again under the new key, then every backup generation under
//     the old key is dropped, not re-encrypted, so the old password opens
//     nothing here; a change ended before it dropped them is finished by the
//     next unlock, which drops them then (or, when the vault was not
//     written, only the note).
//
// Nothing in the folder is removed or rewritten before the master password
// has opened the vault in place: a load, or an unlock refused, leaves it
// as it is. Nor is anything removed when a backup generation is newer than
// the vault in place, which means the vault was put back: the user is told.
//
// What stays readable in settings.cvl with a vault: the counters and the
// program's options (and, during a change of the master password, the salt
// it leaves). The default user name and e-mail are kept inside the vault
// (earlier versions kept them in defaults.cvault with the vault's key, which
// is read until the vault holds them and removed once it does); the record of the pair written and
// of deleted and edited sites (digests of their contents) is not kept at all,
// since one encrypted file needs no pair check.
#include <algorithm>
#include <climits>
#include <sodium.h>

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

// Where a change of the master password under way notes the salt it leaves.
constexpr const char* kChangeSection = "vault";
constexpr const char* kChangeFromKey = "changing from";

std::string SaltText(const VaultKey::Salt& salt) {
    std::string text(salt.size() * 2 + 1, '\0');
    ::sodium_bin2hex(text.data(), text.size(), salt.data(), salt.size());
    text.pop_back();
    return text;
}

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

void SiteStore::ReadPrivateDefaults(const VaultContents& contents) {
    NoteForUser(vaultFiles_.ReadDefaults(contents, settings_.DefaultUser, settings_.DefaultEmail));
}

void SiteStore::NoteForUser(const std::string& text) {
    if (!text.empty()) vaultNotice_ += (vaultNotice_.empty() ? "" : "\n") + text;
}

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
    if (const std::string newer = NewerGeneration(); !newer.empty()) {
        NoteForUser("The vault \"" + VaultPath() + "\" is older than the backup \"" + newer +
                       "\": it seems to have been put back. Every file in the folder was kept as it was.");
        return problems;
    }
    RemoveIfThere(PasswordsPath(), problems);
    RemoveIfThere(EncodedPath(), problems);
    // Where an earlier version kept the default values.
    if (vaultFiles_.HoldsAnyDefaults()) RemoveIfThere(DefaultsVaultPath(), problems);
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
    // The generations of the plain files go; those of the vault stay under
    // whatever key: only the change of the master password that made them
    // obsolete drops them.
    for (const std::string& problem : DropGenerationsWhere(dataFolder_, [](const std::string& generation) {
             return !PathExists(generation + "/" + kVaultFileName);
         }))
        problems.push_back(problem);
    return problems;
}

namespace {

// When the site files a generation keeps were last written.
FileStamp NewestKeptFile(const std::string& generation) {
    FileStamp newest;
    for (const char* name : {kVaultFileName, "passwords.cvl", "encoded.cvl"}) {
        const FileStamp stamp = StampOf(generation + "/" + name);
        if (stamp.exists && (!newest.exists || std::pair(stamp.modifiedSeconds, stamp.modifiedNanoseconds) >
                                                   std::pair(newest.modifiedSeconds, newest.modifiedNanoseconds)))
            newest = stamp;
    }
    return newest;
}

bool WrittenAfter(const FileStamp& one, const FileStamp& other) {
    return std::pair(one.modifiedSeconds, one.modifiedNanoseconds) >
           std::pair(other.modifiedSeconds, other.modifiedNanoseconds);
}

}  // namespace

// Every write of the vault keeps the files it replaces as a generation, so
// the vault in place is never older than what a generation keeps, unless it
// was put back.
std::string SiteStore::NewerGeneration() const {
    const FileStamp vault = StampOf(VaultPath());
    for (const std::string& generation : GenerationFolders(dataFolder_)) {
        const FileStamp kept = NewestKeptFile(generation);
        if (kept.exists && WrittenAfter(kept, vault)) return generation;
    }
    return std::string();
}

// A change of the master password noted in the settings, once the vault is
// written under the new key: the generations under the old key go, unless
// newer than the vault (put back since), and the note with them. When the
// vault is still under the old key, the change never counted and only the
// note goes. Returns what could not go.
std::vector<std::string> SiteStore::FinishKeyChange() {
    std::vector<std::string> problems;
    IniFile settings(SettingsPath());
    const std::string from = settings.ReadText(kChangeSection, kChangeFromKey, "");
    if (from.empty() || settings.ReadFailure()) return problems;
    const FileStamp vault = StampOf(VaultPath());
    const VaultKey::Salt salt = vaultFiles_.Salt();
    if (SaltText(salt) != from) {
        for (const std::string& problem : DropGenerationsWhere(dataFolder_, [&](const std::string& generation) {
                 const std::string kept = generation + "/" + kVaultFileName;
                 if (!PathExists(kept) || WrittenAfter(StampOf(kept), vault)) return false;
                 const std::optional<VaultKey::Salt> keptSalt = VaultSaltOf(kept);
                 return keptSalt && SaltText(*keptSalt) == from;
             }))
            problems.push_back(problem);
    }
    if (!problems.empty()) return problems;
    try {
        settings.SetText(kChangeSection, kChangeFromKey, "");
        settings.Save();
    } catch (const StoreError& error) {
        problems.push_back(error.what());
    }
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
    ReadPrivateDefaults(contents);
    TakeVaultContents(std::move(contents));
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
    std::string defaults = VaultFiles::DefaultsText(settings_.DefaultUser, settings_.DefaultEmail);
    try {
        StagedFile vault(VaultPath(), vaultFiles_.Bytes(siteLines_, codedPasswords_, defaults));
        backupProblem_.clear();
        pendingBackup_.Drop();
        pendingBackup_ = keepBackups_ ? PendingBackup(dataFolder_, VaultPath(), std::string(), SettingsPath())
                                      : PendingBackup();
        vault.Commit();
        vaultFiles_.Saw(vault.Stamp());
        vaultFiles_.Wrote(defaults);
    } catch (...) {
        WipeText(defaults);
        throw;
    }
    WipeText(defaults);
    filesFromLists_ = true;
    held_.reset();
    // The vault holds the default values now; an earlier version kept them beside it.
    std::vector<std::string> ignored;
    RemoveIfThere(DefaultsVaultPath(), ignored);
}

// The default values changed in the settings are written into the vault,
// as a change of its sites is; while it is locked they cannot be.
void SiteStore::SaveVaultDefaults() {
    if (!vaultFiles_.Open()) return;
    std::string defaults = VaultFiles::DefaultsText(settings_.DefaultUser, settings_.DefaultEmail);
    const bool same = vaultFiles_.HoldsDefaults(defaults);
    WipeText(defaults);
    if (same) return;
    RequireUnchangedFiles(false);
    RequireCompleteStore();
    WriteVaultKeepingBackup();
}

void SiteStore::WriteVaultKeepingBackup() {
    try {
        WriteVaultFiles();
    } catch (const StoreError&) {
        pendingBackup_.Drop();
        throw;
    }
    KeepPendingBackup();
}

ConflictMerge SiteStore::Unlock(std::string_view masterPassword) {
    if (!vault_) LoadRegs();
    if (!vault_) throw StoreError("No master password is set for \"" + dataFolder_ + "\"");
    if (vaultFiles_.Open()) Lock();
    VaultContents contents = vaultFiles_.Unlock(masterPassword);
    vaultNotice_.clear();
    searchHits_.Clear();
    ReadPrivateDefaults(contents);
    TakeVaultContents(std::move(contents));
    // The vault opened: what a switch or a change ended early or an older
    // version left can go now. What cannot go is tried again at the next unlock.
    const bool settingsAsSeen = StampOf(SettingsPath()) == seenSettings_;
    TidyVaultFolder();
    if (vaultNotice_.empty()) FinishKeyChange();
    if (settingsAsSeen) seenSettings_ = StampOf(SettingsPath());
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
    std::string defaults = VaultFiles::DefaultsText(settings_.DefaultUser, settings_.DefaultEmail);
    try {
        vaultFiles_.Create(newMasterPassword, kdf ? *kdf : TuneVaultKdf(), siteLines_, codedPasswords_, defaults);
    } catch (...) {
        WipeText(defaults);
        throw;
    }
    WipeText(defaults);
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
    if (PathExists(DefaultsVaultPath())) {
        // An earlier version's defaults.cvault goes into the vault first,
        // under the old key, so that no file under the old key is left once
        // the vault is under the new one.
        WriteVaultKeepingBackup();
        if (PathExists(DefaultsVaultPath()))
            throw StoreError("The master password was not changed: \"" + DefaultsVaultPath() + "\" cannot be removed");
    }
    const VaultKey::Salt oldSalt = vaultFiles_.Salt();
    // Noted first, so that the next unlock finishes the change should it end
    // between writing the vault and dropping the generations.
    IniFile(SettingsPath()).WriteText(kChangeSection, kChangeFromKey, SaltText(oldSalt));
    seenSettings_ = StampOf(SettingsPath());
    // No backup of the vault under the old key is kept.
    std::string defaults = VaultFiles::DefaultsText(settings_.DefaultUser, settings_.DefaultEmail);
    try {
        vaultFiles_.ChangeKey(newMasterPassword, kdf ? *kdf : TuneVaultKdf(), siteLines_, codedPasswords_, defaults);
    } catch (const StoreError&) {
        WipeText(defaults);
        FinishKeyChange();  // the vault is still under the old key: only the note goes
        seenSettings_ = StampOf(SettingsPath());
        throw;
    }
    WipeText(defaults);
    std::vector<std::string> problems = FinishKeyChange();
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

// The site store: the record lines, their encoded passwords, the last search
// and the settings, kept in step with the three data files in one folder.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/backup_generations.h"
#include "store/file_stamp.h"
#include "store/line_list.h"
#include "store/pair_check.h"
#include "store/program_settings.h"
#include "store/record_line.h"
#include "store/search_hits.h"
#include "store/site_entry.h"
#include "store/store_errors.h"
#include "store/vault_files.h"

class IniFile;
struct MergeResult;
struct SiteHistory;

// What merging a sync tool's conflicting copies of the data files did.
struct ConflictMerge {
    int copiesMerged = 0;  // whole pairs (or settings files alone) merged in
    int cameIn = 0, changed = 0, keptTwice = 0, removed = 0;
    std::string movedTo;  // the backup generation that now holds the conflicting copies
    // The sites of a copy that came without its passwords that could not be taken in.
    std::vector<std::string> passwordGone;
    std::string Summary() const;
    // Takes the counts of merging this many copies.
    void Count(const MergeResult& result, int copies);
};

class SiteStore {
public:
    // dataFolder holds passwords.cvl, encoded.cvl and settings.cvl; or, with
    // a master password set, sites.cvault and settings.cvl.
    explicit SiteStore(std::string dataFolder);
    ~SiteStore();
    SiteStore(SiteStore&&) = default;
    SiteStore& operator=(SiteStore&&) = delete;

    // --- The master password (sitestore_vault.cpp) ---
    //
    // The folder's sites live in sites.cvault (as LoadRegs last found it).
    bool HasVault() const { return vault_; }
    // A vault with no key in memory: the lists are empty and every site
    // operation throws VaultLockedError.
    bool Locked() const { return vault_ && !vaultFiles_.Open(); }
    // Reads the sites out of the vault with the master password. Throws
    // VaultError (WrongPassword, Damaged: the text to show) and then writes
    // nothing. Merges conflicting copies of the vault a sync tool left, if
    // any (copiesMerged 0 when none). Nothing in the folder is removed or
    // rewritten before the master password has opened the vault.
    ConflictMerge Unlock(std::string_view masterPassword);
    // What the last unlock found the user should hear of though the sites
    // opened (a vault older than its backups, default values that do not
    // belong to it); empty when nothing.
    const std::string& VaultNotice() const { return vaultNotice_; }
    // Wipes the key, the decrypted bytes and the lists; the search is cleared.
    void Lock();
    // Whether this is the master password of the open vault (asked again
    // before the sites are written out readable).
    bool IsMasterPassword(std::string_view masterPassword) const;
    // Sets a master password on a plain folder: writes the vault, then
    // removes the plain files and their backups. kdf empty: TuneVaultKdf().
    void TurnOnVault(std::string_view newMasterPassword, std::optional<VaultKdf> kdf = {});
    // A new master password, and a new salt, for the open vault.
    void ChangeMasterPassword(std::string_view oldMasterPassword, std::string_view newMasterPassword,
                              std::optional<VaultKdf> kdf = {});
    // Writes the plain files again and removes the vault and its backups.
    void TurnOffVault(std::string_view masterPassword);

    // Read-only ranges of the lines' texts (std::string_view), good until
    // the store next changes or reads its files.
    const LineList& SiteLines() const { return siteLines_; }
    const LineList& CodedPasswords() const { return codedPasswords_; }
    const SearchHitList& SearchHits() const { return searchHits_; }
    // The shape of every record line (its number of fields and Subscribed
    // value), by line position; made once, then kept with the lines. Good
    // until the store next changes or reads its files.
    const RecordShape* SiteShapes() const { return siteLines_.Marks(&ShapeOf); }
    int NextNumber() const { return nextNumber_; }
    int SiteTotal() const { return siteTotal_; }
    const std::string& DataFolder() const { return dataFolder_; }
    // The paths of the passwords, encoded and settings files, in that order,
    // and after them the vault's where the sites are in one.
    std::vector<std::string> DataFiles() const;

    // The settings values for the run: read by LoadRegs, changed in place
    // or handed over whole, and written by SaveSettings.
    const ProgramSettings& Settings() const { return settings_; }
    ProgramSettings& Settings() { return settings_; }

    void LoadRegs();
    // AddSite and UpdateSite refuse a name, address, user name or e-mail that
    // cannot stand in a record line (UnstorableSite) before changing anything.
    void AddSite(const SiteEntry& site);
    // Adds every site as AddSite adds one, in the given order, each with the
    // next record number and today as both dates, in one crash-safe write of
    // both data files and one of the counters: all are stored or none. A
    // site with a field that cannot stand in a record line refuses them all.
    void AddSites(const std::vector<SiteEntry>& sites);
    void UpdateSite(int position, const std::string& Number, const std::string& SiteName,
                    const std::string& SiteAddress, const std::string& UserName, const std::string& Email,
                    bool Subscribed, const std::string& DateAdded, const std::string& DateChanged,
                    const std::string& Password);
    bool DeleteSite(const std::string& Number);
    int FindSiteLine(std::string_view Number) const;
    void SearchSites(const std::string& text, bool byName, bool byAddress, bool byUser, bool byEmail);
    // The same search, where a field written on Windows (not valid UTF-8)
    // also matches windowsText: the searched text as Windows-1252 bytes, or
    // empty when it has no such form. Matching stays byte for byte.
    void SearchSites(const std::string& text, const std::string& windowsText, bool byName, bool byAddress,
                     bool byUser, bool byEmail);
    void SaveSiteFiles();
    void SaveSettings();
    // Takes new settings values for the run, then saves them (they stay
    // taken when the write fails).
    void SaveSettings(const ProgramSettings& values);

    // False before LoadRegs and after a LoadRegs that could not read both data
    // files in full (or found them out of step). Such a store refuses
    // AddSite, UpdateSite, DeleteSite and SaveSiteFiles, so that stored sites
    // are never overwritten from incomplete lists; SaveSettings stays allowed.
    bool LoadedCompletely() const { return loadState_ == LoadState::Complete; }

    // True when one of the three files on disk is no longer what the store
    // last read or wrote (another program changed, replaced or removed it).
    // Always false before LoadRegs.
    bool ChangedOnDisk() const;
    // True while passwords.cvl and encoded.cvl on disk do not belong
    // together (a sync tool has brought one of them without the other): the
    // store keeps the last whole pair it read, if any, and refuses every
    // change with PairIncompleteError. LoadRegs takes the new pair as soon as
    // it is whole, and a lone change that one file can make by itself once
    // the files have been quiet for QuietTime().
    bool WaitingForPartner() const { return waiting_; }
    void SetQuietTime(std::chrono::seconds quiet) { quietTime_ = quiet; }
    std::chrono::seconds QuietTime() const { return quietTime_; }
    static constexpr std::chrono::seconds kDefaultQuietTime{30};

    // Whether a sync tool's conflicting copies of the data files lie beside
    // them (where their links lead).
    bool HasConflictCopies() const;
    // Merges every conflicting copy whose pair is whole into the sites, in
    // one crash-safe change kept as a backup generation, and moves the copies
    // into that generation. Nothing when there are none (copiesMerged 0).
    // Refused like any change while the files are out of step.
    ConflictMerge MergeConflictCopies();

    // Runs after a change was refused because the files had changed on disk
    // and the store read them again, just before the refusal is thrown, so
    // that the windows can show the lists as they now are.
    void SetReloadListener(std::function<void()> listener) { reloadListener_ = std::move(listener); }

    // Each change keeps the pair of site files it replaces as a backup
    // generation (backup_generations.h), unless switched off. A backup that
    // cannot be kept never stops the change; why it could not is kept here
    // until the next change, empty when all went well.
    void KeepBackups(bool keep) { keepBackups_ = keep; }
    const std::string& BackupProblem() const { return backupProblem_; }

private:
    enum class LoadState { NotLoaded, Complete, Incomplete };

    std::string VaultPath() const;
    std::string DefaultsVaultPath() const;
    void RequireUnlocked() const;
    std::vector<std::string> TidyVaultFolder();
    std::vector<std::string> FinishKeyChange();
    // A backup generation newer than the vault in place, which means the vault was put back.
    std::string NewerGeneration() const;
    void TidyPlainFolder();
    void LoadVault();
    void TakeVaultContents(VaultContents contents);
    void WriteVaultFiles();
    // Writes the vault and keeps the generation it replaces; a write that
    // fails keeps none.
    void WriteVaultKeepingBackup();
    void SaveVaultDefaults();
    void ReadPrivateDefaults(const VaultContents& contents);
    void NoteForUser(const std::string& text);
    void ScrubSettingsFile();
    void WipeLists();
    ConflictMerge MergeVaultConflictCopies();

    std::string PasswordsPath() const;
    std::string EncodedPath() const;
    std::string SettingsPath() const;
    // What both data files held before a change, which a change that fails
    // part-way puts back: the bytes of each, none for a file that did not
    // exist; or, while the files hold what the store last wrote, nothing
    // read, since the lists, once undone, give those bytes again.
    struct DataFilesBefore {
        bool fromLists = false;
        // Views of the bytes the lists were read from.
        std::optional<std::string_view> passwords, encoded;
    };

    void FinishInterruptedSave() const;
    void ReadSettings(const IniFile& settings);
    LineList ReadDataFile(const std::string& path, FileStamp& stamp, std::optional<StoreError>& failure);
    void RequireCompleteStore() const;
    void RequireUnchangedFiles(bool settingsToo);
    long long NumberForNewSite() const;
    void LearnNumbers() const;
    void NoteNumber(std::string_view numberText) const;
    DataFilesBefore CurrentDataFiles() const;
    void WriteSiteFiles(bool& passwordsReplaced);
    // Records in the settings the pair just written and what happened to
    // sites (note), with the given counters; saved in one replacement.
    void RecordWrittenPair(IniFile& settings, const std::function<void(SiteHistory&)>& note);
    void RecordWrittenPairIfPossible(const std::function<void(SiteHistory&)>& note);
    // The counters and the record of sites after merging conflicting copies.
    void RecordMergedCounters(const MergeResult& result, int next);
    void KeepPendingBackup();
    PairDigests DigestsOfLists() const;
    bool QuietNow() const;
    // The same, with these files (conflicting copies) counted too.
    bool QuietWith(const std::vector<std::string>& more) const;
    std::vector<FileStamp> StampsNow() const;
    void SaveSiteFilesOrUndo(const DataFilesBefore& before, const std::function<void()>& undoInMemory);
    void PutBackDataFiles(const DataFilesBefore& before, bool encodedToo);
    void PutBackSettings(const std::optional<std::string>& before);

    std::string dataFolder_;
    ProgramSettings settings_;
    LineList siteLines_, codedPasswords_;
    SearchHitList searchHits_;
    int nextNumber_ = 0;
    int siteTotal_ = 0;
    LoadState loadState_ = LoadState::NotLoaded;
    // The highest record number in siteLines_, so a new site's number stays
    // unique even when the stored "next" counter is stale; looked for at the
    // first change after a read, not at every start.
    mutable long long highestNumber_ = -1;
    mutable bool anyNumber_ = false;
    mutable bool numbersKnown_ = false;
    // The three files as the store last read or wrote them.
    FileStamp seenPasswords_, seenEncoded_, seenSettings_;
    // Both data files hold what the store wrote from its lists as they are.
    bool filesFromLists_ = false;
    std::function<void()> reloadListener_;
    bool keepBackups_ = true;
    std::string backupProblem_;
    std::string vaultNotice_;
    // The generation of the change under way, kept once the change counts.
    PendingBackup pendingBackup_;
    std::string lastGeneration_;
    // The digests of the pair the lists hold, once they were read whole or written.
    std::optional<PairDigests> held_;
    bool waiting_ = false;
    std::vector<FileStamp> waitStamps_;
    std::chrono::seconds quietTime_ = kDefaultQuietTime;
    // The highest "next" kept in the newest backup generations and the
    // settings' record of deleted sites, looked for with the numbers.
    mutable long long keptNext_ = 0;
    // Whether the folder's sites are in a vault, and the vault's own files and key.
    bool vault_ = false;
    VaultFiles vaultFiles_;
};

// Replaces the site with this record number with entry, keeping the number
// and the date it was added and stamping today as the date of the change
// (UpdateSite). The site is looked up by its number now, since the files may
// have been read again since it was shown. Throws StoreError when no line has
// the number or the change cannot be saved.
void ReplaceSiteEntry(SiteStore& store, const std::string& number, const std::string& dateAdded,
                      const SiteEntry& entry);

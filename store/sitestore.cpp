#include "store/sitestore.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "store/Coders.h"
#include "store/backup_generations.h"
#include "store/conflict_copies.h"
#include "store/content_digest.h"
#include "store/copy_pairing.h"
#include "store/ini_file.h"
#include "store/line_file.h"
#include "store/record_line.h"
#include "store/safe_write.h"
#include "store/secret_memory.h"
#include "store/site_check.h"
#include "store/site_history.h"
#include "store/site_search.h"
#include "store/sync_merge.h"
#include "store/tb_functions.h"
#include "store/text_bytes.h"

namespace {

// 32-bit counters step like the stored integers they mirror, without
// undefined overflow.
int StepCounter(int value, int step) {
    return static_cast<int>(static_cast<unsigned>(value) + static_cast<unsigned>(step));
}

}  // namespace

SiteStore::SiteStore(std::string dataFolder) : dataFolder_(std::move(dataFolder)), vaultFiles_(dataFolder_) {}

std::string SiteStore::PasswordsPath() const { return dataFolder_ + "/passwords.cvl"; }
std::string SiteStore::EncodedPath() const { return dataFolder_ + "/encoded.cvl"; }
std::string SiteStore::SettingsPath() const { return dataFolder_ + "/settings.cvl"; }

// A save writes both temporary files before it renames either, so a left-over
// encoded temporary file without a passwords one of the same writer means the
// process ended between the two renames: the passwords file is already new
// and the encoded file must follow. Anything else left over belongs to a save
// that never counted and is dropped. Temporary files sit beside the files that
// links lead to, where the writes went.
void SiteStore::FinishInterruptedSave() const {
    const std::string passwords = ResolveLinks(PasswordsPath());
    const std::string encoded = ResolveLinks(EncodedPath());
    const std::vector<std::string> passwordsTemps = LeftOverTempFiles(passwords);
    const std::vector<std::string> encodedTemps = LeftOverTempFiles(encoded);
    std::set<std::string> passwordsWriters;
    for (const std::string& temp : passwordsTemps) passwordsWriters.insert(TempFileWriter(temp, passwords));
    std::vector<std::string> unfinished;
    for (const std::string& temp : encodedTemps)
        if (!passwordsWriters.count(TempFileWriter(temp, encoded))) unfinished.push_back(temp);
    // Only one process writes a data folder, so there is at most one; several
    // cannot be told apart and none of them is trusted.
    if (unfinished.size() == 1) {
        try {
            const std::string current = PathExists(PasswordsPath()) ? ReadWholeFile(PasswordsPath()) : "";
            if (CountLines(ReadWholeFile(unfinished.front())) == CountLines(current)) {
                AdoptTempFile(unfinished.front(), EncodedPath());
            }
        } catch (const StoreError&) {
            // Unreadable: the left-over file is dropped below and LoadRegs reports what it finds.
        }
    }
    for (const std::string& temp : passwordsTemps) RemoveLeftOverFile(temp);
    for (const std::string& temp : encodedTemps) RemoveLeftOverFile(temp);
    for (const std::string& temp : LeftOverTempFiles(ResolveLinks(SettingsPath()))) RemoveLeftOverFile(temp);
}

// Reads one data file for LoadRegs. A failure is noted, not thrown, so that
// the rest still loads; so is text after a NUL byte, which the lines before it
// are read without.
LineList SiteStore::ReadDataFile(const std::string& path, FileStamp& stamp, std::optional<StoreError>& failure) {
    stamp = StampOf(path);
    if (!stamp.exists) return LineList();
    FileBytes bytes;
    try {
        bytes = ReadFileBytes(path, &stamp);
    } catch (const StoreError& error) {
        if (!failure) failure = error;
        return LineList();
    }
    LineList lines(std::move(bytes));
    // The lines end at the first NUL; bytes after it are not read.
    const std::string_view read = lines.ReadBytes();
    if (const std::size_t end = lines.TextEnd(); end + 1 < read.size() && !failure) {
        failure = StoreError("The file \"" + path + "\" holds a NUL byte at byte " + std::to_string(end + 1) +
                             " of " + std::to_string(read.size()) +
                             "; the text after it cannot be read. No change will be saved until it is removed");
    }
    return lines;
}

std::vector<FileStamp> SiteStore::StampsNow() const {
    return {StampOf(PasswordsPath()), StampOf(EncodedPath()), StampOf(SettingsPath())};
}

// No file of the three was put in place or changed for the quiet time (the
// change time is the system's own, also for a file a sync tool renamed
// into place with an older modification time).
bool SiteStore::QuietNow() const { return QuietWith({}); }

bool SiteStore::QuietWith(const std::vector<std::string>& more) const {
    std::vector<std::string> paths = DataFiles();
    paths.insert(paths.end(), more.begin(), more.end());
    std::time_t newest = 0;
    for (const std::string& path : paths) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) newest = std::max({newest, info.st_ctime, info.st_mtime});
    }
    return std::time(nullptr) - newest >= quietTime_.count();
}

PairDigests SiteStore::DigestsOfLists() const {
    return {DigestOf(siteLines_.ReadBytes()), DigestOf(codedPasswords_.ReadBytes()), NumbersDigest(siteLines_)};
}

void SiteStore::LoadRegs() {
    if (vaultFiles_.Exists()) {
        LoadVault();
        return;
    }
    if (vault_) {
        // The vault was turned off by another copy of the program.
        vault_ = false;
        Lock();
    }
    TidyPlainFolder();
    // While one file waits for its partner, nothing is read again until a
    // file changes or the quiet time has passed.
    if (waiting_ && StampsNow() == waitStamps_ && !QuietNow()) {
        if (loadState_ != LoadState::Complete) throw PairIncompleteError();
        return;
    }
    // The last search names sites by line position; after a new read it must
    // still name the same sites.
    const std::vector<std::string> hitNumbers = SearchHitNumbers(searchHits_, siteLines_);
    FinishInterruptedSave();

    std::optional<StoreError> failure;
    auto noteFailure = [&](const StoreError& error) {
        if (!failure) failure = error;
    };

    FileStamp passwordsStamp, encodedStamp;
    LineList lines = ReadDataFile(PasswordsPath(), passwordsStamp, failure);
    LineList coded = ReadDataFile(EncodedPath(), encodedStamp, failure);
    FileStamp settingsStamp = StampOf(SettingsPath());
    const IniFile settings(SettingsPath(), &settingsStamp);

    // Only a pair that belongs together is taken; the lists stay as they were
    // while one file waits for its partner.
    std::optional<PairDigests> current;
    if (!failure && passwordsStamp.exists && encodedStamp.exists) {
        current = PairDigests{DigestOf(lines.ReadBytes()), DigestOf(coded.ReadBytes()), NumbersDigest(lines)};
        PairFacts facts;
        facts.recorded = RecordedPair(settings);
        facts.current = *current;
        facts.passwordLines = lines.size();
        facts.encodedLines = coded.size();
        if (loadState_ == LoadState::Complete) facts.held = held_;
        facts.encodedLinesChanged = [&] {
            std::size_t changed = 0;
            for (std::size_t k = 0; k < coded.size() && k < codedPasswords_.size(); ++k)
                changed += coded[k] != codedPasswords_[k];
            return changed + (coded.size() > codedPasswords_.size() ? coded.size() - codedPasswords_.size()
                                                                   : codedPasswords_.size() - coded.size());
        };
        facts.quiet = QuietNow();
        if (JudgePair(facts) == PairVerdict::Waiting) {
            waiting_ = true;
            waitStamps_ = {passwordsStamp, encodedStamp, settingsStamp};
            ReadSettings(settings);
            if (loadState_ != LoadState::Complete) {
                siteLines_ = LineList();
                codedPasswords_ = LineList();
                filesFromLists_ = false;
                held_.reset();
                loadState_ = LoadState::Incomplete;
                throw PairIncompleteError();
            }
            return;
        }
    }
    waiting_ = false;

    siteLines_ = std::move(lines);
    codedPasswords_ = std::move(coded);
    seenPasswords_ = passwordsStamp;
    seenEncoded_ = encodedStamp;
    seenSettings_ = settingsStamp;
    filesFromLists_ = false;
    held_ = current;
    const bool passwordsExist = seenPasswords_.exists;
    const bool encodedExists = seenEncoded_.exists;
    // A first start has neither file; a missing file whose partner holds no
    // lines is just as empty.
    if (!passwordsExist && !codedPasswords_.empty()) noteFailure(CannotOpenError(PasswordsPath(), ENOENT));
    if (!encodedExists && !siteLines_.empty()) noteFailure(CannotOpenError(EncodedPath(), ENOENT));
    if (!failure && siteLines_.size() != codedPasswords_.size()) {
        noteFailure(StoreError("The files \"" + PasswordsPath() + "\" and \"" + EncodedPath() +
                               "\" hold different numbers of lines (" + std::to_string(siteLines_.size()) +
                               " and " + std::to_string(codedPasswords_.size()) +
                               "). No change will be saved until they match"));
    }
    if (!held_ && !failure) held_ = DigestsOfLists();

    // A settings file that is there but cannot be read hides the counters, so
    // a new site could get a number given before: the load is not complete.
    if (settings.ReadFailure()) noteFailure(*settings.ReadFailure());
    ReadSettings(settings);

    numbersKnown_ = false;
    FindSearchHits(siteLines_, hitNumbers, searchHits_);

    loadState_ = failure ? LoadState::Incomplete : LoadState::Complete;
    if (failure) {
        held_.reset();
        throw *failure;
    }
}

void SiteStore::ReadSettings(const IniFile& settings) {
    nextNumber_ = settings.ReadInt("index", "next", 0);
    siteTotal_ = settings.ReadInt("index", "total", 0);
    settings_ = ReadProgramSettings(settings);
}

void SiteStore::RequireCompleteStore() const {
    RequireUnlocked();
    if (waiting_) throw PairIncompleteError();
    if (loadState_ == LoadState::NotLoaded)
        throw StoreError("The site files have not been read yet, so no change can be saved");
    if (loadState_ == LoadState::Incomplete)
        throw StoreError("The site files could not be read completely, so no change is saved; "
                         "this keeps the stored sites from being overwritten");
}

bool SiteStore::ChangedOnDisk() const {
    if (vault_)
        return vaultFiles_.ChangedOnDisk() || StampOf(SettingsPath()) != seenSettings_ ||
               StampOf(PasswordsPath()).exists;
    if (loadState_ == LoadState::NotLoaded) return false;
    return StampOf(PasswordsPath()) != seenPasswords_ || StampOf(EncodedPath()) != seenEncoded_ ||
           StampOf(SettingsPath()) != seenSettings_;
}

// Another program (a second copy, a sync tool, an editor) changed the files
// since they were read: writing from the lists in memory would overwrite its
// change, so the store reads the files again and refuses this change.
void SiteStore::RequireUnchangedFiles(bool settingsToo) {
    RequireUnlocked();
    if (loadState_ == LoadState::NotLoaded) return;
    if (waiting_) {
        // Read again in case the partner has come; while it has not, the
        // change waits too.
        try {
            LoadRegs();
        } catch (const StoreError&) {
        }
        if (waiting_) throw PairIncompleteError();
        if (reloadListener_) reloadListener_();
        throw FilesChangedError("The data files were changed by another program after Corvalen read them, so the "
                                "change was not made. The sites have been read again from the files");
    }
    std::string changed;
    if (vault_ && vaultFiles_.ChangedOnDisk()) changed = VaultPath();
    else if (vault_ != vaultFiles_.Exists()) changed = VaultPath();
    else if (StampOf(PasswordsPath()) != seenPasswords_) changed = PasswordsPath();
    else if (StampOf(EncodedPath()) != seenEncoded_) changed = EncodedPath();
    else if (settingsToo && StampOf(SettingsPath()) != seenSettings_) changed = SettingsPath();
    if (changed.empty()) return;

    std::string message = "The file \"" + changed +
                          "\" was changed by another program after Corvalen read it, so the change was not made. "
                          "The sites have been read again from the files";
    try {
        LoadRegs();
    } catch (const StoreError& error) {
        message += ", which gave this error: " + std::string(error.what());
    }
    if (reloadListener_) reloadListener_();
    throw FilesChangedError(message);
}

void SiteStore::NoteNumber(std::string_view numberText) const {
    if (!numbersKnown_) return;
    if (const auto number = RecordNumberValue(numberText)) {
        if (!anyNumber_ || *number > highestNumber_) highestNumber_ = *number;
        anyNumber_ = true;
    }
}

void SiteStore::LearnNumbers() const {
    if (numbersKnown_) return;
    anyNumber_ = false;
    highestNumber_ = -1;
    numbersKnown_ = true;
    for (const std::string_view line : siteLines_) NoteNumber(RecordNumberField(line));
    // An older settings file brought back (by a sync tool or a restore) may
    // hold a "next" below a number that was given and deleted since: the
    // newest backups and the record of deleted sites still know it.
    keptNext_ = LLONG_MIN;
    auto noteKept = [this](const IniFile& settings, bool counters) {
        if (counters && settings.HasKey("index", "next"))
            keptNext_ = std::max<long long>(keptNext_, settings.ReadInt("index", "next", 0));
        for (const SiteHistory::Entry& entry : SiteHistory::Read(settings).deleted)
            if (const auto number = RecordNumberValue(entry.number)) keptNext_ = std::max(keptNext_, *number + 1);
    };
    noteKept(IniFile(SettingsPath()), false);
    for (const std::string& kept : NewestKeptSettings(dataFolder_)) noteKept(IniFile(kept), true);
}

long long SiteStore::NumberForNewSite() const {
    LearnNumbers();
    long long number = std::max<long long>(nextNumber_, keptNext_);
    if (anyNumber_ && highestNumber_ + 1 > number) number = highestNumber_ + 1;
    if (number > INT_MAX) throw StoreError("No record number is left for a new site");
    return number;
}

SiteStore::DataFilesBefore SiteStore::CurrentDataFiles() const {
    DataFilesBefore before;
    // A vault is written again from the lists once they are undone.
    before.fromLists = filesFromLists_ || vault_;
    if (before.fromLists) return before;
    // The files are still those the lists were read from (a change checks
    // their stamps first), so their bytes are at hand.
    if (PathExists(PasswordsPath())) before.passwords = siteLines_.ReadBytes();
    if (PathExists(EncodedPath())) before.encoded = codedPasswords_.ReadBytes();
    return before;
}

void SiteStore::WriteSiteFiles(bool& passwordsReplaced) {
    passwordsReplaced = false;
    if (vault_) {
        WriteVaultFiles();
        passwordsReplaced = true;
        return;
    }
    DigestBuilder passwordsDigest, encodedDigest;
    StagedFile passwords(PasswordsPath(), DigestedBytesOf(siteLines_, passwordsDigest));
    StagedFile encoded(EncodedPath(), DigestedBytesOf(codedPasswords_, encodedDigest));
    // The files about to be replaced live on as a generation: linked, not
    // copied, just before the renames, and kept once the change has counted.
    // Putting files back after a failed change does not come here.
    backupProblem_.clear();
    pendingBackup_.Drop();
    pendingBackup_ = keepBackups_ ? PendingBackup(dataFolder_, PasswordsPath(), EncodedPath(), SettingsPath())
                                  : PendingBackup();
    // The change counts once the passwords file is in place; a process ended
    // before the encoded file follows is finished by the next LoadRegs.
    passwords.Commit();
    passwordsReplaced = true;
    seenPasswords_ = passwords.Stamp();
    encoded.Commit();
    seenEncoded_ = encoded.Stamp();
    filesFromLists_ = true;
    held_ = PairDigests{passwordsDigest.Result(), encodedDigest.Result(), NumbersDigest(siteLines_)};
}

void SiteStore::KeepPendingBackup() {
    const BackupOutcome outcome = pendingBackup_.Keep();
    backupProblem_ = outcome.problem;
    lastGeneration_ = outcome.generationFolder;
}

void SiteStore::RecordWrittenPair(IniFile& settings, const std::function<void(SiteHistory&)>& note) {
    // A vault's settings keep no record of its sites (sitestore_vault.cpp).
    if (note && !vault_) {
        SiteHistory history = SiteHistory::Read(settings);
        note(history);
        history.WriteInto(settings);
    }
    if (held_ && !vault_) RecordPair(settings, *held_);
    settings.Save();
    seenSettings_ = StampOf(SettingsPath());
}

void SiteStore::RecordMergedCounters(const MergeResult& result, int next) {
    IniFile settings(SettingsPath());
    settings.SetInt("index", "total", result.total);
    settings.SetInt("index", "next", next);
    RecordWrittenPair(settings, [&](SiteHistory& history) { history = result.history; });
}

// After a change that has counted: a settings file that cannot take the
// record costs nothing but the record, and a later read takes the pair as
// one written by a program that records none.
void SiteStore::RecordWrittenPairIfPossible(const std::function<void(SiteHistory&)>& note) {
    const bool unchanged = StampOf(SettingsPath()) == seenSettings_;
    try {
        IniFile settings(SettingsPath());
        RecordWrittenPair(settings, note);
    } catch (const StoreError&) {
    }
    if (!unchanged) seenSettings_ = FileStamp();
}

// Puts the data files back as they were before a change: the passwords file,
// and the encoded file too when it had been replaced as well.
void SiteStore::PutBackDataFiles(const DataFilesBefore& before, bool encodedToo) {
    filesFromLists_ = false;
    if (vault_) {
        try {
            pendingBackup_.Drop();
            WriteVaultFiles();
            pendingBackup_.Drop();
        } catch (const StoreError&) {
            loadState_ = LoadState::Incomplete;
        }
        return;
    }
    try {
        std::optional<StagedFile> passwords, encoded;
        if (before.fromLists) {
            passwords.emplace(PasswordsPath(), BytesOf(siteLines_));
            if (encodedToo) encoded.emplace(EncodedPath(), BytesOf(codedPasswords_));
        } else {
            if (before.passwords) passwords.emplace(PasswordsPath(), *before.passwords);
            if (encodedToo && before.encoded) encoded.emplace(EncodedPath(), *before.encoded);
        }
        if (passwords) passwords->Commit();
        else RemoveWrittenFile(PasswordsPath());
        if (encodedToo) {
            if (encoded) encoded->Commit();
            else RemoveWrittenFile(EncodedPath());
        }
        filesFromLists_ = before.fromLists;
    } catch (const StoreError&) {
        // The files no longer match the lists; stop saving from them.
        loadState_ = LoadState::Incomplete;
    }
    seenPasswords_ = StampOf(PasswordsPath());
    seenEncoded_ = StampOf(EncodedPath());
}

void SiteStore::PutBackSettings(const std::optional<std::string>& before) {
    try {
        if (before) WriteFileSafely(SettingsPath(), *before);
        else RemoveWrittenFile(SettingsPath());
    } catch (const StoreError&) {
        // Left with the new counters: "next" only ever grows, which keeps
        // numbers unique, and "total" is only kept, never used.
    }
    seenSettings_ = StampOf(SettingsPath());
}

void SiteStore::SaveSiteFilesOrUndo(const DataFilesBefore& before, const std::function<void()>& undoInMemory) {
    bool passwordsReplaced = false;
    try {
        WriteSiteFiles(passwordsReplaced);
    } catch (const StoreError&) {
        pendingBackup_.Drop();
        undoInMemory();
        if (passwordsReplaced) PutBackDataFiles(before, false);
        throw;
    }
}

namespace {

void RequireStorable(const SiteEntry& site) {
    if (const std::optional<SiteRefusal> refusal = UnstorableSite(site)) throw StoreError(RefusalText(*refusal));
}

}  // namespace

void SiteStore::AddSite(const SiteEntry& site) { AddSites({site}); }

void SiteStore::AddSites(const std::vector<SiteEntry>& sites) {
    for (const SiteEntry& site : sites) RequireStorable(site);
    RequireUnchangedFiles(true);
    RequireCompleteStore();
    const std::size_t count = sites.size();
    if (count == 0) return;
    const long long first = NumberForNewSite();
    if (first + static_cast<long long>(count) - 1 > INT_MAX)
        throw StoreError("No record number is left for a new site");
    const long long number = first + static_cast<long long>(count) - 1;  // the last one
    const std::string today = TTbfunc().TodayText();
    const DataFilesBefore before = CurrentDataFiles();

    const std::size_t keptLines = siteLines_.size(), keptPasswords = codedPasswords_.size();
    auto undoInMemory = [this, keptLines, keptPasswords] {
        while (siteLines_.size() > keptLines) siteLines_.RemoveLast();
        while (codedPasswords_.size() > keptPasswords) codedPasswords_.RemoveLast();
    };
    try {
        TUUeCoder coder;
        for (std::size_t k = 0; k < count; ++k) {
            const SiteEntry& site = sites[k];
            coder.Encode(site.password);
            siteLines_.Append(BuildRecordLine(std::to_string(first + static_cast<long long>(k)), site.siteName,
                                              site.siteAddress, site.userName, site.email, site.subscribed, today,
                                              today));
            codedPasswords_.Append(std::move(coder.Coded));
        }
    } catch (...) {
        undoInMemory();
        throw;
    }
    SaveSiteFilesOrUndo(before, undoInMemory);

    const int next = static_cast<int>(number) == INT_MAX ? INT_MAX : static_cast<int>(number) + 1;
    const int total = StepCounter(siteTotal_, static_cast<int>(count));
    try {
        IniFile settings(SettingsPath());
        settings.SetInt("index", "total", total);
        settings.SetInt("index", "next", next);
        RecordWrittenPair(settings, {});
    } catch (const StoreError&) {
        // A change reported as failed must have changed nothing, or the
        // user's retry would store the site twice.
        pendingBackup_.Drop();
        undoInMemory();
        PutBackDataFiles(before, true);
        throw;
    }
    seenSettings_ = StampOf(SettingsPath());
    KeepPendingBackup();
    if (number > highestNumber_ || !anyNumber_) highestNumber_ = number;
    anyNumber_ = true;
    nextNumber_ = next;
    siteTotal_ = total;
}

void SiteStore::UpdateSite(int position, const std::string& Number, const std::string& SiteName,
                           const std::string& SiteAddress, const std::string& UserName, const std::string& Email,
                           bool Subscribed, const std::string& DateAdded, const std::string& DateChanged,
                           const std::string& Password) {
    RequireStorable(SiteEntry{SiteName, SiteAddress, UserName, Email, {}, Subscribed});
    RequireUnchangedFiles(false);
    RequireCompleteStore();
    if (position < 0 || static_cast<std::size_t>(position) >= siteLines_.size() ||
        static_cast<std::size_t>(position) >= codedPasswords_.size())
        throw ListIndexError(position);
    TUUeCoder coder;
    coder.Encode(Password);
    const DataFilesBefore before = CurrentDataFiles();

    const auto at = static_cast<std::size_t>(position);
    const std::string versionBefore = SiteVersionDigest(siteLines_[at], codedPasswords_[at]);
    const std::string numberBefore(RecordNumberField(siteLines_[at]));
    const std::string addedBefore(RecordView(siteLines_[at]).Field(kDateAddedField));
    const LineList::Removed oldLine = siteLines_.Replace(
        at, BuildRecordLine(Number, SiteName, SiteAddress, UserName, Email, Subscribed, DateAdded, DateChanged));
    std::optional<LineList::Removed> oldPassword;
    try {
        oldPassword = codedPasswords_.Replace(at, coder.Coded);
    } catch (...) {
        siteLines_.UndoReplace(at, oldLine);
        throw;
    }
    SaveSiteFilesOrUndo(before, [&] {
        siteLines_.UndoReplace(at, oldLine);
        codedPasswords_.UndoReplace(at, *oldPassword);
    });
    siteLines_.Release(oldLine);
    codedPasswords_.Release(*oldPassword);
    NoteNumber(Number);
    RecordWrittenPairIfPossible([&](SiteHistory& history) {
        history.NoteEdited(numberBefore, addedBefore, versionBefore);
    });
    KeepPendingBackup();
}

bool SiteStore::DeleteSite(const std::string& Number) {
    RequireUnchangedFiles(true);
    RequireCompleteStore();
    const int position = FindSiteLine(Number);
    if (position < 0) return false;
    LearnNumbers();

    // The counters go first: once "next" is above every number stored before
    // the delete, no later add can give the deleted number again, even after
    // the process was killed at any point and the settings file was behind.
    const int total = StepCounter(siteTotal_, -1);
    int next = nextNumber_;
    if (anyNumber_ && highestNumber_ + 1 > next) next = highestNumber_ >= INT_MAX ? INT_MAX : int(highestNumber_ + 1);
    const std::optional<std::string> settingsBefore =
        PathExists(SettingsPath()) ? std::optional<std::string>(ReadWholeFile(SettingsPath())) : std::nullopt;
    const DataFilesBefore before = CurrentDataFiles();
    IniFile settings(SettingsPath());
    if (next != nextNumber_) settings.WriteInts("index", {{"total", total}, {"next", next}});
    else settings.WriteInt("index", "total", total);
    seenSettings_ = StampOf(SettingsPath());

    const auto at = static_cast<std::size_t>(position);
    const std::string deletedVersion = SiteVersionDigest(siteLines_[at], codedPasswords_[at]);
    const std::string deletedAdded(RecordView(siteLines_[at]).Field(kDateAddedField));
    std::optional<LineList::Removed> oldLine, oldPassword;
    try {
        oldLine = siteLines_.Erase(at);
        oldPassword = codedPasswords_.Erase(at);
        SaveSiteFilesOrUndo(before, [&] {
            siteLines_.UndoErase(at, *oldLine);
            codedPasswords_.UndoErase(at, *oldPassword);
        });
    } catch (...) {
        if (oldLine && !oldPassword) siteLines_.UndoErase(at, *oldLine);
        PutBackSettings(settingsBefore);
        throw;
    }
    siteLines_.Release(*oldLine);
    codedPasswords_.Release(*oldPassword);

    DropSearchHit(searchHits_, position);
    siteTotal_ = total;
    nextNumber_ = next;
    RecordWrittenPairIfPossible([&](SiteHistory& history) {
        history.NoteDeleted(Number, deletedAdded, deletedVersion);
    });
    KeepPendingBackup();
    return true;
}

int SiteStore::FindSiteLine(std::string_view Number) const {
    // Field 0 never holds a bar, and the rest of a line starts with one.
    if (Number.find('|') != std::string_view::npos) return -1;
    const std::size_t length = Number.size();
    // The last line carrying the number wins, so the scan runs backwards.
    for (std::size_t k = siteLines_.size(); k-- > 0;) {
        const std::string_view line = siteLines_[k];
        if (line.size() >= length && (line.size() == length || line[length] == '|') &&
            line.compare(0, length, Number) == 0)
            return static_cast<int>(k);
    }
    return -1;
}

void SiteStore::SearchSites(const std::string& text, bool byName, bool byAddress, bool byUser, bool byEmail) {
    SearchSites(text, std::string(), byName, byAddress, byUser, byEmail);
}

void SiteStore::SearchSites(const std::string& text, const std::string& windowsText, bool byName, bool byAddress,
                            bool byUser, bool byEmail) {
    RequireUnlocked();
    SearchSiteLines(siteLines_, SiteShapes(), {text, windowsText, byName, byAddress, byUser, byEmail}, searchHits_);
}

void SiteStore::SaveSiteFiles() {
    RequireUnchangedFiles(false);
    RequireCompleteStore();
    bool passwordsReplaced = false;
    try {
        WriteSiteFiles(passwordsReplaced);
    } catch (const StoreError&) {
        pendingBackup_.Drop();
        throw;
    }
    RecordWrittenPairIfPossible({});
    KeepPendingBackup();
}

void SiteStore::SaveSettings() {
    // The keys are written into the file as it is on disk, so a change made
    // there meanwhile keeps its counters; the store only takes the file as
    // its own when it had not changed, so that the counters are read again
    // before the next add or delete.
    const bool unchanged = StampOf(SettingsPath()) == seenSettings_;
    try {
        // With a vault the defaults are kept in it, never in the settings.
        if (vault_) SaveVaultDefaults();
        // All change together, in one replacement of the file.
        IniFile settings(SettingsPath());
        WriteProgramSettings(settings, settings_, !vault_);
        settings.Save();
    } catch (const StoreError&) {
        if (unchanged) seenSettings_ = StampOf(SettingsPath());
        throw;
    }
    if (unchanged) seenSettings_ = StampOf(SettingsPath());
}

void SiteStore::SaveSettings(const ProgramSettings& values) {
    settings_ = BoundedSettings(values);
    SaveSettings();
}

// --- Conflicting copies left by a sync tool ---

namespace {

std::string Counted(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

struct CandidateFile {
    std::string path;
    std::string bytes;
    ContentDigest digest;
    bool copy = false;  // a conflicting copy, not the file itself
    std::string mark;   // what the tool added to the file's name
};

std::string NameMark(const std::string& path) {
    const std::string name = NameOfPath(path);
    const std::size_t stem = name.starts_with("passwords") ? 9 : name.starts_with("encoded") ? 7 : 8;
    return name.substr(stem);
}

}  // namespace

std::string ConflictMerge::Summary() const {
    std::vector<std::string> parts;
    if (cameIn) parts.push_back(Counted(cameIn, "site came in", "sites came in"));
    if (changed)
        parts.push_back(Counted(changed, "site took the other machine's change", "sites took the other machine's changes"));
    if (keptTwice)
        parts.push_back(Counted(keptTwice, "site edited on both machines is kept twice",
                                "sites edited on both machines are kept twice"));
    if (removed)
        parts.push_back(Counted(removed, "site deleted on the other machine was removed",
                                "sites deleted on the other machine were removed"));
    std::string what;
    for (std::size_t k = 0; k < parts.size(); ++k)
        what += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + parts[k];
    std::string text = "Corvalen merged " + Counted(copiesMerged, "conflicting copy", "conflicting copies") +
                       " of its files that a sync program left beside them: " +
                       (what.empty() ? std::string("the list stays as it was") : what) + ".";
    if (!passwordGone.empty()) {
        std::string names;
        for (std::size_t k = 0; k < passwordGone.size(); ++k)
            names += (k == 0 ? "\"" : k + 1 == passwordGone.size() ? " and \"" : ", \"") + passwordGone[k] + "\"";
        text += " A copy came without its passwords, so " + names + " could not be taken in from it.";
    }
    if (!movedTo.empty())
        text += " The list as it was before and the conflicting copies are kept in \"" + movedTo + "\".";
    return text;
}

void ConflictMerge::Count(const MergeResult& result, int copies) {
    copiesMerged = copies;
    cameIn = result.cameIn;
    changed = result.changed;
    keptTwice = result.keptTwice;
    removed = result.removed;
    passwordGone = result.passwordGone;
}

bool SiteStore::HasConflictCopies() const {
    if (vault_) return !vaultFiles_.ConflictCopies().empty();
    std::vector<std::string> folders;
    for (const std::string& path : DataFiles()) folders.push_back(FolderOfPath(ResolveLinks(path)));
    return !FindConflictCopies(folders).empty();
}

ConflictMerge SiteStore::MergeConflictCopies() {
    ConflictMerge merge;
    RequireUnlocked();
    if (vault_) return MergeVaultConflictCopies();
    if (loadState_ == LoadState::NotLoaded) RequireCompleteStore();
    std::vector<std::string> folders;
    for (const std::string& path : DataFiles()) folders.push_back(FolderOfPath(ResolveLinks(path)));
    const std::vector<ConflictCopy> copies = FindConflictCopies(folders);
    if (copies.empty()) return merge;

    // Every file that may hold a half of a pair: the data file, then its copies.
    std::vector<CandidateFile> passwords, encoded;
    std::vector<std::pair<std::string, std::unique_ptr<IniFile>>> settings;
    auto candidate = [](const std::string& path, bool copy) {
        CandidateFile file{path, ReadWholeFile(path), {}, copy, copy ? NameMark(path) : std::string()};
        file.digest = DigestOf(file.bytes);
        return file;
    };
    if (!PathExists(PasswordsPath()) || !PathExists(EncodedPath())) return merge;
    passwords.push_back(candidate(PasswordsPath(), false));
    encoded.push_back(candidate(EncodedPath(), false));
    settings.emplace_back(SettingsPath(), std::make_unique<IniFile>(SettingsPath()));
    for (const ConflictCopy& copy : copies) {
        try {
            if (copy.kind == DataFileKind::Passwords) passwords.push_back(candidate(copy.path, true));
            else if (copy.kind == DataFileKind::Encoded) encoded.push_back(candidate(copy.path, true));
            else settings.emplace_back(copy.path, std::make_unique<IniFile>(copy.path));
        } catch (const StoreError&) {
            // Unreadable now (still being written): left for a later look.
        }
    }

    // A copy whose partner is no copy: its own settings copy names the
    // partner by digest, which may be a file kept in a backup generation (of
    // any machine) when it is not the data file itself.
    const auto holds = [](const std::vector<CandidateFile>& files, const ContentDigest& digest) {
        return std::any_of(files.begin(), files.end(), [&](const CandidateFile& file) { return file.digest == digest; });
    };
    for (std::size_t s = 1; s < settings.size(); ++s) {
        const std::optional<PairDigests> pair = RecordedPair(*settings[s].second);
        if (!pair || holds(passwords, pair->passwords) == holds(encoded, pair->encoded)) continue;
        const bool wantEncoded = holds(passwords, pair->passwords);
        std::vector<CandidateFile>& into = wantEncoded ? encoded : passwords;
        const ContentDigest& wanted = wantEncoded ? pair->encoded : pair->passwords;
        for (const std::string& kept : KeptGenerationFiles(dataFolder_, wantEncoded ? "encoded.cvl" : "passwords.cvl")) {
            try {
                CandidateFile file = candidate(kept, false);
                if (file.digest != wanted) continue;
                file.mark = "kept " + kept;  // paired by the settings alone, and left where it is
                into.push_back(std::move(file));
                break;
            } catch (const StoreError&) {
                // Unreadable: not the partner.
            }
        }
    }

    std::vector<PairingFile> passwordFiles, encodedFiles;
    for (const CandidateFile& file : passwords) passwordFiles.push_back({file.digest, file.mark, CountLines(file.bytes)});
    for (const CandidateFile& file : encoded) encodedFiles.push_back({file.digest, file.mark, CountLines(file.bytes)});
    std::vector<std::optional<PairDigests>> recorded;
    for (const auto& [path, file] : settings) recorded.push_back(RecordedPair(*file));
    const CopyPairing pairing = PairConflictCopies(passwordFiles, encodedFiles, recorded, held_);
    if (!pairing.local) return merge;
    const CopyPair local = *pairing.local;
    // A copy pair that no settings file records may still be waiting for
    // the settings copy that belongs to it, which tells what the other
    // machine deleted and edited: it is merged once that has come, or once
    // the folder has been quiet and nothing more is coming.
    std::vector<std::string> looked;
    for (const ConflictCopy& copy : copies) looked.push_back(copy.path);
    const bool settingsMayCome = !QuietWith(looked);
    // A passwords copy whose partner is nowhere, once the folder is quiet and
    // its own settings copy records it, gives what needs no password
    // (MergeWithoutPasswords); any other copy in no pair waits for its partner.
    const auto paired = [&](std::size_t p, bool isPasswords) {
        return std::any_of(pairing.pairs.begin(), pairing.pairs.end(), [&](const CopyPair& pair) {
            return (isPasswords ? pair.passwords : pair.encoded) == p;
        });
    };
    std::vector<std::pair<std::size_t, std::size_t>> lone;  // a passwords copy and its settings copy
    bool copyWaits = false;
    for (std::size_t p = 1; p < passwords.size(); ++p) {
        if (paired(p, true)) continue;
        std::size_t own = kNoSettings;
        for (std::size_t s = 1; s < recorded.size() && own == kNoSettings; ++s)
            if (recorded[s] && recorded[s]->passwords == passwords[p].digest) own = s;
        if (passwords[p].copy && own != kNoSettings && !settingsMayCome) lone.emplace_back(p, own);
        else copyWaits = true;
    }
    for (std::size_t e = 1; e < encoded.size(); ++e) copyWaits = copyWaits || !paired(e, false);

    const IniFile& localSettings = *settings[local.settings == kNoSettings ? 0 : local.settings].second;
    const ListCopy mine{passwords[local.passwords].bytes, encoded[local.encoded].bytes,
                        SiteHistory::Read(localSettings), localSettings.ReadInt("index", "next", 0),
                        localSettings.ReadInt("index", "total", 0)};
    std::vector<ListCopy> theirs;
    std::vector<std::string> merged;  // the copies taken in
    bool waitsForSettings = false;
    for (const CopyPair& pair : pairing.pairs) {
        if (pair.passwords == local.passwords && pair.encoded == local.encoded) continue;
        if (pair.settings == kNoSettings && settingsMayCome) {
            waitsForSettings = true;
            continue;
        }
        ListCopy their{passwords[pair.passwords].bytes, encoded[pair.encoded].bytes, {}, 0, 0, false};
        if (pair.settings != kNoSettings) {
            const IniFile& theirSettings = *settings[pair.settings].second;
            their.history = SiteHistory::Read(theirSettings);
            their.next = theirSettings.ReadInt("index", "next", 0);
            their.total = theirSettings.ReadInt("index", "total", 0);
            their.historyKnown = true;
        }
        theirs.push_back(std::move(their));
        for (const CandidateFile* file : {&passwords[pair.passwords], &encoded[pair.encoded]})
            if (file->copy) merged.push_back(file->path);
    }
    MergeResult result = MergeCopiesInTurn(mine, theirs);
    for (const auto& [p, own] : lone) {
        const IniFile& theirSettings = *settings[own].second;
        const std::string lines = JoinLines(result.lines);
        std::string coded = JoinLines(result.coded);
        MergeResult step = MergeWithoutPasswords(
            {lines, coded, result.history, result.next, result.total},
            {passwords[p].bytes, {}, SiteHistory::Read(theirSettings), theirSettings.ReadInt("index", "next", 0),
             theirSettings.ReadInt("index", "total", 0)});
        WipeText(coded);
        for (std::string& text : result.coded) WipeText(text);
        step.cameIn += result.cameIn;
        step.changed += result.changed;
        step.keptTwice += result.keptTwice;
        step.removed += result.removed;
        step.passwordGone.insert(step.passwordGone.begin(), result.passwordGone.begin(), result.passwordGone.end());
        result = std::move(step);
        merged.push_back(passwords[p].path);
    }
    merge.Count(result, static_cast<int>(theirs.size() + lone.size()));
    // Settings copies join in whatever their pairs did: the higher counters
    // and both records of deleted and edited sites; every other value stays.
    // While a copy of a site file still waits for its partner, they wait too,
    // since they tell which files belong together.
    for (std::size_t s = 1; s < settings.size() && !copyWaits && !waitsForSettings; ++s) {
        const IniFile& theirSettings = *settings[s].second;
        result.history.Join(SiteHistory::Read(theirSettings));
        result.next = std::max(result.next, theirSettings.ReadInt("index", "next", 0));
        result.total = std::max(result.total, theirSettings.ReadInt("index", "total", 0));
        merged.push_back(settings[s].first);
    }
    if (merged.empty()) return merge;
    merge.copiesMerged = std::max<int>(merge.copiesMerged, 1);

    std::string mergedPasswords = JoinLines(result.lines), mergedEncoded = JoinLines(result.coded);
    const bool listChanged =
        local.encoded != 0 || mergedPasswords != passwords[0].bytes || mergedEncoded != encoded[0].bytes;
    LearnNumbers();
    const int next = ClampedNext(std::max<long long>(result.next, keptNext_));
    if (listChanged) {
        siteLines_ = LineList(mergedPasswords);
        codedPasswords_ = LineList(mergedEncoded);
        loadState_ = LoadState::Complete;
        waiting_ = false;
        DataFilesBefore before;
        before.passwords = passwords[0].bytes;
        before.encoded = encoded[0].bytes;
        bool passwordsReplaced = false;
        try {
            WriteSiteFiles(passwordsReplaced);
            RecordMergedCounters(result, next);
        } catch (const StoreError&) {
            pendingBackup_.Drop();
            if (passwordsReplaced) PutBackDataFiles(before, true);
            loadState_ = LoadState::NotLoaded;
            try {
                LoadRegs();
            } catch (const StoreError&) {
            }
            throw;
        }
        KeepPendingBackup();
        merge.movedTo = lastGeneration_;
    } else {
        RecordMergedCounters(result, next);
    }
    // The copies go into a generation, so that the folder is clean and the
    // merge can be undone; one of its own when the list did not change.
    if (merge.movedTo.empty())
        merge.movedTo = KeepBackupGeneration(dataFolder_, PasswordsPath(), EncodedPath(), SettingsPath()).generationFolder;
    for (const std::string& path : merged)
        if (!MoveIntoGeneration(path, merge.movedTo)) merge.movedTo.clear();
    if (merge.movedTo.empty() && !merged.empty()) {
        // Without a backup the copies stay beside the files; merging them
        // again changes nothing.
        backupProblem_ = "The conflicting copies could not be moved into \"backups\"";
    }
    loadState_ = LoadState::NotLoaded;
    waiting_ = false;
    LoadRegs();
    return merge;
}

void ReplaceSiteEntry(SiteStore& store, const std::string& number, const std::string& dateAdded,
                      const SiteEntry& entry) {
    const int position = store.FindSiteLine(number);
    if (position < 0) throw SiteGoneError(number);
    store.UpdateSite(position, number, entry.siteName, entry.siteAddress, entry.userName, entry.email,
                     entry.subscribed, dateAdded, TTbfunc().TodayText(), entry.password);
}

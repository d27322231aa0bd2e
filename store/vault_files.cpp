/*
 * Keeps one vault's unlocked state: its key, the stamp of the file last read or written, and a
 * copy of the default values that file holds. Unlock and Create bring the key into being, and Lock
 * drops it along with the dump guard and the remembered defaults. Read, ReadCopy and Bytes use the
 * key without checking for it, so they may be called only while the vault is unlocked. After an
 * unlock, ReadDefaults takes the default values from the contents, or from a separate older file
 * when the vault has none.
 */
#include "store/vault_files.h"

#include <algorithm>

#include "store/conflict_copies.h"

namespace {

// A line of the defaults file cannot hold a line break.
std::string OneLine(const std::string& text) {
    std::string line = text;
    // Each character is replaced on its own, so "a\r\nb" becomes "a", two spaces, "b".
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
    return line;
}

}  // namespace

VaultFiles::VaultFiles(std::string dataFolder) : dataFolder_(std::move(dataFolder)) {}

std::string VaultFiles::Path() const { return dataFolder_ + "/" + kVaultFileName; }
std::string VaultFiles::DefaultsPath() const { return dataFolder_ + "/defaults.cvault"; }
// Links are resolved first, so conflict copies are looked for beside the real file, not beside a
// link to it.
std::string VaultFiles::Folder() const { return FolderOfPath(ResolveLinks(Path())); }
bool VaultFiles::Exists() const { return PathExists(Path()); }

bool VaultFiles::IsMasterPassword(std::string_view masterPassword) const {
    return key_ && key_->MadeFrom(masterPassword);
}

VaultContents VaultFiles::Unlock(std::string_view masterPassword) {
    // Any earlier key goes first, so a failed unlock leaves the vault locked even if it was open
    // before.
    Lock();
    undumpable_.emplace();
    FileStamp stamp;
    try {
        UnlockedVault opened = UnlockVault(Path(), masterPassword, &stamp);
        key_.emplace(std::move(opened.key));
        seen_ = stamp;
        return std::move(opened.contents);
    } catch (...) {
        if (!key_) undumpable_.reset();
        throw;
    }
}

VaultContents VaultFiles::Read(FileStamp* stamp) const { return ReadVault(Path(), *key_, stamp); }

VaultContents VaultFiles::ReadCopy(const std::string& path) const { return ReadVault(path, *key_); }

void VaultFiles::Lock() {
    key_.reset();
    undumpable_.reset();
    WipeText(defaults_);
    defaults_.clear();
    holdsDefaults_ = false;
}

void VaultFiles::Create(std::string_view masterPassword, const VaultKdf& kdf, const LineList& lines,
                        const LineList& coded, const std::string& defaults) {
    // A vault that is already open keeps its guard and its old key when the write fails.
    const bool hadGuard = undumpable_.has_value();
    if (!hadGuard) undumpable_.emplace();
    try {
        VaultKey key = VaultKey::Create(masterPassword, kdf);
        // The key is taken over only after the write succeeds; until then key_ still matches the
        // file on disk.
        seen_ = WriteVault(Path(), key, BytesOf(lines), BytesOf(coded), &defaults);
        key_.emplace(std::move(key));
        Wrote(defaults);
    } catch (...) {
        if (!key_) undumpable_.reset();
        throw;
    }
}

void VaultFiles::ChangeKey(std::string_view masterPassword, const VaultKdf& kdf, const LineList& lines,
                           const LineList& coded, const std::string& defaults) {
    VaultKey key = VaultKey::Create(masterPassword, kdf);
    seen_ = WriteVault(Path(), key, BytesOf(lines), BytesOf(coded), &defaults);
    key_.emplace(std::move(key));
    Wrote(defaults);
}

ByteSource VaultFiles::Bytes(const LineList& lines, const LineList& coded, const std::string& defaults) const {
    // The source uses key_ and defaults in place, so neither may be replaced or wiped until the
    // write ends.
    return VaultBytes(*key_, BytesOf(lines), BytesOf(coded), &defaults);
}

std::string VaultFiles::DefaultsText(const std::string& defaultUser, const std::string& defaultEmail) {
    // Both line ends are written even for empty values: "me" and "" give "me\r\n\r\n".
    return OneLine(defaultUser) + "\r\n" + OneLine(defaultEmail) + "\r\n";
}

bool VaultFiles::HoldsDefaults(const std::string& defaults) const { return holdsDefaults_ && defaults_ == defaults; }

void VaultFiles::Wrote(const std::string& defaults) {
    WipeText(defaults_);
    defaults_ = defaults;
    holdsDefaults_ = true;
}

namespace {

void TakeDefaults(FileBytes bytes, std::string& defaultUser, std::string& defaultEmail) {
    LineList lines(std::move(bytes));
    // A value whose line is missing keeps what the caller had in it.
    if (lines.size() > 0) defaultUser = std::string(lines[0]);
    if (lines.size() > 1) defaultEmail = std::string(lines[1]);
    lines.Wipe();
}

}  // namespace

std::string VaultFiles::ReadDefaults(const VaultContents& contents, std::string& defaultUser,
                                     std::string& defaultEmail) {
    WipeText(defaults_);
    defaults_.clear();
    holdsDefaults_ = contents.hasDefaults;
    if (contents.hasDefaults) {
        defaults_ = std::string(contents.defaults.View());
        // LineList takes over the block it is given and contents is const, so it gets a copy,
        // which TakeDefaults wipes.
        FileBytes copy;
        copy.block = PageBuffer(contents.defaults.size);
        copy.size = contents.defaults.size;
        std::copy_n(contents.defaults.block.data(), copy.size, copy.block.data());
        TakeDefaults(std::move(copy), defaultUser, defaultEmail);
        return std::string();
    }
    // holdsDefaults_ stays false from here on, so HoldsDefaults answers false until a write puts
    // the values into the vault.
    if (!key_ || !PathExists(DefaultsPath())) return std::string();
    try {
        // Written by an earlier version with the vault's key; a file of
        // another vault, or of this one under an earlier master password,
        // does not open with it.
        VaultContents legacy = ReadVault(DefaultsPath(), *key_);
        TakeDefaults(std::move(legacy.passwords), defaultUser, defaultEmail);
        return std::string();
    } catch (const StoreError& error) {
        // Returned as text rather than thrown, so unreadable defaults do not stop the vault itself
        // from being used.
        return "The default user name and e-mail in \"" + DefaultsPath() +
               "\" do not belong to this vault or are damaged, so they were not read: " + error.what();
    }
}

bool VaultFiles::ChangedOnDisk() const { return StampOf(Path()) != seen_; }

std::vector<std::string> VaultFiles::ConflictCopies() const { return FindVaultConflictCopies(Folder()); }

#include "store/vault_files.h"

#include <algorithm>

#include "store/conflict_copies.h"

namespace {

ByteSource TextBytes(const std::string& text) {
    return [&text](const std::function<void(std::string_view)>& write) { write(text); };
}

ByteSource NoBytes() {
    return [](const std::function<void(std::string_view)>&) {};
}

// A line of the defaults file cannot hold a line break.
std::string OneLine(const std::string& text) {
    std::string line = text;
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
    return line;
}

}  // namespace

VaultFiles::VaultFiles(std::string dataFolder) : dataFolder_(std::move(dataFolder)) {}

std::string VaultFiles::Path() const { return dataFolder_ + "/" + kVaultFileName; }
std::string VaultFiles::DefaultsPath() const { return dataFolder_ + "/defaults.cvault"; }
std::string VaultFiles::Folder() const { return FolderOfPath(ResolveLinks(Path())); }
bool VaultFiles::Exists() const { return PathExists(Path()); }

bool VaultFiles::IsMasterPassword(std::string_view masterPassword) const {
    return key_ && key_->MadeFrom(masterPassword);
}

VaultContents VaultFiles::Unlock(std::string_view masterPassword) {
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
}

void VaultFiles::Create(std::string_view masterPassword, const VaultKdf& kdf, const LineList& lines,
                        const LineList& coded, const std::string& defaultUser, const std::string& defaultEmail) {
    const bool hadGuard = undumpable_.has_value();
    if (!hadGuard) undumpable_.emplace();
    try {
        VaultKey key = VaultKey::Create(masterPassword, kdf);
        WriteDefaults(key, defaultUser, defaultEmail);
        try {
            seen_ = WriteVault(Path(), key, BytesOf(lines), BytesOf(coded));
        } catch (const StoreError&) {
            try {
                for (const std::string& temp : LeftOverTempFiles(ResolveLinks(DefaultsPath()))) RemoveLeftOverFile(temp);
                if (PathExists(DefaultsPath())) RemoveWrittenFile(DefaultsPath());
            } catch (const StoreError&) {
            }
            throw;
        }
        key_.emplace(std::move(key));
    } catch (...) {
        if (!key_) undumpable_.reset();
        throw;
    }
}

void VaultFiles::ChangeKey(std::string_view masterPassword, const VaultKdf& kdf, const LineList& lines,
                           const LineList& coded) {
    VaultKey key = VaultKey::Create(masterPassword, kdf);
    seen_ = WriteVault(Path(), key, BytesOf(lines), BytesOf(coded));
    key_.emplace(std::move(key));
}

ByteSource VaultFiles::Bytes(const LineList& lines, const LineList& coded) const {
    return VaultBytes(*key_, BytesOf(lines), BytesOf(coded));
}

void VaultFiles::WriteDefaults(const std::string& defaultUser, const std::string& defaultEmail) const {
    if (key_) WriteDefaults(*key_, defaultUser, defaultEmail);
}

void VaultFiles::WriteDefaults(const VaultKey& key, const std::string& defaultUser,
                               const std::string& defaultEmail) const {
    std::string text = OneLine(defaultUser) + "\r\n" + OneLine(defaultEmail) + "\r\n";
    try {
        WriteVault(DefaultsPath(), key, TextBytes(text), NoBytes());
    } catch (...) {
        WipeText(text);
        throw;
    }
    WipeText(text);
}

void VaultFiles::ReadDefaults(std::string& defaultUser, std::string& defaultEmail) const {
    if (!key_ || !PathExists(DefaultsPath())) return;
    try {
        VaultContents contents = ReadVault(DefaultsPath(), *key_);
        LineList lines(std::move(contents.passwords));
        if (lines.size() > 0) defaultUser = std::string(lines[0]);
        if (lines.size() > 1) defaultEmail = std::string(lines[1]);
        lines.Wipe();
    } catch (const StoreError&) {
    }
}

bool VaultFiles::ChangedOnDisk() const { return StampOf(Path()) != seen_; }

std::vector<std::string> VaultFiles::ConflictCopies() const { return FindVaultConflictCopies(Folder()); }

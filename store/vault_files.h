// The vault's own files in a data folder, sites.cvault and defaults.cvault,
// with what only a vault has: the key while it is open (the process kept from
// being dumped meanwhile) and the vault as last read or written, to tell a
// change made on disk by another program.
#pragma once

#include <string>
#include <string_view>
#include <vector>
#include <optional>

#include "store/file_stamp.h"
#include "store/line_list.h"
#include "store/safe_write.h"
#include "store/secret_memory.h"
#include "store/vault_file.h"

class VaultFiles {
public:
    explicit VaultFiles(std::string dataFolder);

    std::string Path() const;          // sites.cvault
    std::string DefaultsPath() const;  // defaults.cvault
    // The folder its links lead into, where a sync tool leaves its copies.
    std::string Folder() const;
    bool Exists() const;

    // Whether the key is in memory.
    bool Open() const { return key_.has_value(); }
    // Whether this is the master password of the open vault.
    bool IsMasterPassword(std::string_view masterPassword) const;
    // Opens the vault with the master password and keeps the key. Throws
    // VaultError (WrongPassword, Damaged) and then keeps nothing.
    VaultContents Unlock(std::string_view masterPassword);
    // The vault read again with the key; throws VaultError OtherKey when it
    // was locked anew elsewhere. *stamp gets the stamp of what was read.
    VaultContents Read(FileStamp* stamp) const;
    // A conflicting copy read with the key.
    VaultContents ReadCopy(const std::string& path) const;
    // The key goes, and with it the guard against dumps.
    void Lock();

    // Writes a new vault of these lists under a new key made from the master
    // password, the defaults first (they count only once the vault is there),
    // and keeps the key. Nothing is kept when it throws.
    void Create(std::string_view masterPassword, const VaultKdf& kdf, const LineList& lines, const LineList& coded,
                const std::string& defaultUser, const std::string& defaultEmail);
    // Writes the vault again under a new key made from the master password
    // and keeps that key; no copy under the old key is kept.
    void ChangeKey(std::string_view masterPassword, const VaultKdf& kdf, const LineList& lines,
                   const LineList& coded);
    // The bytes of the vault of these lists, with the key, for StagedFile.
    ByteSource Bytes(const LineList& lines, const LineList& coded) const;

    // The default user name, then the e-mail, written with the key.
    void WriteDefaults(const std::string& defaultUser, const std::string& defaultEmail) const;
    // Read with the key; left as they are when there is no key, no file, or
    // a file the key does not open (a change of the master password ended
    // between writing the vault and this file).
    void ReadDefaults(std::string& defaultUser, std::string& defaultEmail) const;

    // The vault as last read or written.
    void Saw(const FileStamp& stamp) { seen_ = stamp; }
    void Forget() { seen_ = FileStamp(); }
    bool ChangedOnDisk() const;

    // A sync tool's conflicting copies of the vault beside it.
    std::vector<std::string> ConflictCopies() const;

private:
    void WriteDefaults(const VaultKey& key, const std::string& defaultUser, const std::string& defaultEmail) const;

    std::string dataFolder_;
    // Declared before the key, so that the key goes first.
    std::optional<UndumpableProcess> undumpable_;
    std::optional<VaultKey> key_;
    FileStamp seen_;
};

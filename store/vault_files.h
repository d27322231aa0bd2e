// The vault's own files in a data folder, sites.cvault (which holds the
// default user name and e-mail for new sites too) and defaults.cvault (where
// earlier versions kept those, read until the vault holds them), with what
// only a vault has: the key while it is open (the process kept from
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
    // The salt of the open vault's key.
    const VaultKey::Salt& Salt() const { return key_->SaltBytes(); }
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

    // Writes a new vault of these lists and default values (DefaultsText)
    // under a new key made from the master password, and keeps the key.
    // Nothing is kept when it throws.
    void Create(std::string_view masterPassword, const VaultKdf& kdf, const LineList& lines, const LineList& coded,
                const std::string& defaults);
    // Writes the vault again under a new key made from the master password
    // and keeps that key; no copy under the old key is kept. The default
    // values change key in the same step, inside the vault.
    void ChangeKey(std::string_view masterPassword, const VaultKdf& kdf, const LineList& lines, const LineList& coded,
                   const std::string& defaults);
    // The bytes of the vault of these lists and defaults, with the key, for
    // StagedFile; defaults must outlive the source.
    ByteSource Bytes(const LineList& lines, const LineList& coded, const std::string& defaults) const;

    // The default user name and e-mail as the vault keeps them: a line each.
    static std::string DefaultsText(const std::string& defaultUser, const std::string& defaultEmail);
    // Whether the vault as last read or written holds exactly these.
    bool HoldsDefaults(const std::string& defaults) const;
    // Whether the vault as last read or written holds default values, so
    // that a defaults.cvault beside it is left over.
    bool HoldsAnyDefaults() const { return holdsDefaults_; }
    // The default values out of contents read with the key; from
    // defaults.cvault when the vault is of a version that did not hold them.
    // Left as they are when there are none. Returns why a defaults.cvault
    // that is there could not be read (another vault's, or damaged), empty
    // when all went well.
    std::string ReadDefaults(const VaultContents& contents, std::string& defaultUser, std::string& defaultEmail);
    // The vault was written holding these default values.
    void Wrote(const std::string& defaults);

    // The vault as last read or written.
    void Saw(const FileStamp& stamp) { seen_ = stamp; }
    void Forget() { seen_ = FileStamp(); }
    bool ChangedOnDisk() const;

    // A sync tool's conflicting copies of the vault beside it.
    std::vector<std::string> ConflictCopies() const;

private:
    std::string dataFolder_;
    // Declared before the key, so that the key goes first.
    std::optional<UndumpableProcess> undumpable_;
    std::optional<VaultKey> key_;
    FileStamp seen_;
    // The default values as the vault was last read or written, wiped on Lock.
    bool holdsDefaults_ = false;
    std::string defaults_;
};

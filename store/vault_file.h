// The vault: the bytes of both site files (passwords.cvl, then encoded.cvl),
// encrypted with a key made from the master password, in one file.
//
// Layout (integers little-endian):
//   header, 120 bytes:
//     0  magic "CORVAULT"         8
//     8  format version (3)       4
//    12  key derivation (1 = Argon2id v1.3)  4
//    16  passes (opslimit)        8
//    24  memory in bytes (memlimit)  8
//    32  salt                    16
//    48  stream header           24
//    72  key check               32  keyed hash of bytes 0-71 with a key
//                                    derived from the master password
//   104  header checksum         16  plain hash of bytes 0-103
//   then the body, in XChaCha20-Poly1305 secretstreams:
//     the sizes of the two files (two 64-bit integers), sealed in the stream
//     whose header is in the vault's header, with that header as additional
//     data, so the body cannot be moved under another header; in format 3
//     a third integer follows, the size of the default values (the default
//     user name and e-mail for new sites, a line each), which are sealed
//     next in the same stream, with the header as additional data;
//     then each file's bytes in segments of two parts of 64 KiB (its last
//     segment and part holding the rest; an empty file has none); the first
//     segment continues the stream of the sizes, every later one is a
//     stream of its own, begun with its 24-byte stream header and bound to
//     the vault's header and its number (vault_body.h). The last part of
//     every segment, or when there is no segment the default values
//     (format 3) or the sizes (format 2), carries the FINAL tag.
//   Format 2, still read and written for a vault without default values, is
//   format 3 without them; format 1, still read, held both files in the
//   one stream of the sizes.
//
// Telling a wrong master password from damage: the checksum, which needs no
// key, finds a header damaged on disk; a header that is whole but whose key
// check does not match the key derived from the password means the password
// is wrong. Only a header forged with a new checksum reads as a wrong
// password, and it still opens nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/file_stamp.h"
#include "store/line_list.h"
#include "store/safe_write.h"
#include "store/secret_memory.h"
#include "store/store_errors.h"

// The vault's name beside settings.cvl: its own extension, so that nothing
// takes it for one of the plain line files, and one file, so that a sync
// tool can never deliver half of a change.
inline constexpr const char* kVaultFileName = "sites.cvault";

inline constexpr const char* kWrongMasterPassword = "The master password is not right.";

// The cost of making the key from the master password (Argon2id).
struct VaultKdf {
    std::uint64_t passes = 0;
    std::uint64_t memoryBytes = 0;
    bool operator==(const VaultKdf&) const = default;
};

// Never less than this, so a changed header cannot weaken the key.
inline constexpr VaultKdf kMinimumVaultKdf{2, std::uint64_t(64) << 20};
// Never more than this, so a changed header cannot make opening take hours
// or more memory than a desktop has to spare.
inline constexpr VaultKdf kMaximumVaultKdf{256, std::uint64_t(1) << 30};

// The cost whose derivation takes about targetSeconds here when the machine
// is otherwise idle: measured (in processor time) at the minimum and at four
// times its passes, then scaled. Takes well under a second.
VaultKdf TuneVaultKdf(double targetSeconds = 1.0);
// The cost for a machine where a derivation over the minimum memory takes
// fixedSeconds and secondsPerPass for every pass: the passes that fill
// targetSeconds, within the bounds.
VaultKdf VaultKdfFor(double fixedSeconds, double secondsPerPass, double targetSeconds = 1.0);

// Why a vault was not opened: what() is the text to show.
class VaultError : public StoreError {
public:
    enum class Kind {
        // The master password given is not the one the vault was locked with.
        WrongPassword,
        // The file is no vault this program can read, is damaged, cut short
        // or changed; the reason is in the text.
        Damaged,
        // A key kept from an earlier unlock does not open it: the vault was
        // locked again since, with a new salt or another master password.
        OtherKey,
    };
    VaultError(Kind kind, const std::string& text) : StoreError(text), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The key made from a master password, with the salt and cost it was made
// with, kept for writes after the unlock so that they need not derive it
// again. Lives in locked memory and is wiped with the object.
class VaultKey {
public:
    // A new key for a master password being set or changed: a new random
    // salt. Takes as long as the cost says.
    static VaultKey Create(std::string_view masterPassword, const VaultKdf& kdf);

    const VaultKdf& Kdf() const { return kdf_; }
    using Salt = std::array<unsigned char, 16>;
    const Salt& SaltBytes() const { return salt_; }
    // Whether masterPassword makes this key (with its salt and cost); takes
    // as long as a derivation.
    bool MadeFrom(std::string_view masterPassword) const;

private:
    friend class VaultCodec;
    VaultKey(std::string_view masterPassword, const VaultKdf& kdf, const Salt& salt);
    // The stream's key, then the key of the key check.
    SecretBytes keys_;
    VaultKdf kdf_;
    Salt salt_{};
};

// The two files' bytes out of a vault, each in a block of its own, ready for
// LineList, and the default values' lines when the vault holds them
// (hasDefaults; vaults of format 2 and 1 do not). Bytes still held when the
// object goes are wiped first.
struct VaultContents {
    FileBytes passwords, encoded, defaults;
    bool hasDefaults = false;
    VaultContents() = default;
    VaultContents(VaultContents&&) = default;
    VaultContents& operator=(VaultContents&& other) noexcept;
    ~VaultContents();
};

struct UnlockedVault {
    VaultContents contents;
    VaultKey key;
};

// The salt in a vault's header, when the header is whole (needs no key);
// none for a file that is no readable vault.
std::optional<VaultKey::Salt> VaultSaltOf(const std::string& path);

// Opens a vault with the master password: the key is made with the salt and
// cost of its header. Throws VaultError (WrongPassword or Damaged; nothing is
// returned and no decrypted byte is left behind), or "Cannot open file" when
// the file cannot be read. *stamp gets the stamp of the file read.
UnlockedVault UnlockVault(const std::string& path, std::string_view masterPassword, FileStamp* stamp = nullptr);
// Opens it again with a key kept from an unlock, as after it changed on disk
// or for a copy of it: throws VaultError OtherKey when the vault was locked
// with another salt, cost or master password since.
VaultContents ReadVault(const std::string& path, const VaultKey& key, FileStamp* stamp = nullptr);

// The bytes of a vault holding the bytes of both sources, for StagedFile.
// Every write gets fresh stream headers. Each source is called twice, to
// measure and then to encrypt, and must give the same bytes both times (a
// write whose sources changed in between throws StoreError); the pieces it
// gives must stay as they are until the write ends, since they are sealed
// where they are, on other threads. The key is used where it is, so it must
// outlive the returned source.
// With defaults (which must outlive the returned source), the vault holds
// them too (format 3); without, it is written as before them (format 2).
ByteSource VaultBytes(const VaultKey& key, ByteSource passwords, ByteSource encoded,
                      const std::string* defaults = nullptr);
// Writes a vault crash-safely; returns the stamp of the file written.
FileStamp WriteVault(const std::string& path, const VaultKey& key, const ByteSource& passwords,
                     const ByteSource& encoded, const std::string* defaults = nullptr);

/*
 * Locks two byte sources, with optional default values, into one vault file and opens such files
 * again. The password and the header's salt give a VaultKey, whose two halves encrypt the contents
 * and check the password. Reading goes through ReadHeader, the key check and VaultCodec::Decrypt,
 * with each stage relying on the tests of the one before it. Writing runs through VaultBytes,
 * which measures the sources, and VaultCodec::Encrypt, which writes header, sizes and defaults
 * before the body. Both sides keep a single stream state through those pieces, so their order is
 * part of the format.
 */
#include "store/vault_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sodium.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "store/line_file.h"
#include "store/vault_body.h"

namespace {

constexpr unsigned char kMagic[8] = {'C', 'O', 'R', 'V', 'A', 'U', 'L', 'T'};
// Written: every segment of the body a stream of its own, and the default
// values sealed before it (format 3), or without them (format 2). Read:
// those, and the single stream of format 1.
constexpr std::uint32_t kFormatVersion = kVaultDefaultsFormat;
// Written when the caller passes no default values, so that their absence can be told from empty
// ones.
constexpr std::uint32_t kWithoutDefaultsVersion = 2;
constexpr std::uint32_t kFirstFormatVersion = 1;
constexpr std::uint32_t kArgon2id13 = 1;

// Where each header field begins; a field ends where the next one starts. The order matters: the
// key check covers everything before it, and the checksum covers the key check as well.
constexpr std::size_t kVersionAt = 8, kKdfAt = 12, kPassesAt = 16, kMemoryAt = 24, kSaltAt = 32, kStreamAt = 48,
                      kKeyCheckAt = 72, kChecksumAt = 104, kHeaderSize = kVaultHeaderSize;
constexpr std::size_t kKeyCheckSize = kChecksumAt - kKeyCheckAt, kChecksumSize = kHeaderSize - kChecksumAt;
// These tie the layout to the library's sizes, so a mismatch stops the build instead of yielding
// files that cannot be read back.
static_assert(kStreamAt + crypto_secretstream_xchacha20poly1305_HEADERBYTES == kKeyCheckAt);
static_assert(kSaltAt + crypto_pwhash_SALTBYTES == kStreamAt);
static_assert(crypto_secretstream_xchacha20poly1305_KEYBYTES == crypto_kdf_KEYBYTES);
static_assert(kChecksumAt + 16 == kHeaderSize);

constexpr std::size_t kKeySize = crypto_secretstream_xchacha20poly1305_KEYBYTES;
constexpr std::size_t kExtra = kVaultPartExtra;
constexpr std::size_t kSizesSize = kVaultSizesSize;
// No store comes near this; it keeps the size arithmetic far from overflow.
constexpr std::uint64_t kLargestSection = std::uint64_t(1) << 48;
// Two lines of default values never come near this.
constexpr std::uint64_t kLargestDefaults = kVaultPartSize;

constexpr unsigned char kMessage = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
constexpr unsigned char kFinal = crypto_secretstream_xchacha20poly1305_TAG_FINAL;
// The subkeys' purpose, for the key derivation's context.
constexpr char kSubkeyContext[crypto_kdf_CONTEXTBYTES] = {'C', 'V', 'L', 'V', 'A', 'U', 'L', 'T'};

using StreamState = crypto_secretstream_xchacha20poly1305_state;

// Numbers are stored lowest byte first, independent of the machine: 258 becomes 2, 1, 0, 0.
void Put32(unsigned char* at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<unsigned char>(value >> (8 * k));
}
void Put64(unsigned char* at, std::uint64_t value) {
    for (int k = 0; k < 8; ++k) at[k] = static_cast<unsigned char>(value >> (8 * k));
}
// Starts at the highest byte, the reverse of Put32: 2, 1, 0, 0 gives 0 * 256 + 1, then 1 * 256 + 2
// = 258.
std::uint32_t Get32(const unsigned char* at) {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k) value = (value << 8) | at[k];
    return value;
}
std::uint64_t Get64(const unsigned char* at) {
    std::uint64_t value = 0;
    for (int k = 7; k >= 0; --k) value = (value << 8) | at[k];
    return value;
}

VaultError Damaged(const std::string& path, const std::string& reason) {
    return VaultError(VaultError::Kind::Damaged, "The vault \"" + path + "\" cannot be opened: " + reason);
}

// Rounds down to whole mebibytes; used for messages only.
std::string Mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The key check: a keyed hash of the header up to it.
void KeyCheckOf(const unsigned char* header, const unsigned char* checkKey, unsigned char* check) {
    ::crypto_generichash(check, kKeyCheckSize, header, kKeyCheckAt, checkKey, kKeySize);
}

// No key goes into this hash, so a damaged header can be told from a wrong password before any key
// is derived.
void ChecksumOf(const unsigned char* header, unsigned char* checksum) {
    ::crypto_generichash(checksum, kChecksumSize, header, kChecksumAt, nullptr, 0);
}

// Reads a vault's bytes in order, several parts per call.
class VaultInput {
public:
    // stamp may be null, as VaultSaltOf passes it. The size kept here is the one from opening;
    // Decrypt compares it with the size the plan asks for.
    VaultInput(const std::string& path, FileStamp* stamp) : path_(path) {
        std::size_t size = 0;
        fd_ = OpenDataFile(path, stamp, size);
        fileSize_ = size;
        // Only the header, the sizes and the default values are read here;
        // the body is read where each segment lies.
        buffer_.resize(kHeaderSize + kSizesSize + kVaultDefaultsSizeSize + kExtra);
    }
    ~VaultInput() { ::close(fd_); }
    // The object owns its descriptor; a copy would close it a second time.
    VaultInput(const VaultInput&) = delete;
    VaultInput& operator=(const VaultInput&) = delete;

    std::uint64_t FileSize() const { return fileSize_; }

    // Lent, not handed over: the input must stay alive while the body is read through it.
    int Descriptor() const { return fd_; }

    // The next count bytes, or fewer where the file ends.
    std::pair<const unsigned char*, std::size_t> Take(std::size_t count) {
        // The pointer given out points into buffer_ and holds only until the next Take, which may
        // move the bytes or enlarge the block.
        if (end_ - next_ < count) Refill(count);
        const std::size_t got = std::min(count, end_ - next_);
        const unsigned char* at = buffer_.data() + next_;
        next_ += got;
        return {at, got};
    }
    // Whether the file holds any byte at offset.
    bool MoreBytesAt(std::uint64_t offset) const {
        // Asks the file itself instead of the size noted at opening, so it notices bytes added
        // since then.
        unsigned char byte = 0;
        for (;;) {
            const ssize_t got = ::pread(fd_, &byte, 1, static_cast<off_t>(offset));
            if (got >= 0) return got > 0;
            if (errno != EINTR) throw CannotOpenError(path_, errno);
        }
    }

private:
    void Refill(std::size_t count) {
        // Unread bytes move to the front, and end_ must shrink by the old next_ before that is
        // reset. With next_ 120 and end_ 161, 41 bytes remain and end_ becomes 41.
        std::memmove(buffer_.data(), buffer_.data() + next_, end_ - next_);
        end_ -= next_;
        next_ = 0;
        if (buffer_.size() < count) buffer_.resize(count);
        while (end_ < count) {
            // Reads up to the buffer's end, maybe more than asked for; the surplus stays for the
            // next Take.
            const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
            if (got < 0) {
                if (errno == EINTR) continue;
                throw CannotOpenError(path_, errno);
            }
            // End of file: Take then returns fewer bytes, and its callers report the vault as cut
            // short.
            if (got == 0) return;
            end_ += static_cast<std::size_t>(got);
        }
    }

    std::string path_;
    int fd_ = -1;
    std::uint64_t fileSize_ = 0;
    std::vector<unsigned char> buffer_;
    std::size_t next_ = 0, end_ = 0;
};

// The header as read, checked for what needs no key.
struct Header {
    // Kept exactly as read, because the raw bytes are hashed for the key check and serve as
    // additional data when decrypting.
    unsigned char bytes[kHeaderSize];
    std::uint32_t version = 0;
    VaultKdf kdf;
    VaultKey::Salt salt;
};

// Tests run from the general to the particular: beginning, length, version, checksum, then the key
// derivation's settings. No password is needed, so a file that is no vault is turned away without
// the slow derivation.
Header ReadHeader(VaultInput& input, const std::string& path) {
    const auto [at, got] = input.Take(kHeaderSize);
    // Only the bytes present are compared. A file of 5 matching bytes, or an empty one, is thus
    // reported as cut short and not as something other than a vault.
    const std::size_t magicGot = std::min(got, sizeof kMagic);
    if (std::memcmp(at, kMagic, magicGot) != 0) {
        throw Damaged(path, "it is not a Corvalen vault (it does not begin as one does)");
    }
    if (got < kHeaderSize) {
        throw Damaged(path,
                      "it is cut short (" + std::to_string(input.FileSize()) + " bytes, fewer than a vault's header)");
    }
    Header header;
    std::memcpy(header.bytes, at, kHeaderSize);
    header.version = Get32(header.bytes + kVersionAt);
    // Comes before the checksum, so a vault with an unknown format number is reported as such,
    // wherever that format may keep its checksum.
    if (const std::uint32_t version = header.version;
        version != kFormatVersion && version != kWithoutDefaultsVersion && version != kFirstFormatVersion) {
        throw Damaged(
            path, "it has format version " + std::to_string(version) + ", which this version of Corvalen cannot read");
    }
    unsigned char checksum[kChecksumSize];
    ChecksumOf(header.bytes, checksum);
    if (::sodium_memcmp(checksum, header.bytes + kChecksumAt, kChecksumSize) != 0) {
        throw Damaged(path, "its header is damaged");
    }
    if (Get32(header.bytes + kKdfAt) != kArgon2id13) {
        throw Damaged(path, "its header names a key derivation that Corvalen does not know");
    }
    header.kdf = {Get64(header.bytes + kPassesAt), Get64(header.bytes + kMemoryAt)};
    const VaultKdf& kdf = header.kdf;
    // Checked before any derivation starts, so a header cannot demand unlimited time or memory.
    if (kdf.passes < kMinimumVaultKdf.passes || kdf.memoryBytes < kMinimumVaultKdf.memoryBytes ||
        kdf.passes > kMaximumVaultKdf.passes || kdf.memoryBytes > kMaximumVaultKdf.memoryBytes) {
        throw Damaged(path, "its header asks for a key derivation of " + std::to_string(kdf.passes) + " passes over " +
                                Mebibytes(kdf.memoryBytes) + ", outside the " +
                                std::to_string(kMinimumVaultKdf.passes) + " to " +
                                std::to_string(kMaximumVaultKdf.passes) + " passes over " +
                                Mebibytes(kMinimumVaultKdf.memoryBytes) + " to " +
                                Mebibytes(kMaximumVaultKdf.memoryBytes) + " that Corvalen accepts");
    }
    std::memcpy(header.salt.data(), header.bytes + kSaltAt, header.salt.size());
    return header;
}

}  // namespace

// The cryptography of the vault on both sides, with access to the key.
class VaultCodec {
public:
    // keys_ holds two keys of kKeySize bytes in a row: the first for the streams, the second for
    // the key check.
    static const unsigned char* StreamKey(const VaultKey& key) { return key.keys_.data(); }
    static const unsigned char* CheckKey(const VaultKey& key) { return key.keys_.data() + kKeySize; }
    static VaultKey Derive(std::string_view password, const VaultKdf& kdf, const VaultKey::Salt& salt) {
        return VaultKey(password, kdf, salt);
    }

    static VaultContents Decrypt(VaultInput& input, const Header& header, const VaultKey& key, const std::string& path);
    static void Encrypt(const VaultKey& key, std::uint64_t passwordsSize, std::uint64_t encodedSize,
                        const ByteSource& passwords, const ByteSource& encoded, const std::string* defaults,
                        const std::function<void(std::string_view)>& write);
};

// The slow password hash gives one master key, and two subkeys numbered 1 and 2 are derived from
// it. The stored key check therefore depends on a different key than the encryption. The settings
// and the salt are kept, because MadeFrom needs them to repeat the derivation and Encrypt to write
// them into the header.
VaultKey::VaultKey(std::string_view masterPassword, const VaultKdf& kdf, const Salt& salt)
    : keys_(2 * kKeySize), kdf_(kdf), salt_(salt) {
    SecretBytes master(crypto_kdf_KEYBYTES);
    // A failure is reported as lack of memory, which is what makes this call fail once the
    // settings are within the library's limits.
    if (::crypto_pwhash(master.data(), master.size(), masterPassword.data(), masterPassword.size(), salt_.data(),
                        kdf.passes, static_cast<std::size_t>(kdf.memoryBytes), crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw StoreError("There is not enough memory to make the key from the master password (" +
                         Mebibytes(kdf.memoryBytes) + " are needed)");
    }
    ::crypto_kdf_derive_from_key(keys_.data(), kKeySize, 1, kSubkeyContext, master.data());
    ::crypto_kdf_derive_from_key(keys_.data() + kKeySize, kKeySize, 2, kSubkeyContext, master.data());
}

// A new random salt for each call, so the same password gives a different key every time. The
// library must be ready before the random bytes are drawn.
VaultKey VaultKey::Create(std::string_view masterPassword, const VaultKdf& kdf) {
    RequireCryptography();
    Salt salt;
    ::randombytes_buf(salt.data(), salt.size());
    return VaultKey(masterPassword, kdf, salt);
}

// Repeats the whole derivation with the stored settings and salt, so it takes as long as
// unlocking. The comparison takes the same time wherever the keys differ.
bool VaultKey::MadeFrom(std::string_view masterPassword) const {
    const VaultKey other(masterPassword, kdf_, salt_);
    return ::sodium_memcmp(other.keys_.data(), keys_.data(), keys_.size()) == 0;
}

// The old contents are wiped before their blocks are replaced. Without the test for
// self-assignment, the object would wipe the very bytes it is to keep.
VaultContents& VaultContents::operator=(VaultContents&& other) noexcept {
    if (this != &other) {
        WipeFileBytes(passwords);
        WipeFileBytes(encoded);
        WipeFileBytes(defaults);
        passwords = std::move(other.passwords);
        encoded = std::move(other.encoded);
        defaults = std::move(other.defaults);
        hasDefaults = other.hasDefaults;
        // The blocks have moved here, so the sizes left behind must not go on describing them when
        // other is destroyed.
        other.passwords.size = other.encoded.size = other.defaults.size = 0;
    }
    return *this;
}

VaultContents::~VaultContents() {
    WipeFileBytes(passwords);
    WipeFileBytes(encoded);
    WipeFileBytes(defaults);
}

// Opens sizes, default values and body in the order they were sealed, checking at each step
// whether more should follow. The sizes decide everything after them, so they are authenticated
// and bounded before a plan is made or a section's block is allocated.
VaultContents VaultCodec::Decrypt(VaultInput& input, const Header& header, const VaultKey& key,
                                  const std::string& path) {
    SecretBytes state(sizeof(StreamState));
    auto* stream = reinterpret_cast<StreamState*>(state.data());
    if (::crypto_secretstream_xchacha20poly1305_init_pull(stream, header.bytes + kStreamAt, StreamKey(key)) != 0) {
        throw Damaged(path, "its header is damaged");
    }

    const bool withDefaults = header.version >= kVaultDefaultsFormat;
    // 16 bytes for the two section sizes, or 24 with the size of the default values.
    const std::size_t sizesSize = kSizesSize + (withDefaults ? kVaultDefaultsSizeSize : 0);
    unsigned char sizes[kSizesSize + kVaultDefaultsSizeSize];
    unsigned long long sizesLength = 0;
    unsigned char tag = 0;
    const auto [sealedSizes, sealedGot] = input.Take(sizesSize + kExtra);
    if (sealedGot < sizesSize + kExtra) throw Damaged(path, "it is cut short (it ends after its header)");
    // The whole header is the additional data, so changing any of its bytes makes this fail, even
    // with a checksum made to match.
    if (::crypto_secretstream_xchacha20poly1305_pull(stream, sizes, &sizesLength, &tag, sealedSizes, sealedGot,
                                                     header.bytes, kHeaderSize) != 0 ||
        sizesLength != sizesSize) {
        throw Damaged(path, "its contents are damaged or do not belong to its header");
    }
    const std::uint64_t sectionSizes[2] = {Get64(sizes), Get64(sizes + 8)};
    const std::uint64_t defaultsSize = withDefaults ? Get64(sizes + kSizesSize) : 0;
    // Comes before PlanBody, whose sums and segment list grow with these numbers.
    if (sectionSizes[0] > kLargestSection || sectionSizes[1] > kLargestSection || defaultsSize > kLargestDefaults) {
        throw Damaged(path, "its contents are damaged (sizes beyond any store)");
    }
    const BodyPlan plan = PlanBody(header.version, sectionSizes, defaultsSize);
    // The sizes carry the final tag only if nothing follows them: no body and no default values.
    if (tag != (plan.parts == 0 && !withDefaults ? kFinal : kMessage)) {
        throw Damaged(path, "its contents are damaged (a misplaced end mark)");
    }
    const std::uint64_t expected = plan.fileSize;
    // The exact length is known from the sizes alone, so a short or overlong file is reported
    // before memory for the sections is taken.
    if (input.FileSize() < expected) {
        throw Damaged(path, "it is cut short (" + std::to_string(input.FileSize()) + " of " + std::to_string(expected) +
                                " bytes)");
    }
    if (input.FileSize() > expected) {
        throw Damaged(path,
                      "it has bytes after its end (" + std::to_string(input.FileSize() - expected) + " too many)");
    }

    VaultContents contents;
    if (withDefaults) {
        // Sealed whole in the header's stream, after the sizes.
        const auto [sealedDefaults, defaultsGot] = input.Take(static_cast<std::size_t>(defaultsSize) + kExtra);
        // Still needed after the size test, since the file may have become shorter since it was
        // opened.
        if (defaultsGot < defaultsSize + kExtra) throw Damaged(path, "it is cut short (it ends after its sizes)");
        contents.defaults.block = PageBuffer(static_cast<std::size_t>(defaultsSize));
        contents.defaults.size = static_cast<std::size_t>(defaultsSize);
        unsigned long long defaultsLength = 0;
        if (::crypto_secretstream_xchacha20poly1305_pull(
                stream, reinterpret_cast<unsigned char*>(contents.defaults.block.data()), &defaultsLength, &tag,
                sealedDefaults, defaultsGot, header.bytes, kHeaderSize) != 0 ||
            defaultsLength != defaultsSize) {
            throw Damaged(path, "its contents are damaged or do not belong to its header");
        }
        // The default values end the header's stream only when the body is empty; otherwise
        // segment 0 continues it.
        if (tag != (plan.parts == 0 ? kFinal : kMessage)) {
            throw Damaged(path, "its contents are damaged (a misplaced end mark)");
        }
        // Set even when the default values are empty. Vaults of the earlier formats leave it
        // unset, so the caller can tell the two cases apart.
        contents.hasDefaults = true;
    }
    // The order gives the section numbers used in the plan: 0 for the passwords, 1 for the encoded
    // file.
    FileBytes* const targets[2] = {&contents.passwords, &contents.encoded};
    unsigned char* sections[2];
    for (int section = 0; section < 2; ++section) {
        // Exactly the size: the block is never grown, which could leave a
        // copy of the decrypted bytes behind.
        targets[section]->block = PageBuffer(static_cast<std::size_t>(sectionSizes[section]));
        targets[section]->size = static_cast<std::size_t>(sectionSizes[section]);
        sections[section] = reinterpret_cast<unsigned char*>(targets[section]->block.data());
    }
    try {
        // The state is passed as it stands after the sizes and default values. Segment 0 picks up
        // exactly there, so this call cannot come earlier.
        OpenBody(input.Descriptor(), path, plan, StreamKey(key), header.bytes, *stream, sections);
    } catch (const BodyDamage& damage) {
        // The body's code reports only a reason; the vault's name is added here.
        throw Damaged(path, damage.reason);
    }
    // The size was checked before; a file that grew while it was read is not
    // the file that was measured.
    if (input.MoreBytesAt(expected)) throw Damaged(path, "it has bytes after its end");
    return contents;
}

// Writes the pieces in the order Decrypt reads them. The sizes go out first, so they must be known
// before the sources run. A source that then gives more or fewer bytes makes the sealer throw,
// after part of the output may already have been written.
void VaultCodec::Encrypt(const VaultKey& key, std::uint64_t passwordsSize, std::uint64_t encodedSize,
                         const ByteSource& passwords, const ByteSource& encoded, const std::string* defaults,
                         const std::function<void(std::string_view)>& write) {
    // The same limit as in Decrypt, so nothing is written that could not be read back.
    if (defaults && defaults->size() > kLargestDefaults)
        throw StoreError("The default values are too long to be kept in the vault");
    SecretBytes state(sizeof(StreamState));
    auto* stream = reinterpret_cast<StreamState*>(state.data());
    // A null pointer means no default values and selects format 2; an empty string is still format
    // 3.
    const std::uint32_t version = defaults ? kFormatVersion : kWithoutDefaultsVersion;
    const std::size_t sizesSize = kSizesSize + (defaults ? kVaultDefaultsSizeSize : 0);
    // Header and sealed sizes are built in one block and written together: 120 + 24 + 17 = 161
    // bytes with default values, 153 without.
    unsigned char start[kHeaderSize + kSizesSize + kVaultDefaultsSizeSize + kExtra] = {};
    unsigned char* const header = start;
    std::memcpy(header, kMagic, sizeof kMagic);
    Put32(header + kVersionAt, version);
    Put32(header + kKdfAt, kArgon2id13);
    Put64(header + kPassesAt, key.Kdf().passes);
    Put64(header + kMemoryAt, key.Kdf().memoryBytes);
    std::memcpy(header + kSaltAt, key.SaltBytes().data(), key.SaltBytes().size());
    // A fresh stream header (random nonce) for every write.
    ::crypto_secretstream_xchacha20poly1305_init_push(stream, header + kStreamAt, StreamKey(key));
    // Must follow the stream header, which lies in the hashed bytes; the checksum comes last
    // because it covers the key check. Both have to be in place before the sizes are sealed, as
    // that takes the finished header as additional data.
    KeyCheckOf(header, CheckKey(key), header + kKeyCheckAt);
    ChecksumOf(header, header + kChecksumAt);

    const std::uint64_t sectionSizes[2] = {passwordsSize, encodedSize};
    // Made from the same numbers that are sealed below, so the reader arrives at the same plan.
    const BodyPlan plan = PlanBody(version, sectionSizes, defaults ? defaults->size() : 0);
    unsigned char sizes[kSizesSize + kVaultDefaultsSizeSize];
    Put64(sizes, passwordsSize);
    Put64(sizes + 8, encodedSize);
    if (defaults) Put64(sizes + kSizesSize, defaults->size());
    ::crypto_secretstream_xchacha20poly1305_push(stream, start + kHeaderSize, nullptr, sizes, sizesSize, header,
                                                 kHeaderSize, plan.parts == 0 && !defaults ? kFinal : kMessage);
    write({reinterpret_cast<const char*>(start), kHeaderSize + sizesSize + kExtra});
    if (defaults) {
        // Sealed apart from start because the length varies; the extra bytes are added even when
        // there is nothing to seal.
        SecretBytes sealed(defaults->size() + kExtra);
        ::crypto_secretstream_xchacha20poly1305_push(
            stream, sealed.data(), nullptr, reinterpret_cast<const unsigned char*>(defaults->data()), defaults->size(),
            header, kHeaderSize, plan.parts == 0 ? kFinal : kMessage);
        write({reinterpret_cast<const char*>(sealed.data()), sealed.size()});
    }

    // Made only now, because it copies the stream state, which must already have passed the sizes
    // and default values. The plan, the header and write are locals or parameters here and outlast
    // it.
    BodySealer sealer(plan, StreamKey(key), header, *stream, write);
    // The first section must be complete before the second begins; the sealer refuses them the
    // other way round.
    passwords([&sealer](std::string_view piece) { sealer.Add(0, piece); });
    encoded([&sealer](std::string_view piece) { sealer.Add(1, piece); });
    // Waits until the last segment is written. Leaving without it could drop sealed segments and
    // would lose the error of a failed write.
    sealer.Finish();
}

namespace {

// Runs the source once just to count. Every source is thus run twice for one vault and must give
// the same number of bytes both times.
std::uint64_t MeasureBytes(const ByteSource& source) {
    std::uint64_t size = 0;
    source([&size](std::string_view piece) { size += piece.size(); });
    return size;
}

}  // namespace

// The header is checked first because the derivation is slow by design. Its settings and salt come
// from the file, so the password is all the caller must know.
UnlockedVault UnlockVault(const std::string& path, std::string_view masterPassword, FileStamp* stamp) {
    RequireCryptography();
    VaultInput input(path, stamp);
    const Header header = ReadHeader(input, path);
    VaultKey key = VaultCodec::Derive(masterPassword, header.kdf, header.salt);
    unsigned char check[kKeyCheckSize];
    KeyCheckOf(header.bytes, VaultCodec::CheckKey(key), check);
    // The header's checksum already matched, so a difference here is put down to the password and
    // not to damage.
    if (::sodium_memcmp(check, header.bytes + kKeyCheckAt, kKeyCheckSize) != 0) {
        throw VaultError(VaultError::Kind::WrongPassword, kWrongMasterPassword);
    }
    VaultContents contents = VaultCodec::Decrypt(input, header, key, path);
    return {std::move(contents), std::move(key)};
}

// Reads no further than the header and needs no password. An empty result covers every StoreError
// alike, be it a file that cannot be opened or a damaged header.
std::optional<VaultKey::Salt> VaultSaltOf(const std::string& path) {
    try {
        RequireCryptography();
        VaultInput input(path, nullptr);
        return ReadHeader(input, path).salt;
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

// Opens the vault with a key made earlier, which spares the slow derivation. That works only while
// the file still carries that key's settings and salt.
VaultContents ReadVault(const std::string& path, const VaultKey& key, FileStamp* stamp) {
    RequireCryptography();
    VaultInput input(path, stamp);
    const Header header = ReadHeader(input, path);
    unsigned char check[kKeyCheckSize];
    KeyCheckOf(header.bytes, VaultCodec::CheckKey(key), check);
    // A key from another Create has another salt even for the same password, so a vault locked
    // with one is noticed here. The key check then confirms the key itself.
    if (header.kdf != key.Kdf() || header.salt != key.SaltBytes() ||
        ::sodium_memcmp(check, header.bytes + kKeyCheckAt, kKeyCheckSize) != 0) {
        throw VaultError(VaultError::Kind::OtherKey, "The vault \"" + path +
                                                         "\" was locked anew since it was opened; its master "
                                                         "password is needed again");
    }
    return VaultCodec::Decrypt(input, header, key, path);
}

// Nothing is encrypted until the returned source is run, and each run draws new random nonces, so
// two runs give different bytes. The key and the default values are not copied and must outlive
// the returned source; the two sources are moved into it.
ByteSource VaultBytes(const VaultKey& key, ByteSource passwords, ByteSource encoded, const std::string* defaults) {
    return [&key, passwords = std::move(passwords), encoded = std::move(encoded),
            defaults](const std::function<void(std::string_view)>& write) {
        const std::uint64_t passwordsSize = MeasureBytes(passwords), encodedSize = MeasureBytes(encoded);
        VaultCodec::Encrypt(key, passwordsSize, encodedSize, passwords, encoded, defaults, write);
    };
}

// The stamp is asked for after Commit, so it belongs to the file as put in place. If encrypting
// throws, Commit is not reached.
FileStamp WriteVault(const std::string& path, const VaultKey& key, const ByteSource& passwords,
                     const ByteSource& encoded, const std::string* defaults) {
    StagedFile staged(path, VaultBytes(key, passwords, encoded, defaults));
    staged.Commit();
    return staged.Stamp();
}

namespace {

// Processor time of the calling thread alone, as seconds with a fraction: 2 s and 500000000 ns
// give 2.5.
double ThreadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

// Finds how many passes fit into the time left after the fixed cost. A target of 1 s with 0.2 s
// fixed and 0.2 s per pass gives 4 passes, before the limits are applied. The memory is always the
// minimum.
VaultKdf VaultKdfFor(double fixedSeconds, double secondsPerPass, double targetSeconds) {
    // Nothing can be divided by a cost of zero or less; passes that seem to cost nothing get the
    // largest number allowed.
    if (secondsPerPass <= 0) return {kMaximumVaultKdf.passes, kMinimumVaultKdf.memoryBytes};
    // The small allowance keeps a quotient such as 0.6 / 0.2 from landing
    // just below the whole number it stands for.
    const double fitting = std::floor((targetSeconds - fixedSeconds) / secondsPerPass + 1e-9);
    // A fixed cost above the target makes the quotient negative. The limits are applied while it
    // is still a double, because converting a negative or huge one to an unsigned integer is
    // undefined.
    const double passes = std::clamp(fitting, double(kMinimumVaultKdf.passes), double(kMaximumVaultKdf.passes));
    return {static_cast<std::uint64_t>(passes), kMinimumVaultKdf.memoryBytes};
}

// Solves two measurements for two unknowns. If 3 passes took 0.5 s and 12 took 1.4 s, a pass would
// cost 0.9 / 9 = 0.1 s and the fixed part 0.5 - 0.3 = 0.2 s, so a target of 1 s would fit 8
// passes.
VaultKdf TuneVaultKdf(double targetSeconds) {
    // The memory stays at the minimum, so that a vault made on a large
    // machine still opens on a small one; the passes take up the time.
    // Taking the memory costs time of its own (on some machines as much as
    // several passes), so two derivations far enough apart for the
    // difference to stand out from noise tell it from the time per pass.
    // The thread's processor time, not the clock's: other programs busy at
    // the moment of measuring would otherwise set the cost for good.
    const auto timed = [](std::uint64_t passes) {
        const double start = ThreadSeconds();
        // The key is thrown away; only the time it took counts. Create also draws a salt, a
        // negligible part of the measurement.
        VaultKey::Create("a password to time the key derivation", {passes, kMinimumVaultKdf.memoryBytes});
        return ThreadSeconds() - start;
    };
    const std::uint64_t few = kMinimumVaultKdf.passes, more = 4 * few;
    const double atFew = timed(few), atMore = timed(more);
    const double perPass = (atMore - atFew) / double(more - few);
    // Should the second still come out the quicker, it alone decides.
    if (perPass <= 0) return VaultKdfFor(0, atMore / double(more), targetSeconds);
    // Noise can push the computed fixed cost below zero, which would make room for more passes
    // than the target allows; it counts as zero then.
    return VaultKdfFor(std::max(0.0, atFew - perPass * double(few)), perPass, targetSeconds);
}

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

namespace {

constexpr unsigned char kMagic[8] = {'C', 'O', 'R', 'V', 'A', 'U', 'L', 'T'};
constexpr std::uint32_t kFormatVersion = 1;
constexpr std::uint32_t kArgon2id13 = 1;

constexpr std::size_t kVersionAt = 8, kKdfAt = 12, kPassesAt = 16, kMemoryAt = 24, kSaltAt = 32, kStreamAt = 48,
                      kKeyCheckAt = 72, kChecksumAt = 104, kHeaderSize = 120;
constexpr std::size_t kKeyCheckSize = kChecksumAt - kKeyCheckAt, kChecksumSize = kHeaderSize - kChecksumAt;
static_assert(kStreamAt + crypto_secretstream_xchacha20poly1305_HEADERBYTES == kKeyCheckAt);
static_assert(kSaltAt + crypto_pwhash_SALTBYTES == kStreamAt);
static_assert(crypto_secretstream_xchacha20poly1305_KEYBYTES == crypto_kdf_KEYBYTES);

constexpr std::size_t kKeySize = crypto_secretstream_xchacha20poly1305_KEYBYTES;
constexpr std::size_t kExtra = crypto_secretstream_xchacha20poly1305_ABYTES;
// Plain bytes per encrypted part: small enough that a buffer of a few parts
// stays in the processor's cache, large enough that the 17 bytes each part
// adds do not count.
constexpr std::size_t kPartSize = 64 * 1024;
constexpr std::size_t kSizesSize = 16;
// No store comes near this; it keeps the size arithmetic far from overflow.
constexpr std::uint64_t kLargestSection = std::uint64_t(1) << 48;
// Several parts per read or write call.
constexpr std::size_t kBatchSize = 4 * (kPartSize + kExtra);

constexpr unsigned char kMessage = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
constexpr unsigned char kFinal = crypto_secretstream_xchacha20poly1305_TAG_FINAL;
// The subkeys' purpose, for the key derivation's context.
constexpr char kSubkeyContext[crypto_kdf_CONTEXTBYTES] = {'C', 'V', 'L', 'V', 'A', 'U', 'L', 'T'};

using StreamState = crypto_secretstream_xchacha20poly1305_state;

void Put32(unsigned char* at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<unsigned char>(value >> (8 * k));
}
void Put64(unsigned char* at, std::uint64_t value) {
    for (int k = 0; k < 8; ++k) at[k] = static_cast<unsigned char>(value >> (8 * k));
}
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

std::uint64_t PartsOf(std::uint64_t bytes) { return (bytes + kPartSize - 1) / kPartSize; }

std::uint64_t VaultSizeFor(std::uint64_t passwords, std::uint64_t encoded) {
    return kHeaderSize + kSizesSize + kExtra + passwords + encoded + (PartsOf(passwords) + PartsOf(encoded)) * kExtra;
}

VaultError Damaged(const std::string& path, const std::string& reason) {
    return VaultError(VaultError::Kind::Damaged, "The vault \"" + path + "\" cannot be opened: " + reason);
}

std::string Mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The key check: a keyed hash of the header up to it.
void KeyCheckOf(const unsigned char* header, const unsigned char* checkKey, unsigned char* check) {
    ::crypto_generichash(check, kKeyCheckSize, header, kKeyCheckAt, checkKey, kKeySize);
}

void ChecksumOf(const unsigned char* header, unsigned char* checksum) {
    ::crypto_generichash(checksum, kChecksumSize, header, kChecksumAt, nullptr, 0);
}

// Reads a vault's bytes in order, several parts per call.
class VaultInput {
public:
    VaultInput(const std::string& path, FileStamp* stamp) : path_(path) {
        // Without O_NONBLOCK, opening a named pipe would wait for a writer.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) throw CannotOpenError(path, errno);
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            const int reason = errno;
            ::close(fd_);
            throw CannotOpenError(path, reason);
        }
        if (!S_ISREG(info.st_mode)) {
            ::close(fd_);
            if (S_ISDIR(info.st_mode)) throw CannotOpenError(path, EISDIR);
            throw CannotOpenError(path, std::string(kNotARegularFile));
        }
        if (stamp) *stamp = FileStamp::Of(info);
        fileSize_ = static_cast<std::uint64_t>(info.st_size > 0 ? info.st_size : 0);
        buffer_.resize(kBatchSize);
    }
    ~VaultInput() { ::close(fd_); }
    VaultInput(const VaultInput&) = delete;
    VaultInput& operator=(const VaultInput&) = delete;

    std::uint64_t FileSize() const { return fileSize_; }

    // The next count bytes (at most kBatchSize), or fewer where the file ends.
    std::pair<const unsigned char*, std::size_t> Take(std::size_t count) {
        if (end_ - next_ < count) Refill(count);
        const std::size_t got = std::min(count, end_ - next_);
        const unsigned char* at = buffer_.data() + next_;
        next_ += got;
        return {at, got};
    }
    // Whether any byte follows what was taken.
    bool MoreBytes() {
        Refill(1);
        return end_ > next_;
    }

private:
    void Refill(std::size_t count) {
        std::memmove(buffer_.data(), buffer_.data() + next_, end_ - next_);
        end_ -= next_;
        next_ = 0;
        while (end_ < count) {
            const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
            if (got < 0) {
                if (errno == EINTR) continue;
                throw CannotOpenError(path_, errno);
            }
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
    unsigned char bytes[kHeaderSize];
    VaultKdf kdf;
    VaultKey::Salt salt;
};

Header ReadHeader(VaultInput& input, const std::string& path) {
    const auto [at, got] = input.Take(kHeaderSize);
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
    if (const std::uint32_t version = Get32(header.bytes + kVersionAt); version != kFormatVersion) {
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
    static const unsigned char* StreamKey(const VaultKey& key) { return key.keys_.data(); }
    static const unsigned char* CheckKey(const VaultKey& key) { return key.keys_.data() + kKeySize; }
    static VaultKey Derive(std::string_view password, const VaultKdf& kdf, const VaultKey::Salt& salt) {
        return VaultKey(password, kdf, salt);
    }

    static VaultContents Decrypt(VaultInput& input, const Header& header, const VaultKey& key, const std::string& path);
    static void Encrypt(const VaultKey& key, std::uint64_t passwordsSize, std::uint64_t encodedSize,
                        const ByteSource& passwords, const ByteSource& encoded,
                        const std::function<void(std::string_view)>& write);
};

VaultKey::VaultKey(std::string_view masterPassword, const VaultKdf& kdf, const Salt& salt)
    : keys_(2 * kKeySize), kdf_(kdf), salt_(salt) {
    SecretBytes master(crypto_kdf_KEYBYTES);
    if (::crypto_pwhash(master.data(), master.size(), masterPassword.data(), masterPassword.size(), salt_.data(),
                        kdf.passes, static_cast<std::size_t>(kdf.memoryBytes), crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw StoreError("There is not enough memory to make the key from the master password (" +
                         Mebibytes(kdf.memoryBytes) + " are needed)");
    }
    ::crypto_kdf_derive_from_key(keys_.data(), kKeySize, 1, kSubkeyContext, master.data());
    ::crypto_kdf_derive_from_key(keys_.data() + kKeySize, kKeySize, 2, kSubkeyContext, master.data());
}

VaultKey VaultKey::Create(std::string_view masterPassword, const VaultKdf& kdf) {
    RequireCryptography();
    Salt salt;
    ::randombytes_buf(salt.data(), salt.size());
    return VaultKey(masterPassword, kdf, salt);
}

bool VaultKey::MadeFrom(std::string_view masterPassword) const {
    const VaultKey other(masterPassword, kdf_, salt_);
    return ::sodium_memcmp(other.keys_.data(), keys_.data(), keys_.size()) == 0;
}

VaultContents& VaultContents::operator=(VaultContents&& other) noexcept {
    if (this != &other) {
        WipeFileBytes(passwords);
        WipeFileBytes(encoded);
        passwords = std::move(other.passwords);
        encoded = std::move(other.encoded);
        other.passwords.size = other.encoded.size = 0;
    }
    return *this;
}

VaultContents::~VaultContents() {
    WipeFileBytes(passwords);
    WipeFileBytes(encoded);
}

VaultContents VaultCodec::Decrypt(VaultInput& input, const Header& header, const VaultKey& key,
                                  const std::string& path) {
    SecretBytes state(sizeof(StreamState));
    auto* stream = reinterpret_cast<StreamState*>(state.data());
    if (::crypto_secretstream_xchacha20poly1305_init_pull(stream, header.bytes + kStreamAt, StreamKey(key)) != 0) {
        throw Damaged(path, "its header is damaged");
    }

    unsigned char sizes[kSizesSize];
    unsigned long long sizesLength = 0;
    unsigned char tag = 0;
    const auto [sealedSizes, sealedGot] = input.Take(kSizesSize + kExtra);
    if (sealedGot < kSizesSize + kExtra) throw Damaged(path, "it is cut short (it ends after its header)");
    if (::crypto_secretstream_xchacha20poly1305_pull(stream, sizes, &sizesLength, &tag, sealedSizes, sealedGot,
                                                     header.bytes, kHeaderSize) != 0 ||
        sizesLength != kSizesSize) {
        throw Damaged(path, "its contents are damaged or do not belong to its header");
    }
    const std::uint64_t sectionSizes[2] = {Get64(sizes), Get64(sizes + 8)};
    if (sectionSizes[0] > kLargestSection || sectionSizes[1] > kLargestSection) {
        throw Damaged(path, "its contents are damaged (sizes beyond any store)");
    }
    const std::uint64_t parts = PartsOf(sectionSizes[0]) + PartsOf(sectionSizes[1]);
    if (tag != (parts == 0 ? kFinal : kMessage)) throw Damaged(path, "its contents are damaged (a misplaced end mark)");
    const std::uint64_t expected = VaultSizeFor(sectionSizes[0], sectionSizes[1]);
    if (input.FileSize() < expected) {
        throw Damaged(path, "it is cut short (" + std::to_string(input.FileSize()) + " of " + std::to_string(expected) +
                                " bytes)");
    }
    if (input.FileSize() > expected) {
        throw Damaged(path,
                      "it has bytes after its end (" + std::to_string(input.FileSize() - expected) + " too many)");
    }

    VaultContents contents;
    FileBytes* const targets[2] = {&contents.passwords, &contents.encoded};
    std::uint64_t part = 0;
    for (int section = 0; section < 2; ++section) {
        FileBytes& target = *targets[section];
        // Exactly the size: the block is never grown, which could leave a
        // copy of the decrypted bytes behind.
        target.block = PageBuffer(static_cast<std::size_t>(sectionSizes[section]));
        auto* const out = reinterpret_cast<unsigned char*>(target.block.data());
        for (std::uint64_t done = 0; done < sectionSizes[section]; done += kPartSize) {
            const std::size_t plain =
                static_cast<std::size_t>(std::min<std::uint64_t>(kPartSize, sectionSizes[section] - done));
            const auto [sealed, got] = input.Take(plain + kExtra);
            ++part;
            if (got < plain + kExtra)
                throw Damaged(path, "it is cut short (it ends in part " + std::to_string(part) + ")");
            unsigned long long length = 0;
            if (::crypto_secretstream_xchacha20poly1305_pull(stream, out + done, &length, &tag, sealed, got, nullptr,
                                                             0) != 0 ||
                length != plain) {
                throw Damaged(path, "its contents are damaged (part " + std::to_string(part) + " of " +
                                        std::to_string(parts) + " does not authenticate)");
            }
            if (tag != (part == parts ? kFinal : kMessage)) {
                throw Damaged(path,
                              "its contents are damaged (a misplaced end mark in part " + std::to_string(part) + ")");
            }
            target.size = static_cast<std::size_t>(done + plain);
        }
    }
    // The size was checked before; a file that grew while it was read is not
    // the file that was measured.
    if (input.MoreBytes()) throw Damaged(path, "it has bytes after its end");
    return contents;
}

namespace {

// Cuts the bytes of one section into parts and hands each to encrypt.
class PartCutter {
public:
    PartCutter(unsigned char* staging, std::uint64_t size,
               const std::function<void(const unsigned char*, std::size_t)>& encrypt)
        : staging_(staging), left_(size), encrypt_(encrypt) {}

    void Add(std::string_view piece) {
        if (piece.size() > left_) throw Changed();
        left_ -= piece.size();
        auto* next = reinterpret_cast<const unsigned char*>(piece.data());
        std::size_t rest = piece.size();
        while (rest > 0) {
            // Whole parts straight from the piece, without a copy.
            if (used_ == 0 && rest >= kPartSize) {
                encrypt_(next, kPartSize);
                next += kPartSize;
                rest -= kPartSize;
                continue;
            }
            const std::size_t take = std::min(rest, kPartSize - used_);
            std::memcpy(staging_ + used_, next, take);
            used_ += take;
            next += take;
            rest -= take;
            if (used_ == kPartSize) Flush();
        }
        if (left_ == 0) Flush();
    }
    void Finish() {
        if (left_ != 0) throw Changed();
    }

private:
    static StoreError Changed() {
        return StoreError("The sites changed while the vault was being written, so it was not written");
    }
    void Flush() {
        if (used_ > 0) encrypt_(staging_, used_);
        used_ = 0;
    }
    unsigned char* staging_;
    std::uint64_t left_;
    std::size_t used_ = 0;
    const std::function<void(const unsigned char*, std::size_t)>& encrypt_;
};

}  // namespace

void VaultCodec::Encrypt(const VaultKey& key, std::uint64_t passwordsSize, std::uint64_t encodedSize,
                         const ByteSource& passwords, const ByteSource& encoded,
                         const std::function<void(std::string_view)>& write) {
    SecretBytes state(sizeof(StreamState));
    auto* stream = reinterpret_cast<StreamState*>(state.data());
    std::vector<unsigned char> out;
    // Room for the header and the sizes beside the first batch of parts, so
    // that every full batch goes to the file in one call, uncopied.
    out.reserve(kHeaderSize + kSizesSize + kExtra + kBatchSize);

    unsigned char header[kHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    Put32(header + kVersionAt, kFormatVersion);
    Put32(header + kKdfAt, kArgon2id13);
    Put64(header + kPassesAt, key.Kdf().passes);
    Put64(header + kMemoryAt, key.Kdf().memoryBytes);
    std::memcpy(header + kSaltAt, key.SaltBytes().data(), key.SaltBytes().size());
    // A fresh stream header (random nonce) for every write.
    ::crypto_secretstream_xchacha20poly1305_init_push(stream, header + kStreamAt, StreamKey(key));
    KeyCheckOf(header, CheckKey(key), header + kKeyCheckAt);
    ChecksumOf(header, header + kChecksumAt);
    out.insert(out.end(), header, header + kHeaderSize);

    const std::uint64_t parts = PartsOf(passwordsSize) + PartsOf(encodedSize);
    auto seal = [&](const unsigned char* plain, std::size_t length, unsigned char tag, const unsigned char* extra,
                    std::size_t extraLength) {
        if (out.size() + length + kExtra > out.capacity() && !out.empty()) {
            write({reinterpret_cast<const char*>(out.data()), out.size()});
            out.clear();
        }
        const std::size_t at = out.size();
        out.resize(at + length + kExtra);
        ::crypto_secretstream_xchacha20poly1305_push(stream, out.data() + at, nullptr, plain, length, extra,
                                                     extraLength, tag);
    };

    unsigned char sizes[kSizesSize];
    Put64(sizes, passwordsSize);
    Put64(sizes + 8, encodedSize);
    seal(sizes, kSizesSize, parts == 0 ? kFinal : kMessage, header, kHeaderSize);

    SecretBytes staging(kPartSize);
    std::uint64_t part = 0;
    const std::function<void(const unsigned char*, std::size_t)> encrypt = [&](const unsigned char* plain,
                                                                               std::size_t length) {
        ++part;
        seal(plain, length, part == parts ? kFinal : kMessage, nullptr, 0);
    };
    PartCutter first(staging.data(), passwordsSize, encrypt);
    passwords([&first](std::string_view piece) { first.Add(piece); });
    first.Finish();
    PartCutter second(staging.data(), encodedSize, encrypt);
    encoded([&second](std::string_view piece) { second.Add(piece); });
    second.Finish();
    write({reinterpret_cast<const char*>(out.data()), out.size()});
}

namespace {

std::uint64_t MeasureBytes(const ByteSource& source) {
    std::uint64_t size = 0;
    source([&size](std::string_view piece) { size += piece.size(); });
    return size;
}

}  // namespace

UnlockedVault UnlockVault(const std::string& path, std::string_view masterPassword, FileStamp* stamp) {
    RequireCryptography();
    VaultInput input(path, stamp);
    const Header header = ReadHeader(input, path);
    VaultKey key = VaultCodec::Derive(masterPassword, header.kdf, header.salt);
    unsigned char check[kKeyCheckSize];
    KeyCheckOf(header.bytes, VaultCodec::CheckKey(key), check);
    if (::sodium_memcmp(check, header.bytes + kKeyCheckAt, kKeyCheckSize) != 0) {
        throw VaultError(VaultError::Kind::WrongPassword, kWrongMasterPassword);
    }
    VaultContents contents = VaultCodec::Decrypt(input, header, key, path);
    return {std::move(contents), std::move(key)};
}

std::optional<VaultKey::Salt> VaultSaltOf(const std::string& path) {
    try {
        RequireCryptography();
        VaultInput input(path, nullptr);
        return ReadHeader(input, path).salt;
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

VaultContents ReadVault(const std::string& path, const VaultKey& key, FileStamp* stamp) {
    RequireCryptography();
    VaultInput input(path, stamp);
    const Header header = ReadHeader(input, path);
    unsigned char check[kKeyCheckSize];
    KeyCheckOf(header.bytes, VaultCodec::CheckKey(key), check);
    if (header.kdf != key.Kdf() || header.salt != key.SaltBytes() ||
        ::sodium_memcmp(check, header.bytes + kKeyCheckAt, kKeyCheckSize) != 0) {
        throw VaultError(VaultError::Kind::OtherKey, "The vault \"" + path +
                                                         "\" was locked anew since it was opened; its master "
                                                         "password is needed again");
    }
    return VaultCodec::Decrypt(input, header, key, path);
}

ByteSource VaultBytes(const VaultKey& key, ByteSource passwords, ByteSource encoded) {
    return [&key, passwords = std::move(passwords),
            encoded = std::move(encoded)](const std::function<void(std::string_view)>& write) {
        const std::uint64_t passwordsSize = MeasureBytes(passwords), encodedSize = MeasureBytes(encoded);
        VaultCodec::Encrypt(key, passwordsSize, encodedSize, passwords, encoded, write);
    };
}

FileStamp WriteVault(const std::string& path, const VaultKey& key, const ByteSource& passwords,
                     const ByteSource& encoded) {
    StagedFile staged(path, VaultBytes(key, passwords, encoded));
    staged.Commit();
    return staged.Stamp();
}

namespace {

double ThreadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

VaultKdf VaultKdfFor(double fixedSeconds, double secondsPerPass, double targetSeconds) {
    if (secondsPerPass <= 0) return {kMaximumVaultKdf.passes, kMinimumVaultKdf.memoryBytes};
    // The small allowance keeps a quotient such as 0.6 / 0.2 from landing
    // just below the whole number it stands for.
    const double fitting = std::floor((targetSeconds - fixedSeconds) / secondsPerPass + 1e-9);
    const double passes = std::clamp(fitting, double(kMinimumVaultKdf.passes), double(kMaximumVaultKdf.passes));
    return {static_cast<std::uint64_t>(passes), kMinimumVaultKdf.memoryBytes};
}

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
        VaultKey::Create("a password to time the key derivation", {passes, kMinimumVaultKdf.memoryBytes});
        return ThreadSeconds() - start;
    };
    const std::uint64_t few = kMinimumVaultKdf.passes, more = 4 * few;
    const double atFew = timed(few), atMore = timed(more);
    const double perPass = (atMore - atFew) / double(more - few);
    // Should the second still come out the quicker, it alone decides.
    if (perPass <= 0) return VaultKdfFor(0, atMore / double(more), targetSeconds);
    return VaultKdfFor(std::max(0.0, atFew - perPass * double(few)), perPass, targetSeconds);
}

// The vault file: both site files encrypted under a key from the master
// password, read back byte for byte, and refused whole when anything about
// it is wrong.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <sodium.h>
#include <string>
#include <vector>

#include "store/line_file.h"
#include "store/line_list.h"
#include "store/safe_write.h"
#include "store/vault_file.h"
#include "store_test_support.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Key() is derived from this, and the wrong-password test spells it out again with one letter
// added, so a change here must be carried over there.
const std::string kMasterPassword = "maple otter quietly lantern";

// Bytes of both site files for `sites` sites, as the program writes them.
struct SiteFiles {
    std::string passwords, encoded;
};

// The generator is seeded anew on each call, so within one build equal counts give equal bytes,
// and a smaller count gives the first sites of a larger one. The lengths can differ between
// standard libraries, because the distributions aren't fixed by the standard; tests that depend on
// a size therefore assert it first.
SiteFiles GeneratedSites(int sites) {
    std::mt19937 random(20070305);
    const auto word = [&random](int shortest, int longest) {
        std::uniform_int_distribution<int> length(shortest, longest), letter(0, 25);
        std::string text(std::size_t(length(random)), 'a');
        for (char& c : text) c = char('a' + letter(random));
        return text;
    };
    std::vector<std::string> lines, coded;
    for (int number = 0; number < sites; ++number) {
        const std::string name = word(4, 12), user = word(3, 8) + "." + word(4, 10);
        // Eight fields as in a stored record; the sixth is "-1" for sites 0, 3, 6 and so on, and
        // "0" for the others.
        lines.push_back(std::to_string(number) + "|" + name + " " + word(3, 9) + "|https://www." + name +
                        ".example/login|" + user + "|" + user + "@mail.example|" + (number % 3 ? "0" : "-1") +
                        "|05.03.2007|09.03.2007");
        coded.push_back(CodedPassword(word(8, 20) + std::to_string(number)));
    }
    return {JoinLines(lines), JoinLines(coded)};
}

// The bytes handed over in pieces of `piece` bytes (all at once for 0).
ByteSource SourceOf(const std::string& bytes, std::size_t piece = 0) {
    // Only a reference to the bytes is captured, so the string must outlive the source. Each call
    // starts again from the first byte, which lets a writer go through the same source more than
    // once.
    return [&bytes, piece](const std::function<void(std::string_view)>& write) {
        if (piece == 0) return write(bytes);
        // The last piece may be shorter, since substr stops at the end. Empty bytes lead to no
        // call of write here, but to one call with an empty view when piece is 0.
        for (std::size_t at = 0; at < bytes.size(); at += piece) write(std::string_view(bytes).substr(at, piece));
    };
}

std::string Text(const FileBytes& bytes) { return std::string(bytes.View()); }

// Gives each test its own folder and vault path but shares one derived key among them. Vaults
// written with Key() therefore carry the same salt, and differ in their stream header and in what
// is sealed under it.
class VaultFileTest : public ::testing::Test {
protected:
    // One key for the suite: every derivation costs a few tenths of a second.
    static void SetUpTestSuite() {
        // Uses the minimum key derivation to keep the suite quick; UnlockVault has to repeat that
        // derivation from the header each time, while ReadVault is handed the key.
        key_ = std::make_unique<VaultKey>(VaultKey::Create(kMasterPassword, kMinimumVaultKdf));
    }
    static void TearDownTestSuite() { key_.reset(); }
    static const VaultKey& Key() { return *key_; }

    // Returns the bytes as they stand on disk, so that a test can alter a copy and put it back
    // under the vault's name.
    std::string Write(const SiteFiles& files, const std::string& name = kVaultFileName) {
        WriteVault(folder.PathOf(name), Key(), SourceOf(files.passwords), SourceOf(files.encoded));
        return ReadWholeFile(folder.PathOf(name));
    }

    TestFolder folder;
    // Initialised from folder, so it must stay declared after it.
    std::string path = folder.PathOf(kVaultFileName);

private:
    static inline std::unique_ptr<VaultKey> key_;
};

TEST_F(VaultFileTest, UnlocksToTheBytesOfBothFilesAndKeepsTheKeyForLaterReads) {
    // Covers empty files, a single line, and files large enough to run over many segments.
    for (const int sites : {0, 1, 100000}) {
        SCOPED_TRACE(sites);
        const SiteFiles files = GeneratedSites(sites);
        const std::string vault = Write(files);
        if (sites > 0) {
            const std::string line = files.passwords.substr(0, files.passwords.find('\r'));
            for (const std::string& field : TTbfunc().Split(line, "|")) {
                // Short fields such as "0" or "-1" would turn up in the sealed bytes by chance, so
                // only longer ones prove that nothing is stored in the clear.
                if (field.size() > 3) {
                    EXPECT_EQ(vault.find(field), std::string::npos) << field;
                }
            }
            const std::string coded = files.encoded.substr(0, files.encoded.find('\r'));
            EXPECT_EQ(vault.find(coded), std::string::npos);
        }

        FileStamp stamp;
        // The stamp is filled in by the same call that reads the vault, and must equal one taken
        // from the unchanged file afterwards.
        UnlockedVault unlocked = UnlockVault(path, kMasterPassword, &stamp);
        EXPECT_EQ(Text(unlocked.contents.passwords), files.passwords);
        EXPECT_EQ(Text(unlocked.contents.encoded), files.encoded);
        EXPECT_EQ(stamp, StampOf(path));
        // Moves the passwords bytes away, so the comparison with the original has to come before
        // this. The key is a separate member and still serves the read below.
        EXPECT_EQ(LineList(std::move(unlocked.contents.passwords)).size(), std::size_t(sites));

        const VaultContents again = ReadVault(path, unlocked.key);
        EXPECT_EQ(Text(again.passwords), files.passwords);
        EXPECT_EQ(Text(again.encoded), files.encoded);
    }
}

TEST_F(VaultFileTest, BytesArriveInAnyPiecesAndFilesOfAnySizeAgainstThePartAndSegmentSizes) {
    // These repeat the format's own sizes: 65536 bytes of plain text to a part and two parts to a
    // segment. If the format changes them, the sizes below no longer fall on its boundaries.
    const std::size_t part = 64 * 1024, segment = 2 * part;
    const std::string letters = GeneratedSites(8000).passwords;
    // substr would silently return less from a shorter text. The largest case takes 3 * segment +
    // 3 bytes from the start, so the edge cases are only real if the text is longer than that.
    ASSERT_GT(letters.size(), 3 * segment + 4);
    for (const std::size_t size : {std::size_t(0), std::size_t(1), part - 1, part, part + 1, segment - 1, segment,
                                   segment + 1, 3 * segment + 3}) {
        // One byte at a time, a size that doesn't divide a part evenly, and one that spills from
        // each part into the next: how the bytes arrive must not show in what is read back.
        for (const std::size_t piece : {std::size_t(1), std::size_t(1000), part + 7}) {
            SCOPED_TRACE(testing::Message() << "size " << size << " piece " << piece);
            const std::string passwords = letters.substr(0, size);
            // A different offset and length keep the two files unlike each other, so swapping them
            // would be noticed. For size 65537 this takes 32771 bytes from offset 2.
            const std::string encoded = letters.substr(size % 5, size / 2 + 3);
            WriteVault(path, Key(), SourceOf(passwords, piece), SourceOf(encoded, piece));
            const VaultContents contents = ReadVault(path, Key());
            ASSERT_EQ(Text(contents.passwords), passwords);
            ASSERT_EQ(Text(contents.encoded), encoded);
        }
    }
}

// The default values travel inside the vault, sealed in its stream, so that
// they change key with it; a vault written without them is of the format
// before them and still opens.
TEST_F(VaultFileTest, DefaultValuesAreSealedInTheVaultAndBoundToIt) {
    const std::string defaults = "dora-default\r\ndora@default.example\r\n";
    for (const int sites : {0, 3, 9000}) {
        SCOPED_TRACE(sites);
        const SiteFiles files = GeneratedSites(sites);
        WriteVault(path, Key(), SourceOf(files.passwords), SourceOf(files.encoded), &defaults);
        const std::string good = ReadWholeFile(path);
        // The version is four bytes, lowest first, at offset 8: 3 with default values, 2 without.
        // The explicit length is needed because the literal contains zero bytes.
        EXPECT_EQ(good.substr(8, 4), std::string("\x03\0\0\0", 4));
        EXPECT_EQ(good.find("dora"), std::string::npos);
        const VaultContents contents = ReadVault(path, Key());
        EXPECT_TRUE(contents.hasDefaults);
        EXPECT_EQ(Text(contents.defaults), defaults);
        EXPECT_EQ(Text(contents.passwords), files.passwords);
        EXPECT_EQ(Text(contents.encoded), files.encoded);

        // Every byte of the sizes and the sealed default values is checked.
        const std::size_t sealedEnd = 120 + 24 + 17 + defaults.size() + 17;
        // The header takes 120 bytes, the sizes 24 and 17 of overhead, the default values 36 and
        // another 17, which ends at 214. The loop flips the lowest bit of bytes 120 to 213, one at
        // a time, each in a fresh copy of the good vault.
        for (std::size_t at = 120; at < sealedEnd; ++at) {
            std::string bytes = good;
            bytes[at] = char(bytes[at] ^ 0x01);
            folder.Write(kVaultFileName, bytes);
            EXPECT_THROW(ReadVault(path, Key()), VaultError) << "byte " << at;
        }
    }
    const std::string a = "a\r\n", b = "b\r\n";
    WriteVault(path, Key(), SourceOf(a), SourceOf(b));
    EXPECT_EQ(ReadWholeFile(path).substr(8, 4), std::string("\x02\0\0\0", 4));
    const VaultContents without = ReadVault(path, Key());
    EXPECT_FALSE(without.hasDefaults);
    EXPECT_EQ(Text(without.passwords), "a\r\n");
}

// Vaults written before the body was cut into segments: one stream for all.
TEST_F(VaultFileTest, VaultOfTheFirstFormatStillOpens) {
    const std::string fixtures = CORVALEN_TEST_FIXTURES;
    const std::string first = fixtures + "/format1.cvault";
    ASSERT_EQ(ReadWholeFile(first).substr(8, 4), std::string("\x01\0\0\0", 4));
    UnlockedVault unlocked = UnlockVault(first, "fixture master key");
    EXPECT_EQ(Text(unlocked.contents.passwords), ReadWholeFile(fixtures + "/passwords.cvl"));
    EXPECT_EQ(Text(unlocked.contents.encoded), ReadWholeFile(fixtures + "/encoded.cvl"));

    // A byte changed anywhere in its body is found as in any vault.
    std::string damaged = ReadWholeFile(first);
    // Twenty bytes from the end lies in the last part, the second of two. The header is left as it
    // was, so the key unlocked above still fits and the refusal must come from the body.
    damaged[damaged.size() - 20] = char(damaged[damaged.size() - 20] ^ 1);
    folder.Write(kVaultFileName, damaged);
    EXPECT_THAT([&] { ReadVault(path, unlocked.key); },
                ThrowsMessage<VaultError>(HasSubstr("part 2 of 2 does not authenticate")));
}

TEST_F(VaultFileTest, WrongMasterPasswordIsToldApartFromDamage) {
    Write(GeneratedSites(10));
    try {
        // Only one letter is added. The vault itself is intact, so the error must have the kind
        // WrongPassword and not Damaged.
        UnlockVault(path, "maple otter quietly lanterns");
        FAIL() << "unlocked with a wrong password";
    } catch (const VaultError& error) {
        EXPECT_EQ(error.kind(), VaultError::Kind::WrongPassword);
        EXPECT_STREQ(error.what(), "The master password is not right.");
    }
}

// The header's fields by where they start and end.
struct Field {
    const char* name;
    std::size_t at, size;
};
// The fields follow each other without a gap, each starting where the one before ends, up to 120.
// The checksum comes last and covers the 104 bytes in front of it, as Forged recomputes it.
const Field kHeaderFields[] = {{"magic", 0, 8},           {"format version", 8, 4}, {"key derivation", 12, 4},
                               {"passes", 16, 8},         {"memory", 24, 8},        {"salt", 32, 16},
                               {"stream header", 48, 24}, {"key check", 72, 32},    {"checksum", 104, 16}};
// Sealing adds 17 bytes, so a full part takes 65553 on disk. The 33 after the header are 16 bytes
// of sizes and their 17, which puts the first part at 153; this holds for vaults without default
// values, whose sizes are shorter.
constexpr std::size_t kHeaderSize = 120, kPartOnDisk = 64 * 1024 + 17, kFirstPart = kHeaderSize + 33;
// A segment of two full parts, and the stream header that begins every
// segment after the first.
constexpr std::size_t kSegmentOnDisk = 2 * kPartOnDisk, kStreamHeader = 24;

// Each case is a changed copy of one good vault together with the reason the refusal must give.
// The key is right throughout, so every error has to be of the kind Damaged.
TEST_F(VaultFileTest, DamagedVaultsAreRefusedWithTheirReason) {
    // Ten parts in five segments of up to two parts: eight parts of the
    // passwords file, the last one short (segments 1 to 4), two of the
    // encoded file, the last one short (segment 5).
    const SiteFiles files = GeneratedSites(4000);
    // Rounds up to whole parts. The reasons below name parts "of 10", so a generator giving other
    // sizes should stop the test here and not fail in every case.
    ASSERT_EQ((files.passwords.size() + 65535) / 65536, 8u);
    ASSERT_EQ((files.encoded.size() + 65535) / 65536, 2u);
    const std::string good = Write(files);
    // The same files under the same key, so only what is fresh in each write differs. The equal
    // length checked next lets a piece of one be put at the same offset in the other.
    const std::string other = Write(files, "other.cvault");
    ASSERT_EQ(good.size(), other.size());
    const std::size_t segmentLength = kStreamHeader + kSegmentOnDisk;
    // The first segment uses the stream header inside the vault's header, so the second begins at
    // 153 + 131106 = 131259. The later ones carry 24 bytes of their own, which puts the third at
    // 262389.
    const std::size_t secondSegment = kFirstPart + kSegmentOnDisk, thirdSegment = secondSegment + segmentLength;
    // Counted back from the end: the encoded file is one segment with a stream header and two
    // parts of 17 bytes overhead each. The last part alone holds what exceeds 65536 bytes, plus
    // its 17.
    const std::size_t lastSegment = good.size() - (kStreamHeader + files.encoded.size() + 2 * 17);
    const std::size_t lastPart = good.size() - (files.encoded.size() - 65536 + 17);

    struct Case {
        std::string name;
        std::string bytes;
        std::string reason;
    };
    std::vector<Case> cases;
    const auto flipped = [&good](std::size_t at) {
        std::string bytes = good;
        bytes[at] = char(bytes[at] ^ 0x10);
        return bytes;
    };
    for (const Field& field : kHeaderFields) {
        // Changing the magic or the version breaks the checksum as well, yet each must be reported
        // by its own reason, so a newer format isn't mistaken for damage.
        const std::string reason = field.at == 0   ? "it is not a Corvalen vault"
                                   : field.at == 8 ? "it has format version"
                                                   : "its header is damaged";
        cases.push_back({std::string(field.name) + " changed", flipped(field.at + field.size - 1), reason});
    }
    cases.push_back({"sizes flipped", flipped(kHeaderSize + 3), "its contents are damaged or do not belong"});
    cases.push_back({"first part flipped", flipped(kFirstPart + 10), "part 1 of 10 does not authenticate"});
    // A stream header isn't a part of its own, so the damage shows at the first part read with it.
    // The third segment holds parts 5 and 6.
    cases.push_back({"a segment's stream header flipped", flipped(thirdSegment + 5),
                     "part 5 of 10 does not authenticate"});
    cases.push_back({"last byte flipped", flipped(good.size() - 1), "part 10 of 10 does not authenticate"});
    // All three lengths end before the 120-byte header does.
    for (const std::size_t length : {std::size_t(0), std::size_t(5), std::size_t(60)})
        cases.push_back({"cut to " + std::to_string(length), good.substr(0, length), "it is cut short"});
    // Some of these cuts fall exactly between parts or segments, where everything left is whole.
    // The reason must still be that the vault is cut short, not that a part fails.
    for (const std::size_t length : {kHeaderSize, kFirstPart - 1, kFirstPart, kFirstPart + kPartOnDisk / 2,
                                     secondSegment, lastSegment, lastPart, good.size() - 1})
        cases.push_back({"cut to " + std::to_string(length), good.substr(0, length), "it is cut short"});
    cases.push_back({"one byte added", good + "x", "it has bytes after its end (1 too many)"});
    cases.push_back({"last segment again", good + good.substr(lastSegment), "it has bytes after its end"});
    cases.push_back({"two parts swapped",
                     good.substr(0, kFirstPart) + good.substr(kFirstPart + kPartOnDisk, kPartOnDisk) +
                         good.substr(kFirstPart, kPartOnDisk) + good.substr(kFirstPart + 2 * kPartOnDisk),
                     "part 1 of 10 does not authenticate"});
    // Segments 2 and 3 are alike in length and each a stream of its own:
    // only their numbers, bound into them, tell them apart.
    cases.push_back({"two segments swapped",
                     good.substr(0, secondSegment) + good.substr(thirdSegment, segmentLength) +
                         good.substr(secondSegment, segmentLength) + good.substr(thirdSegment + segmentLength),
                     "part 3 of 10 does not authenticate"});
    // Both vaults share the key and the salt, so this header passes as one for the key. Its stream
    // header differs, and the sealed sizes, the first thing read under it, no longer authenticate.
    cases.push_back({"another vault's header", other.substr(0, kHeaderSize) + good.substr(kHeaderSize),
                     "its contents are damaged or do not belong to its header"});
    // Key, position, length and plain text are all the same here, so a refusal shows that a
    // segment is bound to its own vault and not just to its number.
    cases.push_back({"another vault's segment", good.substr(0, thirdSegment) +
                                                    other.substr(thirdSegment, segmentLength) +
                                                    good.substr(thirdSegment + segmentLength),
                     "part 5 of 10 does not authenticate"});
    cases.push_back({"another vault's last part", good.substr(0, lastPart) + other.substr(lastPart),
                     "part 10 of 10 does not authenticate"});

    const std::string opening = "The vault \"" + path + "\" cannot be opened: ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the table itself: an edit that changed nothing would leave a good vault, which
        // rightly opens.
        ASSERT_NE(c.bytes, good);
        folder.Write(kVaultFileName, c.bytes);
        try {
            const VaultContents contents = ReadVault(path, Key());
            ADD_FAILURE() << "opened, " << contents.passwords.size << " bytes";
        } catch (const VaultError& error) {
            EXPECT_EQ(error.kind(), VaultError::Kind::Damaged);
            EXPECT_THAT(error.what(), StartsWith(opening));
            EXPECT_THAT(error.what(), HasSubstr(c.reason));
        }
    }
}

// A header with a checksum made anew, as someone changing it on purpose
// would make it: any field they change still opens nothing.
std::string Forged(std::string vault, std::size_t at, std::uint64_t value, std::size_t size) {
    // Writes the value lowest byte first, so 0x1234 becomes 34 12 followed by zeros. A size above
    // 8 would shift a 64-bit value too far.
    for (std::size_t k = 0; k < size; ++k) vault[at + k] = char(value >> (8 * k));
    ::crypto_generichash(reinterpret_cast<unsigned char*>(vault.data()) + 104, 16,
                         reinterpret_cast<const unsigned char*>(vault.data()), 104, nullptr, 0);
    return vault;
}

TEST_F(VaultFileTest, HeaderAskingForAWeakerOrAbsurdKeyDerivationIsRefusedBeforeDerivingAnything) {
    const std::string good = Write(GeneratedSites(5));
    // Passes are at offset 16 and memory at 24, eight bytes each. The rows lie on both sides of
    // what is accepted: too little work, and so much that opening the vault would tie up the
    // machine.
    const struct {
        const char* name;
        std::size_t at;
        std::uint64_t value;
    } cases[] = {
        {"one pass", 16, 1},
        {"no passes", 16, 0},
        {"32 MiB", 24, std::uint64_t(32) << 20},
        {"a byte short of 64 MiB", 24, (std::uint64_t(64) << 20) - 1},
        {"257 passes", 16, 257},
        {"2 GiB", 24, std::uint64_t(2) << 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write(kVaultFileName, Forged(good, c.at, c.value, 8));
        // Both ways in must refuse, the one that would derive a key from the header and the one
        // that is handed a finished key.
        for (const auto& open : std::vector<std::function<void()>>{[&] { UnlockVault(path, kMasterPassword); },
                                                                   [&] { ReadVault(path, Key()); }}) {
            try {
                open();
                ADD_FAILURE() << "opened";
            } catch (const VaultError& error) {
                EXPECT_EQ(error.kind(), VaultError::Kind::Damaged);
                EXPECT_THAT(error.what(), HasSubstr("its header asks for a key derivation of"));
            }
        }
    }
}

TEST_F(VaultFileTest, ForgedSaltReadsAsAWrongPasswordOrAnotherKey) {
    // Replaces the first eight of the sixteen salt bytes. The password then derives a different
    // key, which can't be told from a wrong password, whereas a caller holding a key learns that
    // the vault belongs to another one.
    folder.Write(kVaultFileName, Forged(Write(GeneratedSites(5)), 32, 0x1234, 8));
    try {
        UnlockVault(path, kMasterPassword);
        FAIL() << "opened";
    } catch (const VaultError& error) {
        EXPECT_EQ(error.kind(), VaultError::Kind::WrongPassword);
    }
    try {
        ReadVault(path, Key());
        FAIL() << "opened";
    } catch (const VaultError& error) {
        EXPECT_EQ(error.kind(), VaultError::Kind::OtherKey);
    }
}

TEST_F(VaultFileTest, EveryWriteHasAFreshStreamAndOnlyANewKeyAFreshSalt) {
    const SiteFiles files = GeneratedSites(5);
    const std::string first = Write(files), second = Write(files);
    // The salt belongs to the key and stays the same from write to write, while the stream header
    // at 48 must be new each time, since a stream repeated under one key would give its contents
    // away.
    EXPECT_EQ(first.substr(32, 16), second.substr(32, 16));
    EXPECT_NE(first.substr(48, 24), second.substr(48, 24));

    // The same master password again, as when it is set anew: a new salt.
    const VaultKey renewed = VaultKey::Create(kMasterPassword, kMinimumVaultKdf);
    WriteVault(path, renewed, SourceOf(files.passwords), SourceOf(files.encoded));
    EXPECT_NE(folder.Read(kVaultFileName).substr(32, 16), first.substr(32, 16));
    try {
        ReadVault(path, Key());
        FAIL() << "opened with the old key";
    } catch (const VaultError& error) {
        EXPECT_EQ(error.kind(), VaultError::Kind::OtherKey);
    }
    // The password opens it; the header of the one with the old salt over
    // this body opens nothing, though the password is the same.
    EXPECT_EQ(Text(UnlockVault(path, kMasterPassword).contents.encoded), files.encoded);
    // The old header still fits the password, because its salt and key check belong together. The
    // refusal therefore comes from the body, sealed under the renewed key, and is of the kind
    // Damaged.
    folder.Write(kVaultFileName, first.substr(0, kHeaderSize) + folder.Read(kVaultFileName).substr(kHeaderSize));
    try {
        UnlockVault(path, kMasterPassword);
        FAIL() << "opened under another vault's header";
    } catch (const VaultError& error) {
        EXPECT_EQ(error.kind(), VaultError::Kind::Damaged);
    }
}

TEST_F(VaultFileTest, SourcesThatChangeWhileWrittenLeaveTheOldVault) {
    const SiteFiles files = GeneratedSites(50);
    const std::string old = Write(files);
    const std::string shorter = files.passwords.substr(1), longer = files.passwords + "x";
    for (const std::string* second : {&shorter, &longer}) {
        int calls = 0;
        const ByteSource changing = [&](const std::function<void(std::string_view)>& write) {
            // The first call hands out the original bytes and each later one the changed bytes, as
            // if the file had been edited between two passes of the writer. The counter is
            // declared inside the loop, so it starts at 0 for both variants.
            write(++calls == 1 ? files.passwords : *second);
        };
        EXPECT_THAT([&] { WriteVault(path, Key(), changing, SourceOf(files.encoded)); },
                    ThrowsMessage<StoreError>(HasSubstr("changed while the vault was being written")));
        // A failed write must leave the earlier vault byte for byte in place and no temporary file
        // beside it.
        EXPECT_EQ(folder.Read(kVaultFileName), old);
        EXPECT_TRUE(LeftOverTempFiles(path).empty());
    }
}

TEST_F(VaultFileTest, ChosenKeyDerivationFillsTheTimeWithinTheBounds) {
    const struct {
        // The rows aim at one second in all: 0.2 fixed and 0.05 per pass leave room for 0.8 / 0.05
        // = 16 passes. Where fewer than 2 would fit the result is still 2, and it stops at 256,
        // also when a pass measures as 0 seconds.
        double fixedSeconds, secondsPerPass;
        std::uint64_t passes;
    } cases[] = {{0, 0.25, 4},   {0, 0.3, 3}, {0.2, 0.05, 16}, {0.4, 0.2, 3},  {0.9, 0.1, 2},
                 {1.5, 0.01, 2}, {0, 3.0, 2}, {0, 0.001, 256}, {0.1, 0.0, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fixedSeconds << " + " << c.secondsPerPass << " per pass");
        EXPECT_EQ(VaultKdfFor(c.fixedSeconds, c.secondsPerPass), (VaultKdf{c.passes, std::uint64_t(64) << 20}));
    }
}

TEST(SecretMemoryTest, WipingLeavesZerosWhereTheSecretWas) {
    PageBuffer block(3 << 20);
    std::fill(block.data(), block.data() + block.capacity(), 'k');
    WipePageBuffer(block);
    // Counts over the whole capacity, which is also what was filled. The block is still read here,
    // so WipePageBuffer has to clear it without giving it up.
    EXPECT_EQ(std::count(block.data(), block.data() + block.capacity(), '\0'), std::ptrdiff_t(block.capacity()));

    std::string text(100, 's');
    // A hundred characters don't fit inside the string object in the common libraries, so they lie
    // in a separate block. Pointer and capacity are noted first, because the text is empty after
    // the wipe and the old block has to be looked at directly.
    const char* const characters = text.data();
    const std::size_t capacity = text.capacity();
    WipeText(text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(std::count(characters, characters + capacity, '\0'), std::ptrdiff_t(capacity));

    FileBytes bytes{PageBuffer(10), 10};
    WipeFileBytes(bytes);
    EXPECT_EQ(bytes.size, 0u);
    // Unlike WipePageBuffer, this also lets go of the block, so the test can check only that
    // nothing is held any more.
    EXPECT_EQ(bytes.block.data(), nullptr);
}

}  // namespace

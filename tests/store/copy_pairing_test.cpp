// Which conflicting copies of the two site files belong together, told by
// the digests their settings record and the name marks a sync tool gave them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "store/copy_pairing.h"

// Stands outside the anonymous namespace so that GoogleTest finds it by the type of its argument.
// A pair without settings prints "none" where the bare index constant would tell a reader nothing.
void PrintTo(const CopyPair& pair, std::ostream* out) {
    *out << "{" << pair.passwords << ", " << pair.encoded << ", "
         << (pair.settings == kNoSettings ? std::string("none") : std::to_string(pair.settings)) << "}";
}

namespace {

// A file whose bytes are `bytes`, with a name mark and a number of lines.
PairingFile File(const std::string& bytes, const std::string& mark = "", std::size_t lines = 2) {
    // Only the digest goes into the pairing, so two files with the same bytes look the same to it
    // whatever their marks.
    return {DigestOf(bytes), mark, lines};
}

// The third digest is the same in every record, so no case here depends on it.
PairDigests Record(const std::string& passwords, const std::string& encoded) {
    return {DigestOf(passwords), DigestOf(encoded), DigestOf("numbers")};
}

// One situation and its expected outcome. A CopyPair holds indexes into passwords, encoded and
// recorded, in this order, so {1, 0, 1} joins the second passwords file with the first encoded
// file on the word of the second settings file.
struct PairingCase {
    std::string name;
    std::vector<PairingFile> passwords, encoded;
    // An empty entry stands for a settings file that records no digests. It still takes up its
    // index.
    std::vector<std::optional<PairDigests>> recorded;
    std::optional<PairDigests> held;
    std::vector<CopyPair> pairs;
    // Empty when no pair can be told to be this machine's own.
    std::optional<CopyPair> local;
    bool copyWaits;
};

// The data files carry an empty mark and stand at index 0 in the cases; the copies carry this one.
const std::string kMark = ".sync-conflict-20261216-101010-ABCDEFG";

// A recorded pair of digests decides first. Only files still free are matched by name mark, and
// then their line counts must be equal too: 3 lines against 2 leave both copies unpaired.
// copyWaits tells of such a marked copy left over; an unpaired data file, like "e-old", does not
// set it. With no record for the data files, the pair held decides whether they are this
// machine's.
TEST(CopyPairingTest, PairsAreFoundBySettingsThenByNameMarkAndThisMachinesPairIsPicked) {
    const PairingCase cases[] = {
        {"each settings file records its pair",
         {File("p"), File("p2", kMark)}, {File("e"), File("e2", kMark)},
         {Record("p", "e"), Record("p2", "e2")}, std::nullopt,
         {{0, 0, 0}, {1, 1, 1}}, CopyPair{0, 0, 0}, false},
        {"a copy pair without its settings is known by its name mark",
         {File("p"), File("p2", kMark)}, {File("e"), File("e2", kMark)},
         {Record("p", "e")}, std::nullopt,
         {{0, 0, 0}, {1, 1, kNoSettings}}, CopyPair{0, 0, 0}, false},
        {"the same mark but other line counts is no pair: the copy waits",
         {File("p"), File("p2", kMark, 3)}, {File("e"), File("e2", kMark, 2)},
         {Record("p", "e")}, std::nullopt,
         {{0, 0, 0}}, CopyPair{0, 0, 0}, true},
        {"other marks are no pair either",
         {File("p"), File("p2", kMark)}, {File("e"), File("e2", ".sync-conflict-other")},
         {Record("p", "e")}, std::nullopt,
         {{0, 0, 0}}, CopyPair{0, 0, 0}, true},
        {"a copy of one file pairs with the other data file when settings say so",
         {File("p"), File("p2", kMark)}, {File("e")},
         {Record("p", "e"), Record("p2", "e")}, std::nullopt,
         {{0, 0, 0}, {1, 0, 1}}, CopyPair{0, 0, 0}, false},
        {"this machine's passwords file with an encoded copy when the data encoded file is no partner",
         {File("p")}, {File("e-old"), File("e", kMark)},
         {Record("p", "e")}, std::nullopt,
         {{0, 1, 0}}, CopyPair{0, 1, 0}, false},
        {"unrecorded files that are the pair held are this machine's",
         {File("p"), File("p2", kMark)}, {File("e"), File("e2", kMark)},
         {std::nullopt}, Record("p", "e"),
         {{1, 1, kNoSettings}}, CopyPair{0, 0, 0}, false},
        {"unrecorded files that are not held leave no list of this machine's",
         {File("p"), File("p2", kMark)}, {File("e"), File("e2", kMark)},
         {std::nullopt}, Record("x", "y"),
         {{1, 1, kNoSettings}}, std::nullopt, false},
        {"one pair is taken once even when two settings record it",
         {File("p"), File("p2", kMark)}, {File("e"), File("e2", kMark)},
         {Record("p2", "e2"), Record("p2", "e2")}, Record("p", "e"),
         {{1, 1, 0}}, CopyPair{0, 0, 0}, false},
    };
    for (const PairingCase& c : cases) {
        const CopyPairing pairing = PairConflictCopies(c.passwords, c.encoded, c.recorded, c.held);
        // The vectors are compared in order, so the order in which pairs are returned is part of
        // what these cases fix.
        EXPECT_EQ(pairing.pairs, c.pairs) << c.name;
        EXPECT_EQ(pairing.local, c.local) << c.name;
        EXPECT_EQ(pairing.copyWaits, c.copyWaits) << c.name;
    }
}

}  // namespace

// Which of a sync tool's conflicting copies of the two site files belong
// together. A pair is whole when a settings file (the data file's own or a
// copy) records both files' digests; a copy pair whose settings did not
// travel with it is known by the name mark the tool gave both files (and
// their equal number of lines). Works on digests and names alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "store/pair_check.h"

// One file that may hold a half of a pair: the data file itself first, then
// its copies.
struct PairingFile {
    ContentDigest digest;
    std::string mark;        // what the tool added to the file's name; empty for the file itself
    std::size_t lines = 0;
};

inline constexpr std::size_t kNoSettings = std::size_t(-1);

// Positions in the lists handed to PairConflictCopies.
struct CopyPair {
    std::size_t passwords = 0, encoded = 0;
    std::size_t settings = kNoSettings;  // the settings that record the pair, if any
    bool operator==(const CopyPair&) const = default;
};

struct CopyPairing {
    std::vector<CopyPair> pairs;   // every whole pair, by settings first, then by name mark
    // This machine's list: the pair of the passwords file itself, or both
    // files themselves when they are the pair held; none when neither is.
    std::optional<CopyPair> local;
    // A copy of a site file that is in no pair (still waiting for its partner).
    bool copyWaits = false;
};

// passwords and encoded start with the data file itself; recorded holds,
// for every settings file (the data file's own first), the pair it records.
CopyPairing PairConflictCopies(const std::vector<PairingFile>& passwords, const std::vector<PairingFile>& encoded,
                               const std::vector<std::optional<PairDigests>>& recorded,
                               const std::optional<PairDigests>& held);

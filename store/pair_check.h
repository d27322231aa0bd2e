// Whether passwords.cvl and encoded.cvl on disk belong together.
//
// A sync tool delivers the two files one at a time, and settings.cvl on its
// own, seconds or hours apart. Every write records in settings.cvl, in the
// section "pair", a digest of each of the two files it wrote and of the
// record numbers in line order; what is on disk is judged against that
// record and against the last whole pair the program holds.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "store/content_digest.h"

class IniFile;

struct PairDigests {
    ContentDigest passwords, encoded, numbers;
    bool operator==(const PairDigests&) const = default;
};

// The pair the settings record; none when they record none (or a damaged one).
std::optional<PairDigests> RecordedPair(const IniFile& settings);
// Sets the record in the settings (saved with them).
void RecordPair(IniFile& settings, const PairDigests& pair);

enum class PairVerdict {
    Whole,          // both files are the pair the settings record
    FromElsewhere,  // both differ from the record: a pair written by a program that records none
    LoneChange,     // one file changed alone in a way it can change by itself; taken
    Waiting         // one file has arrived without its partner: not taken
};

struct PairFacts {
    std::optional<PairDigests> recorded;  // in settings.cvl
    PairDigests current;                  // of the files on disk
    std::size_t passwordLines = 0, encodedLines = 0;
    std::optional<PairDigests> held;      // the last whole pair the program holds
    // How many encoded lines differ from those held; asked only when needed.
    std::function<std::size_t()> encodedLinesChanged;
    // No file of the three has changed for a while.
    bool quiet = false;
};

// Never pairs a password with a site it did not belong to, as far as the
// files can tell: a lone change is taken only once things are quiet, and
// only a passwords file whose record numbers stand where they stood, or an
// encoded file that differs from the held one in one line (a password edited
// by a program that records no digest).
PairVerdict JudgePair(const PairFacts& facts);

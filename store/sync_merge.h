// Merging two copies of the site list that were changed apart (each a pair
// of file contents and the history its settings keep), as a sync tool leaves
// them when both machines changed the list: this machine's copy and the
// other's conflicting copy. Works on contents alone, wherever they came from.
//
// The rules, for a site known by its record number and the date it was added:
//  - a site added on either side is kept once; a number that both sides gave
//    to different sites gives the other side's site a new number;
//  - an edit made on one side is kept;
//  - a site edited on both sides keeps the later edit (by its date of change;
//    this copy's on the same day), and the other version stays as a second
//    site named as the other machine's version;
//  - a site deleted on one side and not edited on the other stays deleted; one
//    edited on the other side is kept;
//  - two different versions of one number and date added that neither side
//    records as edited are two sites (both added that day under the same
//    number): the other side's gets a new number.
// Merging the result with the same other copy again changes nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/site_history.h"

struct ListCopy {
    std::string_view passwords, encoded;  // the two files' bytes
    SiteHistory history;
    int next = 0, total = 0;  // the counters of its settings
    // False for a copy whose settings did not come with it: what it edited
    // is then unknown, and a site it holds otherwise than this copy is kept
    // in both versions.
    bool historyKnown = true;
};

struct MergeResult {
    std::vector<std::string> lines, coded;
    SiteHistory history;
    int next = 0, total = 0;
    int cameIn = 0;     // sites that came in from the other copy
    int changed = 0;    // sites that took the other copy's edit
    int keptTwice = 0;  // sites edited on both sides, kept in both versions
    int removed = 0;    // sites deleted on the other side
    // The names of the other copy's sites that could not be taken in since
    // their passwords did not come (MergeWithoutPasswords).
    std::vector<std::string> passwordGone;
    bool Changes() const { return cameIn + changed + keptTwice + removed > 0; }
};

// What the name of the second site of a site edited on both sides ends with.
inline constexpr std::string_view kOtherVersionSuffix = " (other machine's version)";

MergeResult MergeCopies(const ListCopy& local, const ListCopy& other);

// The other machine's copy of the list when only its passwords file and
// settings came and its encoded file is gone for good: what it changed that
// needs no password is merged. A site it edited from this machine's very
// version (its settings say so) takes the new name, address, user name,
// e-mail and newsletter with this machine's password; a site it deleted
// unchanged here goes. Every other site of the copy (added there, or not
// provably the same site) has no password that is certainly its own: it is
// not merged but named in passwordGone. other.encoded is not read.
MergeResult MergeWithoutPasswords(const ListCopy& local, const ListCopy& other);

// Merges each of others into local in turn, in their order; the counts are
// those of all the steps together. The texts made between the steps are
// wiped, since they may be a vault's.
MergeResult MergeCopiesInTurn(const ListCopy& local, const std::vector<ListCopy>& others);

// A "next" counter after a merge: never below 0 (no record number is) and
// never beyond what the settings can hold.
int ClampedNext(long long next);

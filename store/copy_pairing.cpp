/*
 * Joins passwords files to encoded files in two passes, first by recorded digests, then by name
 * mark, and from the result picks this machine's pair and notes whether a copy is left over.
 * Position 0 is the data file itself in both lists, so the mark pass and the search for leftovers
 * start at 1.
 */
#include "store/copy_pairing.h"

#include <algorithm>

CopyPairing PairConflictCopies(const std::vector<PairingFile>& passwords, const std::vector<PairingFile>& encoded,
                               const std::vector<std::optional<PairDigests>>& recorded,
                               const std::optional<PairDigests>& held) {
    CopyPairing pairing;
    std::vector<CopyPair>& pairs = pairing.pairs;
    for (std::size_t s = 0; s < recorded.size(); ++s) {
        if (!recorded[s]) continue;
        for (std::size_t p = 0; p < passwords.size(); ++p) {
            if (passwords[p].digest != recorded[s]->passwords) continue;
            // Two settings files may record the same pair; the first one found keeps it, so the
            // data file's own settings win over a copy's.
            for (std::size_t e = 0; e < encoded.size(); ++e)
                if (encoded[e].digest == recorded[s]->encoded &&
                    std::none_of(pairs.begin(), pairs.end(),
                                 [&](const CopyPair& pair) { return pair.passwords == p && pair.encoded == e; }))
                    pairs.push_back({p, e, s});
        }
    }
    // The weaker evidence comes second and takes only copies with neither half in a pair yet.
    for (std::size_t p = 1; p < passwords.size(); ++p)
        for (std::size_t e = 1; e < encoded.size(); ++e)
            if (passwords[p].mark == encoded[e].mark && passwords[p].lines == encoded[e].lines &&
                std::none_of(pairs.begin(), pairs.end(),
                             [&](const CopyPair& pair) { return pair.passwords == p || pair.encoded == e; }))
                pairs.push_back({p, e, kNoSettings});

    // The first pair with passwords file 0 is taken, but one that also has encoded file 0 replaces
    // it: {0,2} then {0,0} gives {0,0}.
    for (const CopyPair& pair : pairs)
        if (pair.passwords == 0 && (!pairing.local || pair.encoded == 0)) pairing.local = pair;
    if (!pairing.local && !passwords.empty() && !encoded.empty() && held &&
        held->passwords == passwords[0].digest && held->encoded == encoded[0].digest)
        pairing.local = CopyPair{0, 0, 0};

    for (std::size_t p = 1; p < passwords.size(); ++p)
        pairing.copyWaits = pairing.copyWaits || std::none_of(pairs.begin(), pairs.end(), [&](const CopyPair& pair) {
                                return pair.passwords == p;
                            });
    for (std::size_t e = 1; e < encoded.size(); ++e)
        pairing.copyWaits = pairing.copyWaits || std::none_of(pairs.begin(), pairs.end(), [&](const CopyPair& pair) {
                                return pair.encoded == e;
                            });
    return pairing;
}

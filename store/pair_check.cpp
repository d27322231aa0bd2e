#include "store/pair_check.h"

#include "store/ini_file.h"

namespace {

constexpr const char* kPairSection = "pair";

enum class Changed { Passwords, Encoded };

// One file changed against a baseline pair whose other file is still there.
PairVerdict JudgeLoneChange(const PairFacts& facts, const PairDigests& baseline, Changed changed,
                            bool baselineLinesHeld) {
    if (!facts.quiet || facts.passwordLines != facts.encodedLines) return PairVerdict::Waiting;
    if (changed == Changed::Passwords)
        return facts.current.numbers == baseline.numbers ? PairVerdict::LoneChange : PairVerdict::Waiting;
    // An encoded file says nothing of the sites it was written for; one line
    // changed is what an edit of one password makes.
    if (!baselineLinesHeld || !facts.encodedLinesChanged) return PairVerdict::Waiting;
    return facts.encodedLinesChanged() == 1 ? PairVerdict::LoneChange : PairVerdict::Waiting;
}

}  // namespace

std::optional<PairDigests> RecordedPair(const IniFile& settings) {
    const auto passwords = ContentDigest::FromText(settings.ReadText(kPairSection, "passwords", ""));
    const auto encoded = ContentDigest::FromText(settings.ReadText(kPairSection, "encoded", ""));
    const auto numbers = ContentDigest::FromText(settings.ReadText(kPairSection, "numbers", ""));
    if (!passwords || !encoded || !numbers) return std::nullopt;
    return PairDigests{*passwords, *encoded, *numbers};
}

void RecordPair(IniFile& settings, const PairDigests& pair) {
    settings.SetSection(kPairSection, {{"passwords", pair.passwords.Text()},
                                       {"encoded", pair.encoded.Text()},
                                       {"numbers", pair.numbers.Text()}});
}

PairVerdict JudgePair(const PairFacts& facts) {
    if (!facts.recorded) return PairVerdict::FromElsewhere;
    const PairDigests& recorded = *facts.recorded;
    const PairDigests& current = facts.current;
    const bool passwordsMatch = current.passwords == recorded.passwords;
    const bool encodedMatch = current.encoded == recorded.encoded;
    if (passwordsMatch && encodedMatch) return PairVerdict::Whole;

    if (!passwordsMatch && !encodedMatch) {
        // The record is older than both files, or from elsewhere; but when one
        // of them is still the file held, the other changed alone.
        if (facts.held) {
            const bool passwordsHeld = current.passwords == facts.held->passwords;
            const bool encodedHeld = current.encoded == facts.held->encoded;
            if (passwordsHeld != encodedHeld)
                return JudgeLoneChange(facts, *facts.held, passwordsHeld ? Changed::Encoded : Changed::Passwords,
                                       true);
        }
        return PairVerdict::FromElsewhere;
    }

    // One file is the recorded one. When the other is still the file held,
    // a newer file from a program that records digests waits for its partner.
    if (facts.held) {
        if (!passwordsMatch && current.passwords == facts.held->passwords) return PairVerdict::Waiting;
        if (!encodedMatch && current.encoded == facts.held->encoded) return PairVerdict::Waiting;
    }
    return JudgeLoneChange(facts, recorded, passwordsMatch ? Changed::Encoded : Changed::Passwords,
                           facts.held && *facts.held == recorded);
}

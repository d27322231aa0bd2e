// The judgement of whether the two site files on disk belong together, from
// their digests, the pair the settings record and the pair the program holds.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "store/pair_check.h"

namespace {

PairDigests Pair(const std::string& passwords, const std::string& encoded, const std::string& numbers = "n") {
    return {DigestOf(passwords), DigestOf(encoded), DigestOf(numbers)};
}

struct JudgeCase {
    std::string name;
    std::optional<PairDigests> recorded;
    PairDigests current;
    std::optional<PairDigests> held;
    bool quiet;
    std::size_t passwordLines, encodedLines, encodedLinesChanged;
    PairVerdict verdict;
};

TEST(PairCheckTest, JudgePairTakesOnlyAPairThatBelongsTogether) {
    const auto W = PairVerdict::Whole, E = PairVerdict::FromElsewhere, L = PairVerdict::LoneChange,
               X = PairVerdict::Waiting;
    const JudgeCase cases[] = {
        {"both files are the recorded pair", Pair("p", "e"), Pair("p", "e"), std::nullopt, false, 2, 2, 0, W},
        {"no record: written by a program that records none", std::nullopt, Pair("p", "e"), Pair("q", "f"), false,
         2, 2, 0, E},
        {"both differ from the record and from what is held", Pair("p", "e"), Pair("p2", "e2"), Pair("p", "e"), true,
         2, 2, 1, E},
        {"the record is newer and the held passwords file is still there", Pair("p2", "e2"), Pair("p", "e2"),
         Pair("p", "e"), true, 2, 2, 1, X},
        {"the record is newer and the held encoded file is still there", Pair("p2", "e2"), Pair("p2", "e"),
         Pair("p", "e"), true, 2, 2, 1, X},
        {"a passwords file changed alone, numbers in place, while quiet", Pair("p", "e"), Pair("p2", "e"),
         std::nullopt, true, 2, 2, 0, L},
        {"the same before things are quiet", Pair("p", "e"), Pair("p2", "e"), std::nullopt, false, 2, 2, 0, X},
        {"a passwords file changed alone with its numbers moved", Pair("p", "e"), Pair("p2", "e", "m"),
         std::nullopt, true, 2, 2, 0, X},
        {"a passwords file changed alone with another line count", Pair("p", "e"), Pair("p2", "e"), std::nullopt,
         true, 3, 2, 0, X},
        {"an encoded file with one password edited, the held pair recorded", Pair("p", "e"), Pair("p", "e2"),
         Pair("p", "e"), true, 2, 2, 1, L},
        {"an encoded file with two lines changed", Pair("p", "e"), Pair("p", "e2"), Pair("p", "e"), true, 2, 2, 2, X},
        {"an encoded file changed while nothing is held", Pair("p", "e"), Pair("p", "e2"), std::nullopt, true, 2, 2,
         1, X},
        {"both differ from the record, the held passwords file is there", Pair("p0", "e0"), Pair("p", "e2"),
         Pair("p", "e"), true, 2, 2, 1, L},
    };
    for (const JudgeCase& c : cases) {
        PairFacts facts;
        facts.recorded = c.recorded;
        facts.current = c.current;
        facts.held = c.held;
        facts.quiet = c.quiet;
        facts.passwordLines = c.passwordLines;
        facts.encodedLines = c.encodedLines;
        facts.encodedLinesChanged = [&c] { return c.encodedLinesChanged; };
        EXPECT_EQ(JudgePair(facts), c.verdict) << c.name;
    }
}

}  // namespace

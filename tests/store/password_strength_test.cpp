// The strength hint for a new master password.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/password_strength.h"

namespace {

using testing::StartsWith;

TEST(PasswordStrengthTest, CommonPatternsScoreLowAndLongRandomOnesHigh) {
    const struct {
        const char* password;
        int score;
        const char* text;
    } cases[] = {
        {"", 0, "Very weak (0 bits): use a longer password"},
        {"password", 0, "Very weak"},
        {"qwertyuiop", 0, "Very weak"},
        {"jsmith2024", 0, "Very weak"},
        {"Tr0ub4dour&3", 1, "Weak ("},
        {"maple otter quietly lantern", 3, "Strong ("},
        // Random characters, one more at a time, across every band.
        {"x7Rk", 0, "Very weak"},
        {"x7Rk2", 1, "Weak"},
        {"x7Rk2pQ", 1, "Weak"},
        {"x7Rk2pQ9", 2, "Fair"},
        {"x7Rk2pQ9#", 2, "Fair"},
        {"x7Rk2pQ9#v", 3, "Strong"},
        {"kX9#mP2vL7qR4", 3, "Strong"},
        {"kX9#mP2vL7qRz8", 4, "Very strong"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        const PasswordStrength strength = EstimateStrength(c.password);
        EXPECT_EQ(strength.score, c.score) << strength.entropyBits;
        EXPECT_THAT(strength.text, StartsWith(c.text));
    }
    const PasswordStrength fair = EstimateStrength("plum7 Harbour+9");
    EXPECT_EQ(fair.score, 2) << fair.entropyBits;
    EXPECT_THAT(fair.text, StartsWith("Fair (" + std::to_string(int(fair.entropyBits)) + " bits): a few more"));
}

TEST(PasswordStrengthTest, TheUsersOwnNameAndAddressCountAsEasyToGuess) {
    const std::vector<std::string> user = {"wallaceg", "wallaceg@post.example"};
    for (const char* password : {"wallaceg", "wallaceg@post.example", "Wallaceg1999"}) {
        SCOPED_TRACE(password);
        EXPECT_LT(EstimateStrength(password, user).entropyBits, EstimateStrength(password).entropyBits);
    }
    EXPECT_EQ(EstimateStrength("kX9#mP2vL7qR", user).entropyBits, EstimateStrength("kX9#mP2vL7qR").entropyBits);
}

}  // namespace

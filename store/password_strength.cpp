#include "store/password_strength.h"

#include <cmath>
#include <cstring>
#include <zxcvbn.h>

#include "store/secret_memory.h"

namespace {

// The lower bound in bits of scores 1 to 4. The key derivation makes each
// guess cost about a second here, but an attacker's hardware is faster and
// has time: a master password needs more than a site's login does.
constexpr double kScoreFrom[] = {25, 45, 65, 90};

const char* const kLabels[] = {"Very weak", "Weak", "Fair", "Strong", "Very strong"};
const char* const kAdvice[] = {": use a longer password, or several unrelated words",
                               ": use a longer password, or several unrelated words",
                               ": a few more words or characters would help", "", ""};

}  // namespace

PasswordStrength EstimateStrength(std::string_view password, const std::vector<std::string>& userWords) {
    // zxcvbn wants a terminated text; the copy is wiped with its block.
    SecretBytes text(password.size() + 1);
    std::memcpy(text.data(), password.data(), password.size());
    text.data()[password.size()] = 0;
    std::vector<const char*> words;
    for (const std::string& word : userWords)
        if (!word.empty()) words.push_back(word.c_str());
    words.push_back(nullptr);

    PasswordStrength strength;
    strength.entropyBits = ::ZxcvbnMatch(reinterpret_cast<const char*>(text.data()), words.data(), nullptr);
    for (const double from : kScoreFrom)
        if (strength.entropyBits >= from) ++strength.score;
    strength.text = std::string(kLabels[strength.score]) + " (" +
                    std::to_string(static_cast<long long>(std::floor(strength.entropyBits))) + " bits)" +
                    kAdvice[strength.score];
    return strength;
}

// How hard a new master password would be to guess, as a hint for the dialog
// that sets it: zxcvbn's estimate of its entropy (which knows common
// passwords, words, names, keyboard patterns, dates and repeats), a score
// from 0 to 4 and a short text to show beside the field.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct PasswordStrength {
    double entropyBits = 0;
    // 0 very weak, 1 weak, 2 fair, 3 strong, 4 very strong.
    int score = 0;
    // For example "Weak (31 bits): use a longer password, or several unrelated words".
    std::string text;
};

// userWords are words the user is known by (user name, e-mail address),
// which count as easy to guess.
PasswordStrength EstimateStrength(std::string_view password, const std::vector<std::string>& userWords = {});

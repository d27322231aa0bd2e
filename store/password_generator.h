// New passwords from the system's random source.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

// What a new password is made of. Each group switched on gives at least one
// character of the password.
struct PasswordRecipe {
    int length = 20;
    bool upperCase = true;  // A to Z
    bool lowerCase = true;  // a to z
    bool digits = true;     // 0 to 9
    bool symbols = true;    // the 32 printable ASCII punctuation characters
};

constexpr int kLongestGeneratedPassword = 1024;

// Why no password can be made by recipe (no group, a length below 1 or above
// kLongestGeneratedPassword, a length shorter than the number of groups), if
// that is so.
std::optional<std::string> RecipeRefusal(const PasswordRecipe& recipe);

// A password of recipe.length characters, every one of the chosen groups'
// characters equally likely at each place, with at least one of each group.
// Throws StoreError with the recipe's refusal, or for a random source that
// cannot be read.
std::string GeneratePassword(const PasswordRecipe& recipe = {});

// The call that fills a buffer with random bytes, getrandom(2) unless a test
// swaps in another. Returns the one it replaces.
using RandomBytesFunction = ssize_t (*)(void* buffer, std::size_t length, unsigned int flags);
RandomBytesFunction SetRandomBytesFunction(RandomBytesFunction function);

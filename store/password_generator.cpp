#include "store/password_generator.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <sys/random.h>
#include <vector>

#include "store/store_errors.h"

namespace {

RandomBytesFunction randomBytes = &::getrandom;

constexpr std::string_view kUpperCase = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kLowerCase = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kSymbols = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

// Random numbers drawn from the system a buffer at a time; the buffer is
// wiped afterwards, since it shows which characters were chosen.
class RandomSource {
public:
    ~RandomSource() { ::explicit_bzero(buffer_.data(), buffer_.size()); }

    // A number below bound, each equally likely: values from the top part
    // of the range that would favour the low numbers are drawn again.
    std::uint32_t Below(std::uint32_t bound) {
        const std::uint32_t unfair = static_cast<std::uint32_t>(-bound) % bound;  // 2^32 mod bound
        for (;;) {
            const std::uint32_t value = Next();
            if (value <= UINT32_MAX - unfair) return value % bound;
        }
    }

private:
    std::uint32_t Next() {
        if (used_ == buffer_.size()) Refill();
        std::uint32_t value;
        std::memcpy(&value, buffer_.data() + used_, sizeof value);
        used_ += sizeof value;
        return value;
    }

    void Refill() {
        std::size_t filled = 0;
        while (filled < buffer_.size()) {
            const ssize_t got = randomBytes(buffer_.data() + filled, buffer_.size() - filled, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0)
                throw StoreError(std::string("The system's random source cannot be read: ") +
                                 (got < 0 ? std::strerror(errno) : "it gave nothing"));
            filled += static_cast<std::size_t>(got);
        }
        used_ = 0;
    }

    std::array<unsigned char, 256> buffer_{};
    std::size_t used_ = buffer_.size();
};

std::vector<std::string_view> ChosenGroups(const PasswordRecipe& recipe) {
    std::vector<std::string_view> groups;
    if (recipe.upperCase) groups.push_back(kUpperCase);
    if (recipe.lowerCase) groups.push_back(kLowerCase);
    if (recipe.digits) groups.push_back(kDigits);
    if (recipe.symbols) groups.push_back(kSymbols);
    return groups;
}

}  // namespace

RandomBytesFunction SetRandomBytesFunction(RandomBytesFunction function) {
    const RandomBytesFunction previous = randomBytes;
    randomBytes = function;
    return previous;
}

std::optional<std::string> RecipeRefusal(const PasswordRecipe& recipe) {
    const std::size_t groups = ChosenGroups(recipe).size();
    if (groups == 0) return "Choose at least one group of characters for the password.";
    if (recipe.length < 1 || recipe.length > kLongestGeneratedPassword)
        return "A password can have from 1 to " + std::to_string(kLongestGeneratedPassword) + " characters.";
    if (static_cast<std::size_t>(recipe.length) < groups)
        return "A password of " + std::to_string(recipe.length) + (recipe.length == 1 ? " character" : " characters") +
               " cannot hold one of each of the " + std::to_string(groups) + " groups chosen.";
    return std::nullopt;
}

std::string GeneratePassword(const PasswordRecipe& recipe) {
    if (const std::optional<std::string> refusal = RecipeRefusal(recipe)) throw StoreError(*refusal);
    const std::vector<std::string_view> groups = ChosenGroups(recipe);

    std::string alphabet;
    for (const std::string_view group : groups) alphabet += group;

    // Every character is drawn from all chosen groups at once; a password
    // that misses a group is drawn anew, so every password that has them all
    // is equally likely.
    RandomSource random;
    std::string password(static_cast<std::size_t>(recipe.length), '\0');
    for (;;) {
        for (char& c : password) c = alphabet[random.Below(static_cast<std::uint32_t>(alphabet.size()))];
        const bool hasEveryGroup = std::all_of(groups.begin(), groups.end(), [&](std::string_view group) {
            return password.find_first_of(group) != std::string::npos;
        });
        if (hasEveryGroup) return password;
    }
}

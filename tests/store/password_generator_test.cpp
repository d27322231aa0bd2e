#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/password_generator.h"
#include "store_test_support.h"

namespace {

constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kSymbols = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

bool HasAny(const std::string& password, std::string_view group) {
    return password.find_first_of(group) != std::string::npos;
}

// A random source that hands out scripted 32-bit values: first an
// interrupted call, then at most five bytes a call; zeros once the script
// is used up.
class ScriptedRandomSource {
public:
    explicit ScriptedRandomSource(const std::vector<std::uint32_t>& values) {
        bytes_.resize(values.size() * 4);
        std::memcpy(bytes_.data(), values.data(), bytes_.size());
        served_ = 0;
        interrupted_ = false;
        previous_ = SetRandomBytesFunction(&Serve);
    }
    ~ScriptedRandomSource() { SetRandomBytesFunction(previous_); }

private:
    static ssize_t Serve(void* buffer, std::size_t length, unsigned int) {
        if (!interrupted_) {
            interrupted_ = true;
            errno = EINTR;
            return -1;
        }
        const std::size_t count = std::min<std::size_t>(length, 5);
        auto* out = static_cast<unsigned char*>(buffer);
        for (std::size_t k = 0; k < count; ++k, ++served_) out[k] = served_ < bytes_.size() ? bytes_[served_] : 0;
        return static_cast<ssize_t>(count);
    }

    static inline std::vector<unsigned char> bytes_;
    static inline std::size_t served_ = 0;
    static inline bool interrupted_ = false;
    RandomBytesFunction previous_;
};

class FailingRandomSource {
public:
    explicit FailingRandomSource(RandomBytesFunction failing) : previous_(SetRandomBytesFunction(failing)) {}
    ~FailingRandomSource() { SetRandomBytesFunction(previous_); }

private:
    RandomBytesFunction previous_;
};

TEST(PasswordGeneratorTest, ByDefaultTwentyCharactersWithEveryGroup) {
    std::set<std::string> seen;
    for (int k = 0; k < 200; ++k) {
        const std::string password = GeneratePassword();
        ASSERT_EQ(password.size(), 20u);
        EXPECT_TRUE(HasAny(password, kUpper) && HasAny(password, kLower) && HasAny(password, kDigits) &&
                    HasAny(password, kSymbols))
            << password;
        seen.insert(password);
    }
    // 200 draws of 94^20 possibilities: any repeat means the source is not random.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(PasswordGeneratorTest, LengthAndGroupsAreTheRecipes) {
    struct Case {
        PasswordRecipe recipe;
        std::vector<std::string_view> groups;
    };
    const std::vector<Case> cases = {
        {{4, true, true, true, true}, {kUpper, kLower, kDigits, kSymbols}},
        {{1, false, false, true, false}, {kDigits}},
        {{12, true, false, false, true}, {kUpper, kSymbols}},
        {{64, false, true, true, false}, {kLower, kDigits}},
        {{kLongestGeneratedPassword, false, false, false, true}, {kSymbols}},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 50; ++round) {
            const std::string password = GeneratePassword(c.recipe);
            ASSERT_EQ(password.size(), static_cast<std::size_t>(c.recipe.length));
            std::string allowed;
            for (const std::string_view group : c.groups) {
                allowed += group;
                EXPECT_TRUE(HasAny(password, group)) << password << " lacks one of " << group;
            }
            EXPECT_EQ(password.find_first_not_of(allowed), std::string::npos) << password;
        }
    }
}

TEST(PasswordGeneratorTest, RecipesThatCannotBeMetAreRefused) {
    const std::pair<PasswordRecipe, std::string> cases[] = {
        {{20, false, false, false, false}, "Choose at least one group of characters for the password."},
        {{0, true, true, true, true}, "A password can have from 1 to 1024 characters."},
        {{-5, true, false, false, false}, "A password can have from 1 to 1024 characters."},
        {{kLongestGeneratedPassword + 1, true, false, false, false}, "A password can have from 1 to 1024 characters."},
        {{3, true, true, true, true}, "A password of 3 characters cannot hold one of each of the 4 groups chosen."},
        {{1, false, true, true, false}, "A password of 1 character cannot hold one of each of the 2 groups chosen."},
    };
    for (const auto& [recipe, message] : cases) {
        EXPECT_EQ(RecipeRefusal(recipe), message);
        EXPECT_THAT([&] { GeneratePassword(recipe); }, ThrowsMessage<StoreError>(message));
    }
    EXPECT_EQ(RecipeRefusal({2, true, true, false, false}), std::nullopt);
}

TEST(PasswordGeneratorTest, EveryCharacterIsEquallyLikely) {
    // 2^32 is no multiple of 10: values from 4294967290 up would favour the
    // digits 0 to 5, so they are drawn again.
    {
        const ScriptedRandomSource random({0xFFFFFFFFu, 4294967290u, 7, 13, 4000000002u});
        EXPECT_EQ(GeneratePassword({3, false, false, true, false}), "732");
    }
    {
        const ScriptedRandomSource random({4294967289u, 0});
        EXPECT_EQ(GeneratePassword({2, false, false, true, false}), "90");
    }
    // A password that misses a chosen group is drawn again as a whole: "01"
    // has no small letter. The alphabet is a to z, then 0 to 9.
    {
        const ScriptedRandomSource random({26, 27, 0, 26});
        EXPECT_EQ(GeneratePassword({2, false, true, true, false}), "a0");
    }
}

TEST(PasswordGeneratorTest, ARandomSourceThatFailsIsAnError) {
    {
        const FailingRandomSource random([](void*, std::size_t, unsigned int) -> ssize_t {
            errno = ENOSYS;
            return -1;
        });
        EXPECT_THAT([] { GeneratePassword(); },
                  ThrowsMessage<StoreError>("The system's random source cannot be read: Function not implemented"));
    }
    {
        const FailingRandomSource random([](void*, std::size_t, unsigned int) -> ssize_t { return 0; });
        EXPECT_THAT([] { GeneratePassword(); },
                    ThrowsMessage<StoreError>("The system's random source cannot be read: it gave nothing"));
    }
}

}  // namespace

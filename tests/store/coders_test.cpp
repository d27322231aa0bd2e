/*
 * Checks three text coders that share one shape: Encode and Decode leave their results in the
 * members Plain and Coded, and an alphabet with its reverse table maps between characters and
 * values. Worked examples fix the coded form, while round trips and seeded random texts cover the
 * rest. Decoding of the UU form is also compared across a coder, a reused reader and a free
 * function, which must all agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/Coders.h"

namespace {

struct CodecCase {
    std::string plain;
    std::string coded;
};

// "abc" is 24 bits, cut into the values 24, 22, 9 and 35; adding 32 to each gives "86)C". "a"
// alone gives 24 and 16, so "80", and two pads fill the group. The text handed in must also still
// be readable from the coder afterwards.
TEST(UUeCoderTest, EncodesAndDecodesWorkedExamples) {
    const std::vector<CodecCase> cases = {
        {"abc", "86)C"}, {"ab", "86(~"}, {"a", "80~~"}, {"abcde", "86)C9&4~"}, {"abcdef", "86)C9&5F"}, {"", ""},
    };
    for (const auto& [plain, coded] : cases) {
        TUUeCoder encoder;
        encoder.Encode(plain);
        EXPECT_EQ(encoder.Coded, coded) << plain;
        EXPECT_EQ(encoder.Plain, plain);
        TUUeCoder decoder;
        decoder.Decode(coded);
        EXPECT_EQ(decoder.Plain, plain) << coded;
        EXPECT_EQ(decoder.Coded, coded);
    }
}

// Broken texts decode as far as they go and raise no error. For "8" the group becomes "8~~~":
// value 24 shifted up by two bits is 96, the character "`".
TEST(UUeCoderTest, DecodesIrregularCodedTexts) {
    const std::vector<CodecCase> cases = {
        {"ab", "86)"},                       // padded to four with "~"
        {"a", "86~C"},                       // stops at the first "~" of a group
        {"", "~~~~"},                        // a group that starts with "~" adds nothing
        {"`", "8"},                          // lone character padded to a group
        {"\xFF\xFF\xFF", "abcd"},            // outside the alphabet: value 255 each
        {"abc", "~~~~86)C"},                 // decoding goes on after an empty group
        {"abc", "`~~~86)C"},                 // a zero byte ends its own group only
        {"", ""},
    };
    // One reader serves every text, as the windows use it.
    TPasswordReader reader;
    for (const auto& [plain, coded] : cases) {
        TUUeCoder coder;
        coder.Decode(coded);
        EXPECT_EQ(coder.Plain, plain) << coded;
        // The reader has decoded the earlier texts of the loop already, so anything left over from
        // a longer one would show here.
        EXPECT_EQ(reader.Plain(coded), plain) << coded;
        EXPECT_EQ(DecodePassword(coded), plain) << coded;
    }
}

}  // namespace

namespace {

// Code 0 is left out because decoding ends a group at a zero byte, so such a password would not
// come back whole.
std::string AllNonZeroBytes() {
    std::string text;
    for (int code = 1; code < 256; ++code) text += static_cast<char>(code);
    return text;
}

// Value 0 is written as "`" where the rule 32 + value would give a space. In the reverse table 255
// marks a character outside the alphabet, such as a space or a lower case letter.
TEST(UUeCoderTest, StartsWithItsOwnAlphabetAndPad) {
    TUUeCoder coder;
    ASSERT_EQ(coder.Alphabet.size(), 64u);
    EXPECT_EQ(coder.Alphabet[0], '`');
    for (int value = 1; value < 64; ++value) EXPECT_EQ(coder.Alphabet[value], static_cast<char>(32 + value));
    EXPECT_EQ(coder.PadChar, '~');
    EXPECT_EQ(coder.ReverseTable['`'], 0);
    EXPECT_EQ(coder.ReverseTable['!'], 1);
    EXPECT_EQ(coder.ReverseTable['_'], 63);
    EXPECT_EQ(coder.ReverseTable['a'], 255);
    EXPECT_EQ(coder.ReverseTable[' '], 255);
    EXPECT_TRUE(coder.Plain.empty());
    EXPECT_TRUE(coder.Coded.empty());
}

TEST(UUeCoderTest, CodedLengthAndPaddingFollowTheGroupsOfThree) {
    // 3k bytes: no pad; 3k+1: two pads; 3k+2: one pad.
    for (std::size_t length = 0; length <= 12; ++length) {
        // Starts at code 41, so the lengths 0 to 12 take plain ASCII characters. The pad "~" is
        // not in the alphabet, so the first one found in the coded text is where the padding
        // begins.
        const std::string password = AllNonZeroBytes().substr(40, length);
        TUUeCoder coder;
        coder.Encode(password);
        EXPECT_EQ(coder.Coded.size(), (length + 2) / 3 * 4) << length;
        // Length 4 needs two groups, 8 characters; 4 % 3 is 1, so two are pads and the first
        // stands at index 6.
        const std::size_t pads = length % 3 == 0 ? 0 : 3 - length % 3;
        EXPECT_EQ(coder.Coded.find('~'), pads == 0 ? std::string::npos : coder.Coded.size() - pads) << length;
    }
}

TEST(UUeCoderTest, EveryByteSurvivesAndCodedTextIsSafeForALineFile) {
    const std::string all = AllNonZeroBytes();
    // Starts lie 7 apart and one of the lengths is 8, so neighbouring pieces overlap and every
    // byte value gets its turn. Near the end substr simply returns a shorter piece.
    for (std::size_t start = 0; start < all.size(); start += 7) {
        for (std::size_t length : {1u, 2u, 3u, 8u, 31u}) {
            const std::string password = all.substr(start, length);
            TUUeCoder encoder;
            encoder.Encode(password);
            // The explicit length 5 keeps the null character in the set; built from the literal
            // alone, the string would stop before it.
            EXPECT_EQ(encoder.Coded.find_first_of(std::string("| \r\n\0", 5)), std::string::npos) << encoder.Coded;
            TUUeCoder decoder;
            decoder.Decode(encoder.Coded);
            EXPECT_EQ(decoder.Plain, password);
        }
    }
}

TEST(Base64CoderTest, EncodesAsStandardBase64) {
    const std::vector<CodecCase> cases = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                          {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                          {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"}};
    for (const auto& [plain, coded] : cases) {
        TBase64Coder coder;
        coder.Encode(plain);
        EXPECT_EQ(coder.Coded, coded);
        TBase64Coder decoder;
        decoder.Decode(coded);
        EXPECT_EQ(decoder.Plain, plain);
    }
}

// With no alphabet set, the reverse table maps each code to itself, and both directions hand the
// text through unchanged, bytes above 127 included.
TEST(DefaultCoderTest, LeavesEveryTextAsItIs) {
    TDefaultCoder coder;
    EXPECT_TRUE(coder.Alphabet.empty());
    EXPECT_EQ(coder.PadChar, '\0');
    for (int code = 0; code < 256; ++code) EXPECT_EQ(coder.ReverseTable[code], code);
    coder.Encode(AllNonZeroBytes());
    EXPECT_EQ(coder.Coded, AllNonZeroBytes());
    coder.Decode(AllNonZeroBytes());
    EXPECT_EQ(coder.Plain, AllNonZeroBytes());
}

// "a" stands at 0 and 3 in "abca" and the later place wins. Decoding counts places from 0 while
// encoding counts from 1: DecodeChar('b') is 1, and EncodeChar(1) is 'a'. The value 5 lies beyond
// the four characters and comes back as itself.
TEST(DefaultCoderTest, SetAlphabetMapsCharactersToTheirLastPosition) {
    TDefaultCoder coder;
    coder.SetAlphabet("abca");
    EXPECT_EQ(coder.Alphabet, "abca");
    EXPECT_EQ(coder.ReverseTable['a'], 3);
    EXPECT_EQ(coder.ReverseTable['b'], 1);
    EXPECT_EQ(coder.ReverseTable['c'], 2);
    EXPECT_EQ(coder.ReverseTable['d'], 255);
    // Values count from 1 within the alphabet and stand for themselves beyond it.
    EXPECT_EQ(coder.EncodeChar(1), 'a');
    EXPECT_EQ(coder.EncodeChar(3), 'c');
    EXPECT_EQ(coder.EncodeChar(5), '\x05');
    EXPECT_EQ(coder.EncodeChar(200), '\xC8');
    EXPECT_EQ(coder.DecodeChar('b'), 1);
}

TEST(UUeCoderTest, RandomCodedTextsDecodeWithoutFault) {
    // Bounded and seeded so every run checks the same inputs.
    std::uint32_t state = 12345;
    auto nextByte = [&] {
        // Unsigned arithmetic wraps by definition, so the series is the same on every platform.
        // The byte is taken from bits 16 to 23, since the low bits of such a generator repeat
        // after a short period.
        state = state * 1103515245u + 12345u;
        return static_cast<char>((state >> 16) & 0xFF);
    };
    TPasswordReader reader;
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 22, which covers empty texts and every remainder of a group of
        // four.
        std::string coded(static_cast<std::size_t>(round % 23), '\0');
        for (char& c : coded) c = nextByte();
        TUUeCoder coder;
        coder.Decode(coded);
        // Three bytes at most per group of four, after padding.
        EXPECT_LE(coder.Plain.size(), (coded.size() + 3) / 4 * 3);
        // A zero byte ends its group and is not added, so none may turn up in the plain text.
        EXPECT_EQ(coder.Plain.find('\0'), std::string::npos);
        EXPECT_EQ(reader.Plain(coded), coder.Plain) << testing::PrintToString(coded);
    }
}

}  // namespace

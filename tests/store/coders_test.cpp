#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Coders.h"

namespace {

struct CodecCase {
    std::string plain;
    std::string coded;
};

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
    for (const auto& [plain, coded] : cases) {
        TUUeCoder coder;
        coder.Decode(coded);
        EXPECT_EQ(coder.Plain, plain) << coded;
    }
}

}  // namespace

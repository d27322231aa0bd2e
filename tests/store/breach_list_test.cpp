// The offline breach list: SHA-1 lines sorted by hash, read by binary search.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "store/breach_list.h"
#include "test_folder.h"

namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;

// snprintf writes two digits and a terminating null, hence three characters per pair. A digest of
// 20 bytes gives 40 digits.
std::string Hex(const Sha1Digest& digest, bool upper = true) {
    std::string text;
    for (const std::uint8_t byte : digest) {
        char pair[3];
        std::snprintf(pair, sizeof pair, upper ? "%02X" : "%02x", byte);
        text += pair;
    }
    return text;
}

// count sorted digests of made-up passwords, the count of line k being k + 1.
std::vector<Sha1Digest> Digests(int count) {
    // The sorting is by digest, so "filler 0" need not come first. Tests that expect a count go by
    // the place in the sorted vector, not by the number in the password.
    std::vector<Sha1Digest> digests;
    for (int k = 0; k < count; ++k) digests.push_back(Sha1Of("filler " + std::to_string(k)));
    std::sort(digests.begin(), digests.end());
    return digests;
}

// Writes the digests in the order given and does not sort them, so a test can hand in a disordered
// vector and get a disordered list. The count is the line's place from 1, which tells by its value
// which line a lookup hit.
std::string ListText(const std::vector<Sha1Digest>& digests, const char* lineEnd = "\r\n", bool upper = true) {
    std::string text;
    for (std::size_t k = 0; k < digests.size(); ++k)
        text += Hex(digests[k], upper) + ":" + std::to_string(k + 1) + lineEnd;
    return text;
}

// The other tests build their lists with Sha1Of itself and would agree with a wrong hash on both
// sides. These fixed digests tie it to the real SHA-1.
TEST(BreachListTest, Sha1OfKnownTexts) {
    EXPECT_EQ(Hex(Sha1Of("")), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    EXPECT_EQ(Hex(Sha1Of("password")), "5B471832015FA1C0345C6DCA049587F81D97175B");
    EXPECT_EQ(Hex(Sha1Of("\xc3\xa9t\xc3\xa9")), "64D0CBC5F02C3904EE4F439CA476480B67B5E3E1") << "UTF-8 bytes as they are";
}

// The same 5000 digests are read in three spellings that must give the same answers: CRLF or LF,
// upper or lower case, and a last line with no line end or with blank lines behind it.
TEST(BreachListTest, FindsEveryLineAndNothingBeforeBetweenOrAfter) {
    const std::vector<Sha1Digest> digests = Digests(5000);
    TestFolder folder;
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"CRLF, upper case", ListText(digests)},
        {"LF, lower case, no end", ListText(digests, "\n", false).substr(0, ListText(digests, "\n", false).size() - 1)},
        {"blank lines after", ListText(digests, "\n") + "\n\n"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        folder.Write("list.txt", file.text);
        const BreachList list(folder.PathOf("list.txt"));
        // The first two and last two lines are where a binary search most easily misses by one;
        // the walk in steps of 97 then covers the rest.
        for (const std::size_t k : {std::size_t(0), std::size_t(1), std::size_t(2499), digests.size() - 2,
                                    digests.size() - 1})
            EXPECT_EQ(list.Count(digests[k]), k + 1) << k;
        for (std::size_t k = 0; k < digests.size(); k += 97) EXPECT_EQ(list.Count(digests[k]), k + 1) << k;

        // The digest of all zero bytes sorts before the first line and the one of all 0xFF after
        // the last, so both searches run off an end of the list.
        Sha1Digest before{}, after;
        after.fill(0xFF);
        EXPECT_EQ(list.Count(before), 0u);
        EXPECT_EQ(list.Count(after), 0u);
        // The last line is left out because the check below needs a line after k.
        for (const std::size_t k : {std::size_t(0), std::size_t(1234), digests.size() - 2}) {
            Sha1Digest between = digests[k];
            // A change in the last byte alone gives a neighbour that shares the other 19 bytes, so
            // the search has to compare the whole hash. The assertion makes sure it is not the
            // next line itself.
            ++between.back();
            ASSERT_LT(between, digests[k + 1]);
            EXPECT_EQ(list.Count(between), 0u) << k;
        }
    }
}

// Hashes the password as typed, so "Password" has another digest than "password" and is not found.
// The new digest goes to the end of the vector, hence the second sort before the list is written.
TEST(BreachListTest, APasswordIsLookedUpByItsSha1) {
    TestFolder folder;
    std::vector<Sha1Digest> digests = Digests(300);
    digests.push_back(Sha1Of("password"));
    std::sort(digests.begin(), digests.end());
    std::string text;
    for (const Sha1Digest& digest : digests)
        text += Hex(digest) + ":" + (digest == Sha1Of("password") ? "9545824" : "3") + "\r\n";
    folder.Write("pwned.txt", text);
    const BreachList list(folder.PathOf("pwned.txt"));
    EXPECT_EQ(list.CountOf("password"), 9545824u);
    EXPECT_EQ(list.CountOf("Password"), 0u);
    EXPECT_EQ(list.CountOf("filler 7"), 3u);
}

TEST(BreachListTest, AListOutOfOrderOrInAnotherFormIsRefusedWithTheReason) {
    TestFolder folder;
    std::vector<Sha1Digest> digests = Digests(20);
    std::vector<Sha1Digest> swapped = digests;
    std::swap(swapped[4], swapped[5]);
    std::vector<Sha1Digest> twice = digests;
    // An equal neighbour counts as disorder too: hashes must rise strictly from line to line.
    twice.insert(twice.begin() + 8, digests[8]);
    std::vector<Sha1Digest> reversed(digests.rbegin(), digests.rend());
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"two lines swapped", ListText(swapped), "is not sorted by hash: the line at byte 220 is out of order"},
        {"a hash twice", ListText(twice), "is not sorted by hash"},
        {"descending", ListText(reversed), "is not sorted by hash"},
        {"counts missing", Hex(digests[0]) + "\n" + Hex(digests[1]) + "\n", "is not a list of \"HASH:COUNT\" lines"},
        {"NTLM hashes", "8846F7EAEE8FB117AD06BDD830B7586C:3\n", "at byte 0 it reads \"8846F7EAEE8FB117AD06BDD830B7586C:3\""},
        {"a word", ListText(digests) + "hello\n", "is not a list of \"HASH:COUNT\" lines"},
        {"empty", "", "holds no lines"},
        {"only line ends", "\r\n\n", "holds no lines"},
    };
    // The file is opened in the constructor, and that is where each refusal must come from. The
    // message has to name the file as well as the reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("list.txt", c.text);
        EXPECT_THAT([&] { BreachList list(folder.PathOf("list.txt")); },
                    ThrowsMessage<BreachListError>(AllOf(HasSubstr(folder.PathOf("list.txt")), HasSubstr(c.error))));
    }
    EXPECT_THAT([&] { BreachList list(folder.PathOf("missing.txt")); },
                ThrowsMessage<BreachListError>(HasSubstr("Cannot open file")));
    EXPECT_THAT([&] { BreachList list(folder.Path()); }, ThrowsMessage<BreachListError>(HasSubstr("Not a regular file")));
}

TEST(BreachListTest, DisorderInTheMiddleOfALongListIsFoundByTheLookupsThatMeetIt) {
    // 20,000 lines of about 46 bytes: far more than the ends opening checks.
    const std::vector<Sha1Digest> sorted = Digests(20000);
    std::vector<Sha1Digest> digests = sorted;
    std::rotate(digests.begin() + 9000, digests.begin() + 10001, digests.begin() + 11000);
    TestFolder folder;
    folder.Write("list.txt", ListText(digests));
    const BreachList list(folder.PathOf("list.txt"));
    EXPECT_EQ(list.Count(sorted.front()), 1u) << "the ends are in order";
    EXPECT_EQ(list.Count(sorted.back()), sorted.size());
    // A search reads only some lines, so many lookups end without meeting the break. The test
    // therefore asks for at least one refusal, not for a certain number, and does not check what
    // the other lookups return.
    int refused = 0;
    for (const Sha1Digest& digest : sorted) {
        try {
            list.Count(digest);
        } catch (const BreachListError& error) {
            EXPECT_THAT(error.what(), HasSubstr("is not sorted by hash"));
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
}

}  // namespace

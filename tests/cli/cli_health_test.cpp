// corvalen-cli health on a data folder, with and without a breach list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_process.h"
#include "store/Coders.h"
#include "store/breach_list.h"
#include "store/line_file.h"
#include "store/tb_functions.h"
#include "test_folder.h"

namespace {

using testing::HasSubstr;

// Taken once for all the sites below, which count as changed today and so are not reported as old.
// It must stay above kSites, as globals of one file are initialised in order.
const std::string kToday = TTbfunc().TodayText();

// One stored site: its line in the list and its password in plain text, which Store writes coded
// to a second file.
struct Site {
    std::string line, password;
};

class CliHealthTest : public ::testing::Test {
protected:
    TestFolder folder;

    // Both lists are filled in the same pass, so a site's line and its coded password have the
    // same position in their files.
    void Store(const std::vector<Site>& sites) {
        std::vector<std::string> lines, coded;
        for (const Site& site : sites) {
            TUUeCoder coder;
            coder.Encode(site.password);
            lines.push_back(site.line);
            coded.push_back(coder.Coded);
        }
        folder.Write("passwords.cvl", JoinLines(lines));
        folder.Write("encoded.cvl", JoinLines(coded));
    }
    // The test's arguments follow the command, as in --folder F health --breached LIST.
    CliRun Run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"--folder", folder.Path(), "health"});
        return RunCli(arguments);
    }
    // A breach list holding the passwords, each seen 42 times, among others.
    std::string BreachFile(const std::vector<std::string>& passwords, bool sorted = true) const {
        std::vector<Sha1Digest> digests;
        for (const std::string& password : passwords) digests.push_back(Sha1Of(password));
        for (int k = 0; k < 40; ++k) digests.push_back(Sha1Of("other " + std::to_string(k)));
        // Sorting the digests by their bytes also sorts the lines written below, because in ASCII
        // the digits come before the capital letters.
        std::sort(digests.begin(), digests.end());
        // Reversed, the list still holds every hash but runs downward.
        if (!sorted) std::reverse(digests.begin(), digests.end());
        std::string text;
        for (const Sha1Digest& digest : digests) {
            // The high half of the byte comes first: 0xB4 gives 11 and 4, written as B4.
            for (const std::uint8_t byte : digest)
                text += "0123456789ABCDEF"[byte >> 4], text += "0123456789ABCDEF"[byte & 15];
            text += ":42\r\n";
        }
        folder.Write("pwned.txt", text);
        return folder.PathOf("pwned.txt");
    }
};

// Clean has no finding. Guess is weak, Caf\xe9 and Twin share a password, the former is also long
// unchanged, and Leaked shows up only with a breach list. The byte \xe9 is an é in Windows-1252,
// which the output has to give as the UTF-8 bytes c3 a9.
const std::vector<Site> kSites = {
    {"0|Clean|https://clean.example|cleo|c@mail.example|0|01.01.2020|" + kToday, "jV4$wN8pZ1kQ"},
    {"1|Guess|https://guess.example|gus|g@mail.example|0|01.01.2020|" + kToday, "Summer2019!"},
    {"2|Caf\xe9|https://cafe.example|jos\xe9|j@mail.example|0|01.01.2020|01.01.2001", "Zp4!mK8sW2xQ"},
    {"3|Twin|https://twin.example|tw|t@mail.example|0|01.01.2020|" + kToday, "Zp4!mK8sW2xQ"},
    {"4|Leaked|https://leaked.example|lee|l@mail.example|0|01.01.2020|" + kToday, "hG5&nB3kM9"},
};

TEST_F(CliHealthTest, PrintsTheFindingsWorstFirstAndNoPasswordAndExitsWithOne) {
    Store(kSites);
    const std::string breaches = BreachFile({"hG5&nB3kM9"});
    const std::string reused = "\tUsed on 2 sites (group 1)\n";
    // Sorted by the kind of finding, not by site: weak, then reused, then old. Site 2 therefore
    // has two lines, with Twin's between them.
    const std::string withoutList = "1\tGuess\thttps://guess.example\tgus\tWeak: easy to guess (about 10^5 guesses)\n"
                                    "2\tCaf\xc3\xa9\thttps://cafe.example\tjos\xc3\xa9" + reused +
                                    "3\tTwin\thttps://twin.example\ttw" + reused +
                                    "2\tCaf\xc3\xa9\thttps://cafe.example\tjos\xc3\xa9\tNot changed since 01.01.2001\n";
    // Without a list there are 4 findings: one weak, two reused, one old. The list adds the leaked
    // password as a fifth, and its line goes to the top.
    const struct {
        std::vector<std::string> arguments;
        std::string out, err;
    } cases[] = {
        {{}, withoutList, "4 findings on 5 sites.\n"},
        {{"--breached", breaches},
         "4\tLeaked\thttps://leaked.example\tlee\tFound 42 times in the breach list\n" + withoutList,
         "5 findings on 5 sites (with the breach list).\n"},
    };
    for (const auto& c : cases) {
        const CliRun run = Run(c.arguments);
        // Findings alone make the status 1, the same as a list that cannot be read; the output
        // tells the two apart.
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        for (const Site& site : kSites) {
            EXPECT_THAT(run.out, Not(HasSubstr(site.password)));
            EXPECT_THAT(run.err, Not(HasSubstr(site.password)));
        }
    }
}

TEST_F(CliHealthTest, NoFindingsExitsWithZero) {
    // Neither site is weak, reused or old, and the list holds neither password, so nothing is left
    // to report.
    Store({kSites[0], kSites[4]});
    const CliRun run = Run({"--breached", BreachFile({"some other password"})});
    EXPECT_EQ(run.status, 0) << run.err;
    // The summary goes to the error stream, so the standard output holds findings only.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "No findings on 2 sites (with the breach list).\n");
}

TEST_F(CliHealthTest, ABreachListThatCannotBeReadIsAFailureThatSaysWhy) {
    Store(kSites);
    // This list does hold the leaked password, yet it is refused as a whole: no finding is
    // printed, not even those that need no list.
    const std::string unsorted = BreachFile({"hG5&nB3kM9"}, false);
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    } cases[] = {
        {{"--breached", unsorted}, 1, "is not sorted by hash"},
        {{"--breached", folder.PathOf("missing.txt")}, 1, "Cannot open file"},
        {{"--breached", folder.PathOf("passwords.cvl")}, 1, "is not a list of \"HASH:COUNT\" lines"},
        {{"--breached"}, 2, "--breached"},
    };
    for (const auto& c : cases) {
        const CliRun run = Run(c.arguments);
        // 2 stands for a command line that is itself wrong, here --breached without a file; 1 for
        // a file that was named but could not be used.
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr(c.err));
    }
}

}  // namespace

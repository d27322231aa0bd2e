// The password health report over the site lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "store/breach_list.h"
#include "store/password_health.h"
#include "store_test_support.h"

namespace {

using namespace std::chrono;

struct Sites {
    std::string lineText, codedText;
    LineList lines, coded;
    Sites(const std::vector<std::string>& siteLines, const std::vector<std::string>& passwords) {
        std::vector<std::string> codedLines;
        for (const std::string& password : passwords) codedLines.push_back(CodedPassword(password));
        lineText = JoinLines(siteLines);
        codedText = JoinLines(codedLines);
        lines = LineList(std::string_view(lineText));
        coded = LineList(std::string_view(codedText));
    }
};

std::string Site(int number, const std::string& name, const std::string& changed = "01.12.2026") {
    return std::to_string(number) + "|" + name + "|https://" + std::to_string(number) + ".example|user" +
           std::to_string(number) + "|u@mail.example|0|01.01.2005|" + changed;
}

constexpr year_month_day kToday{year(2026), December, day(18)};

struct Row {
    HealthProblem problem;
    std::string number, reason;
    bool operator==(const Row&) const = default;
};
void PrintTo(const Row& row, std::ostream* out) {
    *out << int(row.problem) << " " << row.number << " \"" << row.reason << "\"";
}

std::vector<Row> Rows(const HealthReport& report) {
    std::vector<Row> rows;
    for (const HealthFinding& finding : report.findings) rows.push_back({finding.problem, finding.number, finding.reason});
    return rows;
}

TEST(PasswordHealthTest, EachKindOfProblemWorstFirstWithItsReasonAndCleanSitesNot) {
    const Sites sites(
        {
            Site(0, "Clean"),
            Site(1, "Nothing"),
            Site(2, "Leaked"),
            Site(3, "Guessable"),
            Site(4, "Twin B"),
            Site(5, "Twin A"),
            Site(6, "Trio 2"),
            Site(7, "Trio 1"),
            Site(8, "Trio 3"),
            Site(9, "Tiny"),
            Site(10, "Ancient", "17.12.2025"),
            Site(11, "A year ago", "18.12.2025"),
            Site(12, "No date", "someday"),
            Site(13, "Common"),
            Site(14, "No password line", "01.01.2001"),
        },
        {"jV4$wN8pZ1kQ", "", "hG5&nB3kM9", "Summer2019!", "maple otter quietly lantern", "maple otter quietly lantern",
         "wQ7^rY2uT6", "wQ7^rY2uT6", "wQ7^rY2uT6", "q8W#e2R", "Zp4!mK8sW2xQ", "Zp4!mK8sW2xP", "Zp4!mK8sW2xR",
         "password1"});

    std::vector<std::pair<Sha1Digest, std::string>> breached = {{Sha1Of("hG5&nB3kM9"), "1203"},
                                                                {Sha1Of("password1"), "2413945"}};
    for (int k = 0; k < 50; ++k) breached.push_back({Sha1Of("other " + std::to_string(k)), "1"});
    std::sort(breached.begin(), breached.end());
    std::string listText;
    for (const auto& [digest, count] : breached) {
        for (const std::uint8_t byte : digest) listText += "0123456789ABCDEF"[byte >> 4], listText += "0123456789ABCDEF"[byte & 15];
        listText += ":" + count + "\r\n";
    }
    TestFolder folder;
    folder.Write("pwned.txt", listText);
    const BreachList list(folder.PathOf("pwned.txt"));

    const std::vector<Row> withoutBreaches = {
        {HealthProblem::Empty, "1", "No password"},
        {HealthProblem::Weak, "13", "Weak: very easy to guess (about 10^0 guesses)"},
        {HealthProblem::Weak, "3", "Weak: easy to guess (about 10^5 guesses)"},
        {HealthProblem::Reused, "7", "Used on 3 sites (group 1)"},
        {HealthProblem::Reused, "6", "Used on 3 sites (group 1)"},
        {HealthProblem::Reused, "8", "Used on 3 sites (group 1)"},
        {HealthProblem::Reused, "5", "Used on 2 sites (group 2)"},
        {HealthProblem::Reused, "4", "Used on 2 sites (group 2)"},
        {HealthProblem::Short, "9", "Short: 7 characters"},
        {HealthProblem::Old, "10", "Not changed since 17.12.2025"},
    };
    std::vector<Row> withBreaches = withoutBreaches;
    withBreaches.insert(withBreaches.begin() + 1, {{HealthProblem::Breached, "13", "Found 2,413,945 times in the breach list"},
                                                   {HealthProblem::Breached, "2", "Found 1,203 times in the breach list"}});
    for (const unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(threads);
        HealthReport report = CheckPasswordHealth(sites.lines, sites.coded, {kToday, nullptr, threads});
        EXPECT_EQ(Rows(report), withoutBreaches);
        EXPECT_EQ(report.sitesChecked, 15u);
        EXPECT_FALSE(report.cancelled);

        report = CheckPasswordHealth(sites.lines, sites.coded, {kToday, &list, threads});
        EXPECT_EQ(Rows(report), withBreaches);
        const HealthFinding& leaked = report.findings[2];
        EXPECT_EQ(leaked.position, 2u);
        EXPECT_EQ(leaked.siteName, "Leaked");
        EXPECT_EQ(leaked.siteAddress, "https://2.example");
        EXPECT_EQ(leaked.userName, "user2");
    }
}

TEST(PasswordHealthTest, NotChangedForMoreThanAYearCountsFromToday) {
    const struct {
        const char* changed;
        year_month_day today;
        bool old;
    } cases[] = {
        {"18.12.2025", kToday, false},
        {"17.12.2025", kToday, true},
        {"19.11.2025", kToday, true},
        {"01.01.2026", kToday, false},
        {"29.02.2024", {year(2025), February, day(28)}, false},
        {"29.02.2024", {year(2025), March, day(1)}, true},
        {"31.12.1999", kToday, true},
        {"1.1.2000", kToday, false},
        {"", kToday, false},
        {"12.04.20o7", kToday, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changed);
        const Sites sites({Site(0, "Site", c.changed)}, {"Zp4!mK8sW2xQ"});
        const HealthReport report = CheckPasswordHealth(sites.lines, sites.coded, {c.today});
        EXPECT_EQ(report.findings.size(), c.old ? 1u : 0u);
    }
}

TEST(PasswordHealthTest, TheUsersOwnNameMakesAPasswordWeak) {
    const Sites sites({"0|Mail|https://mail.example|wallaceg|wallaceg@post.example|0|01.01.2026|01.12.2026"},
                      {"wallaceg@post.example"});
    const HealthReport report = CheckPasswordHealth(sites.lines, sites.coded, {kToday});
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].problem, HealthProblem::Weak);
}

TEST(PasswordHealthTest, ManySitesOnSeveralThreadsGiveTheReportOfOne) {
    std::vector<std::string> lines, passwords;
    for (int k = 0; k < 3000; ++k) {
        lines.push_back(Site(k, "Site " + std::to_string(k % 997), k % 5 ? "01.12.2026" : "01.12.2020"));
        passwords.push_back(k % 7 == 0 ? "shared " + std::to_string(k % 3) : "Zp4!mK8sW2x" + std::to_string(k));
    }
    const Sites sites(lines, passwords);
    const HealthReport one = CheckPasswordHealth(sites.lines, sites.coded, {kToday, nullptr, 1});
    const HealthReport four = CheckPasswordHealth(sites.lines, sites.coded, {kToday, nullptr, 4});
    EXPECT_EQ(Rows(one), Rows(four));
    EXPECT_EQ(std::count_if(one.findings.begin(), one.findings.end(),
                            [](const HealthFinding& f) { return f.problem == HealthProblem::Reused; }),
              429);
    EXPECT_EQ(std::count_if(one.findings.begin(), one.findings.end(),
                            [](const HealthFinding& f) { return f.problem == HealthProblem::Old; }),
              600);
}

TEST(PasswordHealthTest, ACancelledReportHasNoFindings) {
    const Sites sites({Site(0, "Nothing")}, {""});
    std::atomic<bool> cancel{true};
    const HealthReport report = CheckPasswordHealth(sites.lines, sites.coded, {kToday}, {{}, &cancel});
    EXPECT_TRUE(report.cancelled);
    EXPECT_TRUE(report.findings.empty());
}

}  // namespace

// Which site passwords to change first: every site whose password is empty,
// found in a breach list, easy to guess, used on other sites too, short, or
// not changed for more than a year, one finding per site and problem, worst
// first, each with the reason in words. Reads the site lists, changes
// nothing, and keeps no password: reused ones are told apart by a keyed hash
// made for the one report.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/line_list.h"

class BreachList;

// Worst first: the order of the report.
enum class HealthProblem : std::uint8_t { Empty, Breached, Weak, Reused, Short, Old };

struct HealthFinding {
    HealthProblem problem = HealthProblem::Empty;
    // The site's line position in the lists the report read, and its texts
    // as the store keeps them (bytes).
    std::size_t position = 0;
    std::string number, siteName, siteAddress, userName;
    // Sites sharing one password share a group number (1, 2, ...: the larger
    // groups first); 0 for other problems.
    int reuseGroup = 0;
    // For example "Found 1,203 times in the breach list", "Used on 3 sites
    // (group 2)", "Not changed since 09.03.2007".
    std::string reason;
};

// A password shorter than this many characters is short.
constexpr std::size_t kShortPasswordBelow = 8;
// zxcvbn's score below which a password counts as weak: 0 to 2 are at most
// 10^8 guesses, which an attacker with a leaked hash tries in moments.
constexpr int kWeakScoreBelow = 3;

struct HealthOptions {
    // The day "more than a year" counts back from.
    std::chrono::year_month_day today;
    // Look every password up here too; none: no breach check.
    const BreachList* breaches = nullptr;
    // Worker threads; 0: one per core.
    unsigned threads = 0;
};

struct HealthProgress {
    // Called on the calling thread about ten times a second while the
    // report is made (not for a report that takes less), with the sites
    // checked so far and all.
    std::function<void(std::size_t done, std::size_t total)> report;
    // Set from anywhere to stop: the report then comes back cancelled.
    const std::atomic<bool>* cancel = nullptr;
};

struct HealthReport {
    std::vector<HealthFinding> findings;  // worst first
    std::size_t sitesChecked = 0;
    bool cancelled = false;  // stopped through HealthProgress::cancel: no findings
};

// Today's date here, for HealthOptions::today.
std::chrono::year_month_day LocalToday();

// The report on the sites of siteLines, with their passwords in
// codedPasswords, line for line. A site without a password line is left out.
// Throws BreachListError when the breach list turns out not to be sorted or
// not to be a breach list.
HealthReport CheckPasswordHealth(const LineList& siteLines, const LineList& codedPasswords,
                                 const HealthOptions& options, const HealthProgress& progress = {});

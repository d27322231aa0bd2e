/*
 * Runs the password check over the stored lines and prints its findings as tab-separated rows.
 * Rows go to standard output, progress and the closing count to standard error, so that a script
 * can read the rows alone.
 */
#include "cli/health_output.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <unistd.h>

#include "store/breach_list.h"
#include "store/password_health.h"
#include "store/text_bytes.h"

namespace {

// Progress shows once a report has taken this long.
constexpr auto kQuietFor = std::chrono::milliseconds(500);

}  // namespace

bool PrintPasswordHealth(const LineList& siteLines, const LineList& codedPasswords, const std::string& breachFile) {
    // Owns the list for the whole check, which gets only a plain pointer to it; null stands for no
    // breach list.
    std::unique_ptr<BreachList> breaches;
    if (!breachFile.empty()) breaches = std::make_unique<BreachList>(breachFile);

    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const auto start = std::chrono::steady_clock::now();
    bool shown = false;
    HealthProgress progress;
    progress.report = [&](std::size_t done, std::size_t total) {
        if (!terminal || std::chrono::steady_clock::now() - start < kQuietFor) return;
        // 50 of 200 gives 5000 / 200 = 25%; a total of 0 is divided by 1 instead.
        std::cerr << "\rChecking passwords: " << done * 100 / (total ? total : 1) << "% (" << done << " of " << total
                  << " sites)" << std::flush;
        shown = true;
    };
    const HealthReport report = CheckPasswordHealth(siteLines, codedPasswords, {LocalToday(), breaches.get()}, progress);
    // Wipes the progress line so that the count starts on an empty one; without progress shown, no
    // control codes reach standard error.
    if (shown) std::cerr << "\r\033[K" << std::flush;

    for (const HealthFinding& finding : report.findings)
        std::cout << StoredTextAsUtf8(finding.number) << '\t' << StoredTextAsUtf8(finding.siteName) << '\t'
                  << StoredTextAsUtf8(finding.siteAddress) << '\t' << StoredTextAsUtf8(finding.userName) << '\t'
                  << finding.reason << '\n';
    const std::size_t count = report.findings.size();
    std::cerr << (count == 0 ? std::string("No findings") : std::to_string(count) + (count == 1 ? " finding" : " findings"))
              << " on " << report.sitesChecked << (report.sitesChecked == 1 ? " site" : " sites")
              << (breaches ? " (with the breach list)." : ".") << '\n';
    return count > 0;
}

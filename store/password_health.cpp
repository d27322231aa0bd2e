/*
 * Runs in two passes. Worker threads first decode the passwords and boil each down to a
 * PasswordFacts: a keyed digest, a guess estimate, a breach count and a length. They share one
 * vector of facts, sized beforehand, and each writes only the slots it has claimed, so those
 * writes take no lock. Once the workers are joined, the calling thread alone groups equal digests,
 * turns facts and record fields into findings and sorts them. That second pass works from the
 * facts and never decodes a password.
 */
#include "store/password_health.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <optional>
#include <sodium.h>
#include <thread>
#include <tuple>
#include <zxcvbn.h>

#include "store/Coders.h"
#include "store/breach_list.h"
#include "store/record_line.h"
#include "store/secret_memory.h"

namespace {

// zxcvbn's work grows with the length; a password this long is strong or
// weak in its first characters already (and the store allows megabytes).
constexpr std::size_t kLongestEstimated = 64;
// Sites a worker takes at a time.
constexpr std::size_t kChunk = 256;
// The waiting thread also wakes as soon as the last worker ends, so a quick run is not stretched
// to a full interval.
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

using PasswordDigest = std::array<std::uint8_t, 16>;

// What the workers find out about one site's password.
struct PasswordFacts {
    // Stays all zeros for an empty password, so grouping must leave those sites out by their
    // character count.
    PasswordDigest digest{};
    // The power of ten: 8 stands for 10^8 guesses.
    double log10Guesses = 0;
    std::uint64_t breachCount = 0;
    std::uint32_t characters = 0;
    bool present = false;  // the site has a password line
};

// Counts code points: "é" is the bytes C3 A9, and A9 & C0 is 80, so the pair counts once.
std::size_t CharacterCount(std::string_view text) {
    // UTF-8 continuation bytes start no character; other bytes one each.
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (std::uint8_t(c) & 0xC0) != 0x80; }));
}

// The first `most` characters' bytes of text.
std::size_t PrefixBytes(std::string_view text, std::size_t most) {
    std::size_t characters = 0;
    // Stops where character number most + 1 starts, so the cut never falls inside a character.
    // With most 2, "aéb" gives 3: "a" and "é" raise the count to 2, the second byte of "é" is
    // passed over, and "b" at offset 3 ends it.
    for (std::size_t at = 0; at < text.size(); ++at)
        if ((std::uint8_t(text[at]) & 0xC0) != 0x80 && characters++ == most) return at;
    return text.size();
}

// scratch: room for kLongestEstimated characters and the terminating zero
// zxcvbn wants, wiped with the worker's block.
double Log10Guesses(std::string_view password, std::string_view userName, std::string_view email,
                    SecretBytes& scratch) {
    const std::size_t length = PrefixBytes(password, kLongestEstimated);
    std::memcpy(scratch.data(), password.data(), length);
    scratch.data()[length] = 0;
    // The views need not end in a zero, which zxcvbn's C strings do. These copies must live until
    // the call below, as words points into them.
    const std::string user(userName), mail(email);
    // Room for two words and the closing null. Empty texts are left out without a gap, since a
    // null in between would end the list early.
    const char* words[3] = {nullptr, nullptr, nullptr};
    int count = 0;
    if (!user.empty()) words[count++] = user.c_str();
    if (!mail.empty()) words[count++] = mail.c_str();
    const double bits = ::ZxcvbnMatch(reinterpret_cast<const char*>(scratch.data()), words, nullptr);
    // zxcvbn answers in bits, powers of two: 20 bits become 20 * 0.301, about 6.02, or roughly a
    // million guesses.
    return bits * std::log10(2.0);
}

PasswordFacts FactsOf(std::string_view line, std::string_view coded, TPasswordReader& reader, SecretBytes& scratch,
                      const unsigned char* key, const BreachList* breaches) {
    PasswordFacts facts;
    facts.present = true;
    const std::string_view password = reader.Plain(coded);
    // Counts the whole password, although the estimate below looks only at its beginning.
    facts.characters = std::uint32_t(std::min<std::size_t>(CharacterCount(password), UINT32_MAX));
    // Leaves before hashing, so an empty password keeps the zero digest, zero guesses and no
    // breach count.
    if (password.empty()) return facts;
    // Equal passwords get equal digests only under the same key, so digests may be compared within
    // one run and not between runs.
    crypto_generichash(facts.digest.data(), facts.digest.size(), reinterpret_cast<const unsigned char*>(password.data()),
                       password.size(), key, crypto_generichash_KEYBYTES);
    // The fields after the e-mail address are not needed here, so the search for bars ends there.
    const RecordView record(line, kEmailField + 1);
    facts.log10Guesses = Log10Guesses(password, record.Field(kUserNameField), record.Field(kEmailField), scratch);
    // Without a list the count stays 0, which the report treats like a password that was not
    // found.
    if (breaches) facts.breachCount = breaches->CountOf(password);
    return facts;
}

// dd.mm.yyyy as (year, month, day); none for another text.
std::optional<std::tuple<int, unsigned, unsigned>> DateOf(std::string_view text) {
    // Checks the dots and digits, not the calendar. "09.03.2007" fills values with 9, 3, 2007 and
    // comes back as (2007, 3, 9), an order in which tuples compare by date.
    if (text.size() != 10 || text[2] != '.' || text[5] != '.') return std::nullopt;
    int values[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 3, 6}, lengths[3] = {2, 2, 4};
    for (int k = 0; k < 3; ++k)
        for (std::size_t at = starts[k]; at < starts[k] + lengths[k]; ++at) {
            if (text[at] < '0' || text[at] > '9') return std::nullopt;
            values[k] = values[k] * 10 + (text[at] - '0');
        }
    return std::tuple{values[2], unsigned(values[1]), unsigned(values[0])};
}

std::string Grouped(std::uint64_t number) {
    std::string digits = std::to_string(number);
    // Works from the right so that places still to come keep their offsets: "1234567" gets a comma
    // at 4, then at 1, giving "1,234,567". The index is signed because it ends at or below zero.
    for (std::ptrdiff_t at = std::ptrdiff_t(digits.size()) - 3; at > 0; at -= 3) digits.insert(std::size_t(at), ",");
    return digits;
}

// Indexed by score, so there must be an entry for each score below kWeakScoreBelow.
const char* const kScoreNames[] = {"very easy to guess", "easy to guess", "fairly easy to guess"};

// Runs the workers over every site and waits for them, reporting progress.
bool CollectFacts(const LineList& siteLines, const LineList& codedPasswords, const HealthOptions& options,
                  const HealthProgress& progress, std::vector<PasswordFacts>& facts) {
    RequireCryptography();
    std::array<unsigned char, crypto_generichash_KEYBYTES> key;
    randombytes_buf(key.data(), key.size());
    const std::size_t total = siteLines.size();
    // next is the first site nobody has claimed; done counts finished ones, for progress and for
    // judging a late cancel.
    std::atomic<std::size_t> next{0}, done{0};
    std::atomic<bool> stop{false};
    // failure and running are guarded by mutex while workers live.
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable finished;
    unsigned running = 0;

    // Captures the locals by reference, so each worker must be joined before this function
    // returns. The reader and scratch buffer are one per worker.
    const auto work = [&] {
        TPasswordReader reader;
        try {
            // A character has at most four bytes in UTF-8.
            SecretBytes scratch(4 * kLongestEstimated + 1);
            for (;;) {
                // Looked at between chunks only, so after a cancel or a failure each worker still
                // finishes the up to 256 sites it holds.
                if (stop || (progress.cancel && *progress.cancel)) break;
                // Claims a chunk in one atomic step. With 600 sites the claims start at 0, 256 and
                // 512, the last cut to 88 sites, and a claim at 768 ends the worker.
                const std::size_t from = next.fetch_add(kChunk);
                if (from >= total) break;
                const std::size_t to = std::min(total, from + kChunk);
                for (std::size_t at = from; at < to; ++at)
                    if (at < codedPasswords.size())
                        facts[at] = FactsOf(siteLines[at], codedPasswords[at], reader, scratch, key.data(), options.breaches);
                // Positions beyond the end of codedPasswords count too, though their facts stay
                // not present; otherwise done could not reach total.
                done += to - from;
            }
        } catch (...) {
            const std::lock_guard lock(mutex);
            // The first exception is kept for the calling thread; later ones are dropped.
            if (!failure) failure = std::current_exception();
            stop = true;
        }
        // Changing running under the mutex keeps the waiter from missing the notification between
        // its test and its sleep.
        const std::lock_guard lock(mutex);
        --running;
        finished.notify_all();
    };

    // No more threads than there are chunks to share: 600 sites allow 600 / 256 + 1 = 3.
    // hardware_concurrency may answer 0, hence the lower bound of one.
    const unsigned threads =
        std::max(1u, std::min<unsigned>(options.threads ? options.threads : std::thread::hardware_concurrency(),
                                        unsigned(total / kChunk + 1)));
    std::vector<std::thread> workers;
    // Set before the first thread starts, because a worker may finish and count itself off at
    // once.
    running = threads;
    for (unsigned k = 0; k < threads; ++k) workers.emplace_back(work);
    {
        std::unique_lock lock(mutex);
        while (!finished.wait_for(lock, kProgressEvery, [&] { return running == 0; }))
            if (progress.report) {
                // The callback runs unlocked, so a slow one does not hold up workers that are
                // finishing.
                lock.unlock();
                progress.report(std::min(done.load(), total), total);
                lock.lock();
            }
    }
    // Must come before the key is wiped and failure is read without the lock.
    for (std::thread& worker : workers) worker.join();
    sodium_memzero(key.data(), key.size());
    if (failure) std::rethrow_exception(failure);
    // A cancel that arrives after the last site was finished does not discard the complete result.
    return !(progress.cancel && *progress.cancel) || done >= total;
}

// zxcvbn's score, 0 to 4, for an estimate of log10(guesses).
int GuessScore(double log10Guesses) {
    // zxcvbn's bands: below 10^3, 10^6, 10^8 and 10^10 guesses.
    constexpr double kBandFrom[] = {3, 6, 8, 10};
    // Counts the bands reached: 6.5 passes 3 and 6 and scores 2, while exactly 8 already scores 3.
    return int(std::count_if(std::begin(kBandFrom), std::end(kBandFrom), [&](double from) { return log10Guesses >= from; }));
}

}  // namespace

std::chrono::year_month_day LocalToday() {
    // The C library counts years from 1900 and months from 0, hence the two corrections below.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {std::chrono::year(local.tm_year + 1900), std::chrono::month(unsigned(local.tm_mon + 1)),
            std::chrono::day(unsigned(local.tm_mday))};
}

HealthReport CheckPasswordHealth(const LineList& siteLines, const LineList& codedPasswords,
                                 const HealthOptions& options, const HealthProgress& progress) {
    HealthReport report;
    std::vector<PasswordFacts> facts(siteLines.size());
    if (!CollectFacts(siteLines, codedPasswords, options, progress, facts)) {
        report.cancelled = true;
        return report;
    }
    // Counts site lines, including those without a password line.
    report.sitesChecked = siteLines.size();

    // Reused passwords: runs of one digest, the larger groups numbered first.
    std::vector<std::uint32_t> byDigest;
    for (std::size_t at = 0; at < facts.size(); ++at)
        if (facts[at].present && facts[at].characters > 0) byDigest.push_back(std::uint32_t(at));
    // The position breaks ties, so each run of equal digests starts with its lowest site, which
    // the group order below relies on.
    std::sort(byDigest.begin(), byDigest.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::tie(facts[a].digest, a) < std::tie(facts[b].digest, b);
    });
    struct Group {
        std::size_t from, size;
    };
    std::vector<Group> groups;
    // Each turn takes one run: for digests A A B, the first spans 0 to 2 and becomes a group, the
    // second holds one site and is dropped.
    for (std::size_t from = 0, to; from < byDigest.size(); from = to) {
        for (to = from + 1; to < byDigest.size() && facts[byDigest[to]].digest == facts[byDigest[from]].digest; ++to) {
        }
        if (to - from > 1) groups.push_back({from, to - from});
    }
    // The digests' order changes with the key: the first site of a group orders groups of one size.
    std::sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
        // The sizes are swapped between the sides, so larger groups come first while first sites
        // still ascend.
        return std::tuple(b.size, byDigest[a.from]) < std::tuple(a.size, byDigest[b.from]);
    });
    // 0 means the password is used once; group numbers start at 1.
    std::vector<int> groupOf(facts.size(), 0);
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::size_t k = 0; k < groups[g].size; ++k) groupOf[byDigest[groups[g].from + k]] = int(g + 1);

    // What orders the findings of one problem: the more often breached, the
    // fewer guesses, the larger group, the shorter, the older first.
    struct Ranked {
        HealthFinding finding;
        // Smaller comes first, which is why the breach count is negated.
        double rank;
    };
    std::vector<Ranked> ranked;
    const auto today = std::tuple{int(options.today.year()), unsigned(options.today.month()), unsigned(options.today.day())};
    for (std::size_t at = 0; at < facts.size(); ++at) {
        const PasswordFacts& site = facts[at];
        if (!site.present) continue;
        const RecordView record(siteLines[at]);
        // Copies the record's texts into the finding, so the report does not depend on the lists
        // afterwards.
        const auto add = [&](HealthProblem problem, std::string reason, double rank, int group = 0) {
            HealthFinding finding;
            finding.problem = problem;
            finding.position = at;
            finding.number = record.Field(kNumberField);
            finding.siteName = record.Field(kSiteNameField);
            finding.siteAddress = record.Field(kSiteAddressField);
            finding.userName = record.Field(kUserNameField);
            finding.reuseGroup = group;
            finding.reason = std::move(reason);
            ranked.push_back({std::move(finding), rank});
        };
        // An empty password gets no other password finding, but its date is still checked below.
        if (site.characters == 0) {
            add(HealthProblem::Empty, "No password", 0);
        } else {
            if (site.breachCount > 0)
                add(HealthProblem::Breached,
                    site.breachCount == 1 ? std::string("Found once in the breach list")
                                          : "Found " + Grouped(site.breachCount) + " times in the breach list",
                    -double(site.breachCount));
            const int score = GuessScore(site.log10Guesses);
            if (score < kWeakScoreBelow)
                add(HealthProblem::Weak,
                    "Weak: " + std::string(kScoreNames[score]) + " (about 10^" +
                        std::to_string(int(std::floor(site.log10Guesses))) + " guesses)",
                    site.log10Guesses);
            if (const int group = groupOf[at])
                add(HealthProblem::Reused,
                    "Used on " + std::to_string(groups[std::size_t(group - 1)].size) + " sites (group " +
                        std::to_string(group) + ")",
                    group, group);
            if (site.characters < kShortPasswordBelow)
                add(HealthProblem::Short, "Short: " + std::to_string(site.characters) + " characters",
                    site.characters);
        }
        const std::string_view changed = record.Field(kDateChangedField);
        if (const auto date = DateOf(changed)) {
            const auto [year, month, day] = *date;
            // The anniversary itself is not yet old: 09.03.2023 is reported from 10.03.2024 on.
            // The rank makes the date one number, 20230309, so older dates sort first.
            if (std::tuple{year + 1, month, day} < today)
                add(HealthProblem::Old, "Not changed since " + std::string(changed),
                    double(year) * 10000 + month * 100 + day);
        }
    }
    // The enum's order decides first, then rank, then site name; what still ties keeps its order
    // in the lists.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return std::tie(a.finding.problem, a.rank, a.finding.siteName) <
               std::tie(b.finding.problem, b.rank, b.finding.siteName);
    });
    report.findings.reserve(ranked.size());
    for (Ranked& entry : ranked) report.findings.push_back(std::move(entry.finding));
    return report;
}

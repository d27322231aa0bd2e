// The password health report and the breach list lookup at scale:
// - BM_HealthReport: the report on 100,000 or 1,000,000 generated sites in
//   memory (passwords of 20 characters as the generator makes them, one in
//   ten used on several sites, one in twenty a word with digits, one in five
//   changed years ago), on every core, optionally with the breach list below;
// - BM_BreachLookup: one password's lookup in a generated sorted list of
//   4,000,000 "HASH:COUNT" lines (176 MB), half of them found, with the
//   file's pages in memory (warm) or dropped from the page cache before each
//   lookup (cold: what a list much larger than memory costs). The search
//   interpolates where the hash should stand, so it reads a handful of pages.
//
//   health_bench [benchmark options]
// The list is made in /tmp, or $CORVALEN_BENCH_DIR, and removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "store/Coders.h"
#include "store/breach_list.h"
#include "store/line_list.h"
#include "store/password_health.h"

namespace {

constexpr int kListLines = 4'000'000;

std::string Folder() {
    const char* base = std::getenv("CORVALEN_BENCH_DIR");
    return base && *base ? base : "/tmp";
}

std::string Password(std::mt19937& random) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&*+-=?@^_";
    std::string password;
    for (int k = 0; k < 20; ++k) password += kAlphabet[random() % (sizeof kAlphabet - 1)];
    return password;
}

struct GeneratedSites {
    std::string lineText, codedText;
    LineList lines, coded;
};

const GeneratedSites& Sites(int count) {
    static std::unique_ptr<GeneratedSites> made;
    static int madeCount = 0;
    if (made && madeCount == count) return *made;
    made = std::make_unique<GeneratedSites>();
    madeCount = count;
    std::mt19937 random(20070305);
    std::vector<std::string> shared(count / 40 + 1);
    for (std::string& password : shared) password = Password(random);
    const char* const words[] = {"summer", "dragon", "monkey", "shadow", "sunshine", "football", "princess"};
    for (int number = 0; number < count; ++number) {
        std::string password;
        if (number % 10 == 0) password = shared[random() % shared.size()];
        else if (number % 20 == 1) password = words[random() % 7] + std::to_string(random() % 10000);
        else password = Password(random);
        TUUeCoder coder;
        coder.Encode(password);
        made->lineText += std::to_string(number) + "|Site " + std::to_string(number) + "|https://www.site" +
                          std::to_string(number) + ".example.com/login|user" + std::to_string(number % 5000) +
                          "|user@mail.example.org|0|05.03.2007|" + (number % 5 == 0 ? "09.03.2019" : "09.03.2026") +
                          "\r\n";
        made->codedText += coder.Coded + "\r\n";
    }
    made->lines = LineList(std::string_view(made->lineText));
    made->coded = LineList(std::string_view(made->codedText));
    return *made;
}

std::string HexLine(const Sha1Digest& digest, unsigned count) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string line;
    for (const std::uint8_t byte : digest) line += kHex[byte >> 4], line += kHex[byte & 15];
    return line + ":" + std::to_string(count) + "\r\n";
}

// A sorted list of kListLines random digests; some of them and some that are
// not in it, for the lookups.
struct GeneratedList {
    std::string path;
    std::vector<Sha1Digest> found, missing;
    ~GeneratedList() { std::filesystem::remove(path); }
};

const GeneratedList& List() {
    static std::unique_ptr<GeneratedList> made;
    if (made) return *made;
    made = std::make_unique<GeneratedList>();
    made->path = Folder() + "/corvalen-health-bench-pwned.txt";
    std::mt19937_64 random(35);
    std::vector<Sha1Digest> digests(kListLines);
    for (Sha1Digest& digest : digests)
        for (std::uint8_t& byte : digest) byte = std::uint8_t(random());
    std::sort(digests.begin(), digests.end());
    digests.erase(std::unique(digests.begin(), digests.end()), digests.end());
    std::FILE* file = std::fopen(made->path.c_str(), "wb");
    if (!file) std::abort();
    for (const Sha1Digest& digest : digests) {
        const std::string line = HexLine(digest, unsigned(random() % 100000 + 1));
        std::fwrite(line.data(), 1, line.size(), file);
    }
    std::fclose(file);
    for (int k = 0; k < 1000; ++k) {
        made->found.push_back(digests[random() % digests.size()]);
        Sha1Digest missing;
        for (std::uint8_t& byte : missing) byte = std::uint8_t(random());
        made->missing.push_back(missing);
    }
    return *made;
}

void BM_HealthReport(benchmark::State& state) {
    const GeneratedSites& sites = Sites(int(state.range(0)));
    std::unique_ptr<BreachList> breaches;
    if (state.range(1)) breaches = std::make_unique<BreachList>(List().path);
    const std::chrono::year_month_day today{std::chrono::year(2026), std::chrono::December, std::chrono::day(18)};
    std::size_t findings = 0;
    const auto cpuSeconds = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double cpuBefore = cpuSeconds();
    for (auto _ : state) {
        const HealthReport report = CheckPasswordHealth(sites.lines, sites.coded, {today, breaches.get()});
        findings = report.findings.size();
        benchmark::DoNotOptimize(findings);
    }
    // Of every thread: the time on one free core; on n free cores about this over n.
    state.counters["cpu_s"] = cpuSeconds() - cpuBefore;
    state.counters["findings"] = double(findings);
    state.counters["threads"] = double(std::thread::hardware_concurrency());
}
BENCHMARK(BM_HealthReport)
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1}})
    ->ArgNames({"sites", "breaches"})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_BreachLookup(benchmark::State& state) {
    const GeneratedList& generated = List();
    std::optional<BreachList> list(std::in_place, generated.path);
    const bool cold = state.range(0) != 0;
    const int descriptor = ::open(generated.path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t k = 0;
    std::uint64_t hits = 0;
    for (auto _ : state) {
        if (cold) {
            // Pages still mapped stay in the cache: map the file anew.
            state.PauseTiming();
            list.reset();
            ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
            list.emplace(generated.path);
            state.ResumeTiming();
        }
        const Sha1Digest& digest = k % 2 ? generated.missing[k / 2 % 1000] : generated.found[k / 2 % 1000];
        hits += list->Count(digest) > 0;
        ++k;
    }
    ::close(descriptor);
    if (hits != (k + 1) / 2) state.SkipWithError("a listed hash was not found");
}
BENCHMARK(BM_BreachLookup)->Arg(0)->Arg(1)->ArgNames({"cold"})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Costs of the site store at 100,000 sites, next to the raw cost of reading
// the same bytes and of writing them crash-safely, which bound what a load
// and a change can cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "store/Coders.h"
#include "store/line_file.h"
#include "store/safe_write.h"
#include "store/sitestore.h"

namespace {

// Reset() repeats this count as digits in settings.cvl, and UpdateSites looks up site 50000, so a
// new value here has to be carried over to both.
constexpr int kSites = 100000;

std::string RandomWord(std::mt19937& random, int minLength, int maxLength) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    // Both bounds of the distribution are inclusive: 0 to 25 reaches every letter and stops short
    // of the terminating zero at index 26.
    std::uniform_int_distribution<int> length(minLength, maxLength), letter(0, 25);
    std::string word(static_cast<std::size_t>(length(random)), 'a');
    for (char& c : word) c = letters[letter(random)];
    return word;
}

std::string RandomPassword(std::mt19937& random) {
    static const std::string characters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&*+-_=?@";
    // The upper bound is size() - 1 because it can itself be drawn; size() would index past the
    // last character.
    std::uniform_int_distribution<int> length(8, 20), pick(0, static_cast<int>(characters.size()) - 1);
    std::string password(static_cast<std::size_t>(length(random)), 'a');
    for (char& c : password) c = characters[static_cast<std::size_t>(pick(random))];
    return password;
}

// A data folder holding 100,000 sites as the program writes them.
class BenchStore {
public:
    BenchStore() {
        const char* base = std::getenv("CORVALEN_BENCH_DIR");
        // An unset and an empty variable both fall back to /tmp. mkdtemp overwrites the six X in
        // place, so the pattern has to be a writable string that ends in them.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/corvalen-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        folder_ = pattern;

        // The fixed seed gives each run the same sites with the same standard library, so figures
        // of different runs stay comparable.
        std::mt19937 random(2024);
        std::vector<std::string> lines, coded;
        lines.reserve(kSites);
        coded.reserve(kSites);
        static const char* domains[] = {".com", ".org", ".net", ".co.uk", ".de", ".example"};
        for (int number = 0; number < kSites; ++number) {
            const std::string name = RandomWord(random, 4, 12);
            // The declarators are evaluated in order, so the draws are too. The long expression
            // below holds a single draw, because the order of several operands of + would be up to
            // the compiler.
            const std::string first = RandomWord(random, 3, 8), last = RandomWord(random, 4, 10);
            const std::string domain = domains[number % 6];
            const std::string user = first + "." + last + std::to_string(number % 100);
            lines.push_back(std::to_string(number) + "|" + name + " " + RandomWord(random, 3, 9) + "|https://www." +
                            name + domain + "/login|" + user + "|" + user + "@mail" + domain + "|" +
                            (number % 3 == 0 ? "-1" : "0") + "|05.03.2007|09.03.2007");
            TUUeCoder coder;
            coder.Encode(RandomPassword(random));
            coded.push_back(coder.Coded);
        }
        passwordsBytes_ = JoinLines(lines);
        encodedBytes_ = JoinLines(coded);
        Reset();
    }
    ~BenchStore() {
        // With an error code a failed removal is ignored; the overload without one would throw out
        // of the destructor and end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Puts the generated files back in place.
    void Reset() const {
        WriteFileSafely(PasswordsPath(), passwordsBytes_);
        WriteFileSafely(EncodedPath(), encodedBytes_);
        // The counters have to go back together with the lines: the generated numbers run from 0
        // to 99999, so 100000 is the next free one. Left alone, they would still count the adds
        // and deletes of the benchmark before.
        WriteFileSafely(folder_ + "/settings.cvl", "[index]\r\ntotal=100000\r\nnext=100000\r\n");
    }

    // Reads whatever the folder holds at the moment, so callers run Reset() first. The caller owns
    // the store, and its changes go to the shared folder.
    std::unique_ptr<SiteStore> LoadedStore() const {
        auto store = std::make_unique<SiteStore>(folder_);
        store->LoadRegs();
        return store;
    }

    const std::string& Folder() const { return folder_; }
    std::string PasswordsPath() const { return folder_ + "/passwords.cvl"; }
    std::string EncodedPath() const { return folder_ + "/encoded.cvl"; }
    const std::string& PasswordsBytes() const { return passwordsBytes_; }
    const std::string& EncodedBytes() const { return encodedBytes_; }

private:
    std::string folder_, passwordsBytes_, encodedBytes_;
};

const BenchStore& Store() {
    // Built on the first call, so the cost of generating the sites falls before the timed loops,
    // and destroyed at normal exit, which removes the folder. All benchmarks here share this one
    // folder, which is why those that use its files begin with Reset().
    static const BenchStore store;
    return store;
}

void BM_RawReadBothFiles(benchmark::State& state) {
    const BenchStore& bench = Store();
    bench.Reset();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadWholeFile(bench.PasswordsPath()));
        benchmark::DoNotOptimize(ReadWholeFile(bench.EncodedPath()));
    }
    // Set after the loop, when iterations() is final; the library turns the total into a
    // throughput.
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(bench.PasswordsBytes().size() + bench.EncodedBytes().size()));
}

void BM_LoadRegs(benchmark::State& state) {
    const BenchStore& bench = Store();
    bench.Reset();
    for (auto _ : state) {
        // A new store for each iteration makes every load start from nothing.
        auto store = std::make_unique<SiteStore>(bench.Folder());
        store->LoadRegs();
        benchmark::DoNotOptimize(store->SiteLines().size());
        // Releasing the lists belongs to the end of the run, not to the load.
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

void BM_RawSafeWriteBothFiles(benchmark::State& state) {
    const BenchStore& bench = Store();
    bench.Reset();
    for (auto _ : state) {
        // The bytes are the ones already in place, so each iteration writes the same amount and
        // leaves the folder as it was.
        StagedFile passwords(bench.PasswordsPath(), bench.PasswordsBytes());
        StagedFile encoded(bench.EncodedPath(), bench.EncodedBytes());
        passwords.Commit();
        encoded.Commit();
    }
}

void BM_AddSite(benchmark::State& state) {
    const BenchStore& bench = Store();
    bench.Reset();
    // Loaded once, outside the timing. The store grows by one site per iteration, so the 20
    // iterations end at 100,020 sites, too little growth to shift the cost.
    auto store = bench.LoadedStore();
    for (auto _ : state)
        store->AddSite({"Example shop", "https://www.example-shop.com/login", "john.smith", "john.smith@mail.com", "Tr0ub4dor&3", true});
}

void UpdateSites(benchmark::State& state, bool keepBackups) {
    const BenchStore& bench = Store();
    bench.Reset();
    auto store = bench.LoadedStore();
    store->KeepBackups(keepBackups);
    // Looked up once, untimed, and used for every update, which relies on an update leaving the
    // site at its position. From the second iteration on the same values are written over
    // themselves.
    const int position = store->FindSiteLine("50000");
    for (auto _ : state)
        store->UpdateSite(position, "50000", "Changed shop", "https://www.changed.com/", "jane.doe",
                          "jane.doe@mail.com", false, "05.03.2007", "16.12.2026", "correct horse");
}

void BM_UpdateSite(benchmark::State& state) { UpdateSites(state, true); }

// The same change without a backup generation: what keeping one costs is
// the difference to BM_UpdateSite, which keeps one as every change does.
void BM_UpdateSiteWithoutBackup(benchmark::State& state) { UpdateSites(state, false); }

// An import of 10,000 sites into the 100,000: one write of both files and
// the counters, a backup generation kept.
void BM_AddSitesTenThousand(benchmark::State& state) {
    const BenchStore& bench = Store();
    std::mt19937 random(7);
    std::vector<SiteEntry> sites;
    for (int k = 0; k < 10000; ++k) {
        const std::string name = RandomWord(random, 4, 12);
        // A braced list is evaluated from left to right, so the user name is drawn before the
        // password and the import is the same in each run.
        sites.push_back({name, "https://" + name + ".example/", RandomWord(random, 4, 10), "", RandomPassword(random),
                         false});
    }
    for (auto _ : state) {
        // Without a fresh store the second import would meet 110,000 sites instead of 100,000.
        // Restoring and loading are kept out of the time, as is the release of the store below.
        state.PauseTiming();
        bench.Reset();
        auto store = bench.LoadedStore();
        state.ResumeTiming();
        store->AddSites(sites);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

void BM_DeleteSite(benchmark::State& state) {
    const BenchStore& bench = Store();
    bench.Reset();
    auto store = bench.LoadedStore();
    // Each iteration needs a site that still exists, so the numbers count up from 0; 20 iterations
    // delete sites 0 to 19. A number that is not found stops the benchmark with an error instead
    // of timing a delete that did nothing.
    int number = 0;
    for (auto _ : state)
        if (!store->DeleteSite(std::to_string(number++))) state.SkipWithError("site missing");
}

void BM_FindSiteLine(benchmark::State& state) {
    const BenchStore& bench = Store();
    bench.Reset();
    auto store = bench.LoadedStore();
    // The scan runs from the last line: the first site and a missing number cost the most.
    for (auto _ : state) {
        // One iteration makes both lookups, so the reported time is that of the two together.
        benchmark::DoNotOptimize(store->FindSiteLine("0"));
        benchmark::DoNotOptimize(store->FindSiteLine("not stored"));
    }
}

void BM_SearchSites(benchmark::State& state) {
    const BenchStore& bench = Store();
    bench.Reset();
    auto store = bench.LoadedStore();
    for (auto _ : state) {
        // The generated mail addresses contain this text where the domain is .com or .co.uk, that
        // is where number % 6 is 0 or 3: 33,334 of the 100,000 sites.
        store->SearchSites("mail.co", true, true, true, true);
        benchmark::DoNotOptimize(store->SearchHits().size());
    }
    // Taken from the last search. The sites are the same in each run, so a different count means
    // that the data or the search has changed, and the times no longer compare.
    state.counters["hits"] = static_cast<double>(store->SearchHits().size());
}

// A text with a letter beyond ASCII is looked for in both of its forms.
void BM_SearchSitesBothEncodings(benchmark::State& state) {
    const BenchStore& bench = Store();
    bench.Reset();
    auto store = bench.LoadedStore();
    for (auto _ : state) {
        // The same word with its last letter in UTF-8 and in Latin-1. The generated sites are
        // plain ASCII, so neither form occurs in them and the time is that of a search without
        // hits.
        store->SearchSites("mail.c\xc3\xb6", "mail.c\xf6", true, true, true, true);
        benchmark::DoNotOptimize(store->SearchHits().size());
    }
}

// fsync dominates the writes, so they run a fixed, small number of times.
BENCHMARK(BM_RawReadBothFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRegs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSafeWriteBothFiles)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AddSite)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_UpdateSite)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_UpdateSiteWithoutBackup)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AddSitesTenThousand)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DeleteSite)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FindSiteLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchSites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchSitesBothEncodings)->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmarks registered below this line run as well: registration happens during static
// initialization, before main starts.
BENCHMARK_MAIN();

namespace {
void BM_ParseLinesInMemory(benchmark::State& state) {
    // No Reset() is needed, as only the bytes kept in memory are used. That leaves the disk out
    // and shows the share of parsing in a load.
    const BenchStore& bench = Store();
    for (auto _ : state) {
        auto passwords = ParseLines(bench.PasswordsBytes());
        auto encoded = ParseLines(bench.EncodedBytes());
        state.PauseTiming();
        // Emptied while the clock is stopped, so that releasing the lines is not counted as
        // parsing.
        passwords = {};
        encoded = {};
        state.ResumeTiming();
    }
}
void BM_CountLinesInMemory(benchmark::State& state) {
    const BenchStore& bench = Store();
    for (auto _ : state) {
        // The same bytes as in BM_ParseLinesInMemory, so the difference between the two is what
        // building the lines costs beyond finding them.
        benchmark::DoNotOptimize(CountLines(bench.PasswordsBytes()));
        benchmark::DoNotOptimize(CountLines(bench.EncodedBytes()));
    }
}
BENCHMARK(BM_ParseLinesInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountLinesInMemory)->Unit(benchmark::kMillisecond);
}

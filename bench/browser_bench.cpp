// A browser's request for a page's accounts at 100,000 and 1,000,000 sites,
// as the program answers it once the host index is built: the sealed request
// opened, the page's sites found through the index, their passwords decoded
// and the answer sealed. Beside it, building the index, and the peak memory
// of the store with and without the index, each in a process of its own.
//   browser_bench                   runs the benchmarks
//   browser_bench --peak MODE DIR   (run by itself) MODE store or index:
//                                   prints the peak resident memory in kB
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "browser_link/link_protocol.h"
#include "browser_link/page_logins.h"
#include "peak_process.h"
#include "store/Coders.h"
#include "store/safe_write.h"
#include "store/sitestore.h"

namespace {

// Measures how fast, and at what memory cost, stored accounts are found for a web page. FolderFor
// makes one generated data folder per size, and the three benchmarks share it. BM_BuildIndex times
// the index alone, while BM_PageRequest plays both ends of the link in one process: SealedRequest
// stands in for the browser and LinkSession answers as the program does. BM_PeakMemory gets its
// figures from child processes that run PrintPeak. main has to initialise libsodium before a
// benchmark seals anything.
const char* const kSuffixes[] = {"com", "co.uk", "org", "de", "github.io", "example"};

// An empty CORVALEN_BENCH_DIR counts as unset. mkdtemp overwrites the six X's in place, so
// afterwards pattern holds the real path.
std::string NewFolder() {
    const char* base = std::getenv("CORVALEN_BENCH_DIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/corvalen-browser-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

// A folder of generated sites on hosts of several public suffixes; every
// tenth host has a second site on another host of its domain.
class BenchFolder {
public:
    // The seed is fixed, so each run draws from the same random sequence. Each pass adds one line
    // to both texts, which keeps line n of encoded.cvl paired with line n of passwords.cvl.
    explicit BenchFolder(int sites) : path_(NewFolder()) {
        std::mt19937 random(20261218);
        std::string lines, coded;
        for (int number = 0; number < sites; ++number) {
            // The 6 must equal the number of entries in kSuffixes. Site 1000 gets entry 4,
            // github.io, because 1000 % 6 is 4.
            const std::string domain = Word(random, 5, 12) + "." + kSuffixes[number % 6];
            const std::string user = Word(random, 4, 10);
            TUUeCoder coder;
            coder.Encode(Word(random, 8, 16));
            lines += std::to_string(number) + "|" + Word(random, 4, 14) + "|https://" +
                     (number % 10 == 0 ? "login." : "www.") + domain + "/login|" + user + "|" + user +
                     "@mail.example.org|0|05.03.2007|09.03.2007\r\n";
            coded += coder.Coded + "\r\n";
            if (number % 1000 == 0) pages_.push_back("https://www." + domain + "/signin");
        }
        WriteFileSafely(path_ + "/passwords.cvl", lines);
        WriteFileSafely(path_ + "/encoded.cvl", coded);
    }
    // The error_code form keeps a failed removal from throwing out of the destructor, which would
    // end the program.
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }
    // Pages of stored sites' domains.
    const std::vector<std::string>& Pages() const { return pages_; }

private:
    std::string path_;
    std::vector<std::string> pages_;
};

// A folder is made on the first call for its size and stays until the program exits, when
// destroying the static map removes it from disk. Callers ask for it before their timed loop, so
// generating the sites is not measured.
BenchFolder& FolderFor(int sites) {
    static std::map<int, std::unique_ptr<BenchFolder>> folders;
    auto& made = folders[sites];
    if (!made) made = std::make_unique<BenchFolder>(sites);
    return *made;
}

// The challenge is copied out of hello, so pass the hello of the session that will receive the
// request. Only the inner JSON is encrypted; the id and the nonce travel in the open beside the
// box.
std::string SealedRequest(const Association& association, const std::string& hello, std::int64_t counter,
                          const std::string& url) {
    const nlohmann::json body = {{"action", "get-logins"},
                                 {"url", url},
                                 {"counter", counter},
                                 {"challenge", nlohmann::json::parse(hello).at("challenge")}};
    const std::string inner = body.dump();
    unsigned char nonce[crypto_secretbox_NONCEBYTES];
    // secretbox must not see the same nonce twice under one key, so each request draws a new one.
    randombytes_buf(nonce, sizeof nonce);
    // The sealed text is longer than the plain one by the authentication tag,
    // crypto_secretbox_MACBYTES.
    std::string sealed(inner.size() + crypto_secretbox_MACBYTES, '\0');
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(sealed.data()),
                          reinterpret_cast<const unsigned char*>(inner.data()), inner.size(), nonce,
                          association.key.data());
    return nlohmann::json{{"type", "request"},
                          {"id", association.id},
                          {"nonce", ToBase64(nonce, sizeof nonce)},
                          {"box", ToBase64(reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size())}}
        .dump();
}

void BM_BuildIndex(benchmark::State& state) {
    const BenchFolder& folder = FolderFor(int(state.range(0)));
    SiteStore store(folder.Path());
    store.LoadRegs();
    const PublicSuffixes suffixes;
    for (auto _ : state) {
        // A new index in each pass makes each one a full build. Freeing it falls inside the timed
        // loop too.
        HostIndex index;
        index.Build(store.SiteLines(), suffixes);
        benchmark::DoNotOptimize(index.Size());
    }
}

// One whole request after the index is built; the pages alternate between
// stored domains and strangers.
void BM_PageRequest(benchmark::State& state) {
    const BenchFolder& folder = FolderFor(int(state.range(0)));
    SiteStore store(folder.Path());
    store.LoadRegs();
    const PublicSuffixes suffixes;
    StoreHostIndex index;
    // Done ahead of the loop so that the first request does not pay for building the index.
    index.For(store, suffixes);
    const Association association = LinkSession::NewAssociation("Bench", "2026-12-18");
    LinkSession session;
    const std::string hello = session.Hello();
    std::int64_t counter = 0;
    std::size_t page = 0, found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The URL is chosen before the counter goes up: the first request asks for a stored page
        // and carries counter 1, the second asks for the stranger and carries 2. page moves on
        // only for stored pages and wraps round at the end of the list.
        const std::string url =
            counter % 2 == 0 ? folder.Pages()[page++ % folder.Pages().size()] : "https://stranger.example.net/";
        const std::string request = SealedRequest(association, hello, ++counter, url);
        state.ResumeTiming();
        LinkSession::Received received =
            session.Receive(request, [&](std::string_view) { return std::optional<Association>(association); });
        const std::vector<PageLogin> logins = LoginsForPage(
            store, index, ReadPageAddress(received.body.at("url").get<std::string>()).value(), suffixes);
        nlohmann::json answer = {{"logins", nlohmann::json::array()}};
        for (const PageLogin& login : logins)
            answer["logins"].push_back({{"name", login.name}, {"user", login.user}, {"password", login.password}});
        found += logins.size();
        benchmark::DoNotOptimize(session.Seal(association, std::move(answer)));
    }
    // An average over both kinds of page: if each stored page gave one account and the stranger
    // none, it would come to about 0.5.
    state.counters["accounts_per_request"] = double(found) / double(state.iterations());
}

int PrintPeak(const std::string& mode, const std::string& folder) {
    SiteStore store(folder);
    store.LoadRegs();
    if (mode == "index") {
        const PublicSuffixes suffixes;
        StoreHostIndex index;
        index.For(store, suffixes);
        benchmark::DoNotOptimize(&index);
        // Printed inside this block, while the index is still alive.
        std::printf("%lld\n", PeakResidentKb());
    } else {
        std::printf("%lld\n", PeakResidentKb());
    }
    return 0;
}

void BM_PeakMemory(benchmark::State& state) {
    const BenchFolder& folder = FolderFor(int(state.range(0)));
    for (auto _ : state) {
        const std::vector<long long> store = RunPeak("store", folder.Path());
        const std::vector<long long> indexed = RunPeak("index", folder.Path());
        if (store.size() != 1 || indexed.size() != 1) {
            state.SkipWithError("a peak memory child failed");
            return;
        }
        state.counters["store_kB"] = double(store[0]);
        state.counters["with_index_kB"] = double(indexed[0]);
        // The index's share relative to the store alone: 200,000 kB without it and 250,000 kB with
        // it give 25.
        state.counters["index_percent"] = 100.0 * double(indexed[0] - store[0]) / double(store[0]);
    }
}

BENCHMARK(BM_BuildIndex)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PageRequest)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeakMemory)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Handled before the benchmark library starts, so the child's standard output holds just the
    // number its parent reads.
    if (argc == 4 && std::string(argv[1]) == "--peak") return PrintPeak(argv[2], argv[3]);
    // sodium_init returns 1 when it has already run, so only a negative result is a failure.
    if (sodium_init() < 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

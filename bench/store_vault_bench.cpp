// The site store on a vault against the store on the plain files, at
// 100,000 and 1,000,000 sites: a read of the sites (LoadRegs on the plain
// files; LoadRegs with the key kept, which is the unlock without its key
// derivation), a change (an add, with its backup generation, then a delete
// to keep the size), and the peak memory of each in a process of its own.
//
//   store_vault_bench [benchmark options]
//   store_vault_bench --peak MODE FOLDER   prints peak resident kB (VmHWM): after the
//                                          read, and of a change after it (peak reset)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/peak_process.h"
#include "store/Coders.h"
#include "store/record_line.h"
#include "store/safe_write.h"
#include "store/sitestore.h"
#include "store/vault_file.h"

namespace {

const char* const kMasterPassword = "gravel pocket umbra fjord";

std::string NewFolder(const std::string& name) {
    const char* base = std::getenv("CORVALEN_BENCH_DIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/corvalen-" + name + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

// Two data folders with the same generated sites (130 bytes a site, as the
// window benchmarks make them): one plain, one with a vault at the minimum
// key cost.
class BenchFolders {
public:
    explicit BenchFolders(int sites) : plain_(NewFolder("plain")), vault_(NewFolder("vault")) {
        std::mt19937 random(20070305);
        std::string lines, coded;
        for (int number = 0; number < sites; ++number) {
            const std::string name = Word(random, 4, 14) + (number % 2 == 0 ? " Shop" : " Forum");
            const std::string host = Word(random, 5, 12), user = Word(random, 4, 10);
            TUUeCoder coder;
            coder.Encode(Word(random, 6, 14));
            lines += std::to_string(number) + "|" + name + "|https://www." + host + ".example.com/login|" + user +
                     "|" + user + "@mail.example.org|" + (number % 3 == 0 ? "-1" : "0") + "|05.03.2007|09.03.2007\r\n";
            coded += coder.Coded + "\r\n";
        }
        for (const std::string& folder : {plain_, vault_}) {
            WriteFileSafely(folder + "/passwords.cvl", lines);
            WriteFileSafely(folder + "/encoded.cvl", coded);
        }
        SiteStore store(vault_);
        store.LoadRegs();
        store.TurnOnVault(kMasterPassword, kMinimumVaultKdf);
    }
    ~BenchFolders() {
        std::error_code ignored;
        std::filesystem::remove_all(plain_, ignored);
        std::filesystem::remove_all(vault_, ignored);
    }
    const std::string& Plain() const { return plain_; }
    const std::string& Vault() const { return vault_; }

private:
    std::string plain_, vault_;
};

BenchFolders& FoldersFor(int sites) {
    static std::map<int, std::unique_ptr<BenchFolders>> folders;
    auto& made = folders[sites];
    if (!made) made = std::make_unique<BenchFolders>(sites);
    return *made;
}

// The store open on the folder: read, and for a vault unlocked.
std::unique_ptr<SiteStore> Opened(const std::string& folder, bool vault) {
    auto store = std::make_unique<SiteStore>(folder);
    store->LoadRegs();
    if (vault) store->Unlock(kMasterPassword);
    return store;
}

void BM_Read(benchmark::State& state, bool vault) {
    const BenchFolders& folders = FoldersFor(int(state.range(0)));
    const std::unique_ptr<SiteStore> store = Opened(vault ? folders.Vault() : folders.Plain(), vault);
    for (auto _ : state) {
        store->LoadRegs();
        benchmark::DoNotOptimize(store->SiteLines().size());
    }
}

void BM_Change(benchmark::State& state, bool vault) {
    const BenchFolders& folders = FoldersFor(int(state.range(0)));
    const std::unique_ptr<SiteStore> store = Opened(vault ? folders.Vault() : folders.Plain(), vault);
    for (auto _ : state) {
        store->AddSite({"Bench site", "https://bench.example", "bench", "bench@example.org", "bench pw", false});
        state.PauseTiming();
        store->DeleteSite(std::string(RecordNumberField(store->SiteLines().back())));
        state.ResumeTiming();
    }
}

// MODE: plain (the first read), vault (the unlock, key derivation
// included), or plain-reload and vault-reload (read once, then the peak
// reset and the sites read again, with the key kept: the unlock without its
// key derivation, holding the lists read before until the new ones are whole).
int PrintPeak(const std::string& mode, const std::string& folder) {
    const bool vault = mode.starts_with("vault");
    std::unique_ptr<SiteStore> store = Opened(folder, vault);
    if (mode.ends_with("-reload")) {
        ResetPeak();
        store->LoadRegs();
    }
    const long long read = PeakResidentKb();
    ResetPeak();
    store->AddSite({"Peak site", "https://peak.example", "peak", "peak@example.org", "peak pw", false});
    const long long change = PeakResidentKb();
    store->DeleteSite(std::string(RecordNumberField(store->SiteLines().back())));
    std::printf("%lld %lld\n", read, change);
    return 0;
}

void BM_PeakMemory(benchmark::State& state) {
    const BenchFolders& folders = FoldersFor(int(state.range(0)));
    for (auto _ : state) {
        const std::vector<long long> plain = RunPeak("plain", folders.Plain());
        const std::vector<long long> vault = RunPeak("vault", folders.Vault());
        const std::vector<long long> plainReload = RunPeak("plain-reload", folders.Plain());
        const std::vector<long long> vaultReload = RunPeak("vault-reload", folders.Vault());
        if (plain.size() != 2 || vault.size() != 2 || plainReload.size() != 2 || vaultReload.size() != 2) {
            state.SkipWithError("a peak process failed");
            break;
        }
        state.counters["plain_read_MB"] = double(plain[0]) / 1024;
        state.counters["vault_unlock_MB"] = double(vault[0]) / 1024;
        state.counters["plain_reload_MB"] = double(plainReload[0]) / 1024;
        state.counters["vault_reload_MB"] = double(vaultReload[0]) / 1024;
        state.counters["plain_change_MB"] = double(plain[1]) / 1024;
        state.counters["vault_change_MB"] = double(vault[1]) / 1024;
    }
}

void Register() {
    for (const int sites : {100000, 1000000}) {
        benchmark::RegisterBenchmark("BM_StorePlainRead", BM_Read, false)->Arg(sites)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_StoreVaultRead", BM_Read, true)->Arg(sites)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_StorePlainChange", BM_Change, false)
            ->Arg(sites)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_StoreVaultChange", BM_Change, true)
            ->Arg(sites)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_StorePeakMemory", BM_PeakMemory)
            ->Arg(sites)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return PrintPeak(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

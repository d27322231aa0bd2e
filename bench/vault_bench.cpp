// The vault at 100,000 and 1,000,000 sites, beside the plain files it
// replaces: reading both files into their blocks (and into line lists, as a
// load does) against decrypting the vault into them, the key derivation
// timed apart; writing both files crash-safely against writing the vault;
// the peak memory of each, in a process of its own; and the key derivation's
// time at the minimum and at the cost the tuning picks here.
//
//   vault_bench [benchmark options]
//   vault_bench --peak MODE FOLDER     prints peak resident kB (VmHWM) of one
//                                       MODE: plain-load, vault-load, plain-write, vault-write
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sodium.h>
#include <sstream>
#include <string>
#include <vector>

#include "bench/peak_process.h"
#include "store/Coders.h"
#include "store/line_file.h"
#include "store/line_list.h"
#include "store/safe_write.h"
#include "store/vault_file.h"

namespace {

const char* const kMasterPassword = "gravel pocket umbra fjord";

// A folder with both data files of `sites` generated sites (as the window
// benchmarks make them: 130 bytes a site) and the vault of the same bytes.
class BenchFolder {
public:
    explicit BenchFolder(int sites) {
        const char* base = std::getenv("CORVALEN_BENCH_DIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/corvalen-vault-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;

        std::mt19937 random(20070305);
        std::string lines, coded;
        lines.reserve(std::size_t(sites) * 110);
        coded.reserve(std::size_t(sites) * 20);
        for (int number = 0; number < sites; ++number) {
            const std::string name = Word(random, 4, 14) + (number % 2 == 0 ? " Shop" : " Forum");
            const std::string host = Word(random, 5, 12), user = Word(random, 4, 10);
            TUUeCoder coder;
            coder.Encode(Word(random, 6, 14));
            lines += std::to_string(number) + "|" + name + "|https://www." + host + ".example.com/login|" + user + "|" +
                     user + "@mail.example.org|" + (number % 3 == 0 ? "-1" : "0") + "|05.03.2007|09.03.2007\r\n";
            coded += coder.Coded + "\r\n";
        }
        WriteFileSafely(Passwords(), lines);
        WriteFileSafely(Encoded(), coded);
        bytes_ = lines.size() + coded.size();
        key_.emplace(VaultKey::Create(kMasterPassword, kMinimumVaultKdf));
        const LineList passwords(ReadFileBytes(Passwords())), encoded(ReadFileBytes(Encoded()));
        WriteVault(Vault(), *key_, Pieces(passwords), Pieces(encoded));
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    std::string Passwords() const { return path_ + "/passwords.cvl"; }
    std::string Encoded() const { return path_ + "/encoded.cvl"; }
    std::string Vault() const { return path_ + "/" + kVaultFileName; }
    const std::string& Path() const { return path_; }
    const VaultKey& Key() const { return *key_; }
    double Megabytes() const { return double(bytes_) / 1e6; }

    static ByteSource Pieces(const LineList& lines) {
        return [&lines](const std::function<void(std::string_view)>& write) { lines.WritePieces(write); };
    }

private:
    std::string path_;
    std::size_t bytes_ = 0;
    std::optional<VaultKey> key_;
};

BenchFolder& FolderFor(int sites) {
    static std::map<int, std::unique_ptr<BenchFolder>> folders;
    auto& folder = folders[sites];
    if (!folder) folder = std::make_unique<BenchFolder>(sites);
    return *folder;
}

void Describe(benchmark::State& state, const BenchFolder& folder) { state.counters["MB"] = folder.Megabytes(); }

// Both files into their blocks, as a load reads them.
void BM_PlainReadBlocks(benchmark::State& state) {
    const BenchFolder& folder = FolderFor(int(state.range(0)));
    for (auto _ : state) {
        FileBytes passwords = ReadFileBytes(folder.Passwords()), encoded = ReadFileBytes(folder.Encoded());
        benchmark::DoNotOptimize(passwords.block.data());
        benchmark::DoNotOptimize(encoded.block.data());
        state.PauseTiming();
        passwords = {};
        encoded = {};
        state.ResumeTiming();
    }
    Describe(state, folder);
}

// The vault decrypted into the same blocks with a key already made.
void BM_VaultReadBlocks(benchmark::State& state) {
    const BenchFolder& folder = FolderFor(int(state.range(0)));
    for (auto _ : state) {
        VaultContents contents = ReadVault(folder.Vault(), folder.Key());
        benchmark::DoNotOptimize(contents.passwords.block.data());
        // The wipe belongs to the lock, not to the unlock: BM_VaultWipe.
        state.PauseTiming();
        contents = {};
        state.ResumeTiming();
    }
    Describe(state, folder);
}

// The same, each file then cut into its lines as the store keeps them.
void BM_PlainLoad(benchmark::State& state) {
    const BenchFolder& folder = FolderFor(int(state.range(0)));
    for (auto _ : state) {
        std::optional<LineList> passwords(std::in_place, ReadFileBytes(folder.Passwords()));
        std::optional<LineList> encoded(std::in_place, ReadFileBytes(folder.Encoded()));
        benchmark::DoNotOptimize(passwords->size() + encoded->size());
        state.PauseTiming();
        passwords.reset();
        encoded.reset();
        state.ResumeTiming();
    }
    Describe(state, folder);
}

void BM_VaultLoad(benchmark::State& state) {
    const BenchFolder& folder = FolderFor(int(state.range(0)));
    for (auto _ : state) {
        VaultContents contents = ReadVault(folder.Vault(), folder.Key());
        std::optional<LineList> passwords(std::in_place, std::move(contents.passwords));
        std::optional<LineList> encoded(std::in_place, std::move(contents.encoded));
        benchmark::DoNotOptimize(passwords->size() + encoded->size());
        state.PauseTiming();
        passwords.reset();
        encoded.reset();
        state.ResumeTiming();
    }
    Describe(state, folder);
}

// The floor under the vault's read: the cipher alone, decrypting the same
// number of bytes in parts of 64 KiB from memory into memory already touched.
void BM_CipherOnly(benchmark::State& state) {
    const BenchFolder& folder = FolderFor(int(state.range(0)));
    const std::size_t part = 64 * 1024, bytes = std::size_t(folder.Megabytes() * 1e6);
    const std::size_t parts = (bytes + part - 1) / part;
    const std::size_t sealedPart = part + crypto_secretstream_xchacha20poly1305_ABYTES;
    std::vector<unsigned char> plain(parts * part, 'x'), sealed(parts * sealedPart);
    unsigned char key[crypto_secretstream_xchacha20poly1305_KEYBYTES];
    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_keygen(key);
    crypto_secretstream_xchacha20poly1305_state stream;
    crypto_secretstream_xchacha20poly1305_init_push(&stream, header, key);
    for (std::size_t k = 0; k < parts; ++k) {
        crypto_secretstream_xchacha20poly1305_push(&stream, sealed.data() + k * sealedPart, nullptr,
                                                   plain.data() + k * part, part, nullptr, 0, 0);
    }
    for (auto _ : state) {
        crypto_secretstream_xchacha20poly1305_init_pull(&stream, header, key);
        for (std::size_t k = 0; k < parts; ++k) {
            if (crypto_secretstream_xchacha20poly1305_pull(&stream, plain.data() + k * part, nullptr, nullptr,
                                                           sealed.data() + k * sealedPart, sealedPart, nullptr, 0) != 0)
                state.SkipWithError("does not authenticate");
        }
        benchmark::DoNotOptimize(plain.data());
    }
    Describe(state, folder);
}

// Wiping both decrypted blocks, as a lock does.
void BM_VaultWipe(benchmark::State& state) {
    const BenchFolder& folder = FolderFor(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        VaultContents contents = ReadVault(folder.Vault(), folder.Key());
        state.ResumeTiming();
        WipeFileBytes(contents.passwords);
        WipeFileBytes(contents.encoded);
    }
    Describe(state, folder);
}

// Both files written crash-safely from their lines, as a change writes them
// (without the backup generation, the same for both).
void BM_PlainWrite(benchmark::State& state) {
    const BenchFolder& folder = FolderFor(int(state.range(0)));
    const LineList passwords(ReadFileBytes(folder.Passwords())), encoded(ReadFileBytes(folder.Encoded()));
    const std::string target = folder.Path() + "/written";
    std::filesystem::create_directories(target);
    for (auto _ : state) {
        StagedFile first(target + "/passwords.cvl", BenchFolder::Pieces(passwords));
        StagedFile second(target + "/encoded.cvl", BenchFolder::Pieces(encoded));
        first.Commit();
        second.Commit();
    }
    Describe(state, folder);
}

void BM_VaultWrite(benchmark::State& state) {
    const BenchFolder& folder = FolderFor(int(state.range(0)));
    const LineList passwords(ReadFileBytes(folder.Passwords())), encoded(ReadFileBytes(folder.Encoded()));
    const std::string target = folder.Path() + "/written";
    std::filesystem::create_directories(target);
    for (auto _ : state) {
        StagedFile vault(target + "/" + kVaultFileName,
                         VaultBytes(folder.Key(), BenchFolder::Pieces(passwords), BenchFolder::Pieces(encoded)));
        vault.Commit();
    }
    Describe(state, folder);
}

void BM_KeyDerivation(benchmark::State& state, VaultKdf kdf) {
    for (auto _ : state) benchmark::DoNotOptimize(VaultKey::Create(kMasterPassword, kdf).Kdf());
    state.counters["passes"] = double(kdf.passes);
    state.counters["MiB"] = double(kdf.memoryBytes >> 20);
}

// One process per mode, so that each peak is its own. Prints the peak after
// the first step (the load, with the key derivation for a vault) and after
// the second (a write of what was loaded, with the peak reset before it).
int PrintPeak(const std::string& mode, const std::string& folder) {
    const std::string passwordsPath = folder + "/passwords.cvl", encodedPath = folder + "/encoded.cvl";
    const std::string vaultPath = folder + "/" + kVaultFileName, target = folder + "/written-" + mode;
    std::filesystem::create_directories(target);
    std::optional<LineList> passwords, encoded;
    std::optional<VaultKey> key;
    if (mode == "plain") {
        passwords.emplace(ReadFileBytes(passwordsPath));
        encoded.emplace(ReadFileBytes(encodedPath));
    } else {
        UnlockedVault unlocked = UnlockVault(vaultPath, kMasterPassword);
        passwords.emplace(std::move(unlocked.contents.passwords));
        encoded.emplace(std::move(unlocked.contents.encoded));
        key.emplace(std::move(unlocked.key));
    }
    const long long loaded = PeakResidentKb();
    ResetPeak();
    const long long beforeWrite = PeakResidentKb();
    if (mode == "plain") {
        StagedFile first(target + "/passwords.cvl", BenchFolder::Pieces(*passwords));
        StagedFile second(target + "/encoded.cvl", BenchFolder::Pieces(*encoded));
        first.Commit();
        second.Commit();
    } else {
        WriteVault(target + "/" + kVaultFileName, *key, BenchFolder::Pieces(*passwords), BenchFolder::Pieces(*encoded));
    }
    std::printf("%lld %lld %lld\n", loaded, beforeWrite, PeakResidentKb());
    return 0;
}

// The vault's load also without the key derivation: a second process reads
// with the key, its peak reset once the derivation's memory is gone.
int PrintPeakWithoutKdf(const std::string& folder) {
    UnlockedVault unlocked = UnlockVault(folder + "/" + kVaultFileName, kMasterPassword);
    unlocked.contents = {};
    ResetPeak();
    VaultContents contents = ReadVault(folder + "/" + kVaultFileName, unlocked.key);
    const LineList passwords(std::move(contents.passwords)), encoded(std::move(contents.encoded));
    std::printf("%lld\n", PeakResidentKb());
    return 0;
}

void BM_PeakMemory(benchmark::State& state) {
    const BenchFolder& folder = FolderFor(int(state.range(0)));
    for (auto _ : state) {
        const std::vector<long long> plain = RunPeak("plain", folder.Path());
        const std::vector<long long> vault = RunPeak("vault", folder.Path());
        const std::vector<long long> withoutKdf = RunPeak("vault-without-kdf", folder.Path());
        if (plain.size() != 3 || vault.size() != 3 || withoutKdf.size() != 1) {
            state.SkipWithError("a peak process failed");
            break;
        }
        state.counters["plain_load_MB"] = double(plain[0]) / 1024;
        state.counters["vault_load_MB"] = double(vault[0]) / 1024;
        state.counters["vault_load_no_kdf_MB"] = double(withoutKdf[0]) / 1024;
        state.counters["plain_write_MB"] = double(plain[2]) / 1024;
        state.counters["vault_write_MB"] = double(vault[2]) / 1024;
        state.counters["loaded_MB"] = double(plain[1]) / 1024;
    }
}

void Register() {
    for (const int sites : {100000, 1000000}) {
        benchmark::RegisterBenchmark("BM_PlainReadBlocks", BM_PlainReadBlocks)
            ->Arg(sites)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_VaultReadBlocks", BM_VaultReadBlocks)
            ->Arg(sites)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_PlainLoad", BM_PlainLoad)->Arg(sites)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_VaultLoad", BM_VaultLoad)->Arg(sites)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_CipherOnly", BM_CipherOnly)->Arg(sites)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_VaultWipe", BM_VaultWipe)->Arg(sites)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_PlainWrite", BM_PlainWrite)->Arg(sites)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_VaultWrite", BM_VaultWrite)->Arg(sites)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_PeakMemory", BM_PeakMemory)
            ->Arg(sites)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_KeyDerivation/minimum", BM_KeyDerivation, kMinimumVaultKdf)
        ->Unit(benchmark::kMillisecond);
    // The tuning itself derives twice: at the minimum and at four times its passes.
    const auto start = std::chrono::steady_clock::now();
    const VaultKdf tuned = TuneVaultKdf();
    const double tuning = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("Tuning picked %llu passes over %llu MiB in %.2f s\n", (unsigned long long)tuned.passes,
                (unsigned long long)(tuned.memoryBytes >> 20), tuning);
    benchmark::RegisterBenchmark("BM_KeyDerivation/tuned", BM_KeyDerivation, tuned)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
        if (std::strcmp(argv[2], "vault-without-kdf") == 0) return PrintPeakWithoutKdf(argv[3]);
        return PrintPeak(argv[2], argv[3]);
    }
    benchmark::Initialize(&argc, argv);
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// What keeping backup generations adds to a save of 100,000 sites: the same
// crash-safe write of both data files, with and without a generation kept
// just before the renames, once by hard links and once by copies.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/backup_generations.h"
#include "store/safe_write.h"

namespace {

constexpr int kSites = 100000;

// A data folder whose two files have the size of 100,000 sites.
class BackupBenchFolder {
public:
    BackupBenchFolder() {
        const char* base = std::getenv("CORVALEN_BENCH_DIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/corvalen-backup-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        folder_ = pattern;
        for (int number = 0; number < kSites; ++number) {
            passwords_ += std::to_string(number) +
                          "|forum example|https://www.forum.example/login|first.last42|first.last42@mail.example|0|"
                          "05.03.2007|09.03.2007\r\n";
            encoded_ += "4:A0+=5C9U8%<E\r\n";
        }
    }
    ~BackupBenchFolder() { std::filesystem::remove_all(folder_); }

    void Start() const {
        std::filesystem::remove_all(folder_ + "/backups");
        Save(false);
    }
    void Save(bool keepBackup) const {
        StagedFile passwords(folder_ + "/passwords.cvl", passwords_);
        StagedFile encoded(folder_ + "/encoded.cvl", encoded_);
        if (keepBackup) KeepBackupGeneration(folder_, folder_ + "/passwords.cvl", folder_ + "/encoded.cvl");
        passwords.Commit();
        encoded.Commit();
    }

private:
    std::string folder_, passwords_, encoded_;
};

const BackupBenchFolder& Folder() {
    static const BackupBenchFolder folder;
    return folder;
}

void BM_SaveWithoutBackup(benchmark::State& state) {
    Folder().Start();
    for (auto _ : state) Folder().Save(false);
}

// From the eleventh save on, each also drops the oldest generation.
void BM_SaveKeepingLinkedBackup(benchmark::State& state) {
    Folder().Start();
    for (auto _ : state) Folder().Save(true);
}

void BM_SaveKeepingCopiedBackup(benchmark::State& state) {
    Folder().Start();
    const BackupLinkFunction previous = SetBackupLinkFunction([](const char*, const char*) {
        errno = EXDEV;
        return -1;
    });
    for (auto _ : state) Folder().Save(true);
    SetBackupLinkFunction(previous);
}

BENCHMARK(BM_SaveWithoutBackup)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SaveKeepingLinkedBackup)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SaveKeepingCopiedBackup)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

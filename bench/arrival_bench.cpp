// The time from the moment a sync tool has put both data files of a new
// pair in place (100,000 sites, one more than before) to the main window's
// list showing it, with the program running on the folder. Most of it is
// the folder watch waiting for the files to settle.
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/error_report.h"
#include "store/line_file.h"
#include "store/safe_write.h"
#include "store/sitestore.h"
#include "ui/ovix_unit_main.h"
#include "ui_bench_data.h"

namespace {

constexpr int kManySites = 100000;

void BM_BothFilesArrivedToListShown(benchmark::State& state) {
    const std::string source = SitesFolder(kManySites);
    const std::string folder = source + "-arrival";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* name : {"passwords.cvl", "encoded.cvl", "settings.cvl"})
        std::filesystem::copy_file(source + "/" + name, folder + "/" + name);
    const std::string passwords = ReadWholeFile(folder + "/passwords.cvl");
    const std::string encoded = ReadWholeFile(folder + "/encoded.cvl");

    BenchProgram program(folder);
    program.main.show();
    QTableView* list = program.main.findChild<QTableView*>("ListView1");
    QCoreApplication::processEvents();
    int extra = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The other machine's pair: one site more each time.
        ++extra;
        std::string morePasswords = passwords, moreEncoded = encoded;
        for (int k = 0; k < extra; ++k) {
            morePasswords += std::to_string(kManySites + k) + "|Arrived " + std::to_string(k) + "||||0|01.12.2026|01.12.2026\r\n";
            moreEncoded += "-&%=\r\n";
        }
        const int wanted = kManySites + extra;
        const std::string incomingPasswords = folder + "/.incoming-passwords", incomingEncoded = folder + "/.incoming-encoded";
        WriteFileSafely(incomingPasswords, morePasswords);
        WriteFileSafely(incomingEncoded, moreEncoded);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        std::filesystem::rename(incomingPasswords, folder + "/passwords.cvl");
        std::filesystem::rename(incomingEncoded, folder + "/encoded.cvl");
        while (list->model()->rowCount() != wanted && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (list->model()->rowCount() != wanted) state.SkipWithError("the list never showed the new pair");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BothFilesArrivedToListShown)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

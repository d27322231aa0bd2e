// The main window at 100,000 sites against the same window on an empty store.
//   ui_bench                      runs the benchmarks
//   ui_bench --peak-memory DIR    starts the program's windows on DIR, shows
//                                 them, and prints the peak resident memory in kB
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QProcess>
#include <QTableView>
#include <cstdio>
#include <cstring>

#include "lists/site_rows.h"
#include "platform/error_report.h"
#include "store/sitestore.h"
#include "ui/ovix_unit_main.h"
#include "ui_bench_data.h"

namespace {

constexpr int kManySites = 100000;

std::unique_ptr<BenchProgram> program;

TovixMain* MainWindow() { return &program->main; }
QTableView* SiteList() { return MainWindow()->findChild<QTableView*>("ListView1"); }
void EndProgram() { program.reset(); }

// Starts the program on folder and shows the main window until its site list
// has painted once.
void StartAndPaint(const std::string& folder) {
    program = std::make_unique<BenchProgram>(folder);
    FirstPaintWatch watch;
    SiteList()->viewport()->installEventFilter(&watch);
    MainWindow()->show();
    while (!watch.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    SiteList()->viewport()->removeEventFilter(&watch);
}

void BM_ReadAndSplitDataFiles(benchmark::State& state) {
    const std::string& folder = SitesFolder(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ReadAndSplitDataFiles(folder));
}
BENCHMARK(BM_ReadAndSplitDataFiles)->Arg(kManySites)->Unit(benchmark::kMillisecond);

// The store's own share of the start: reading both data files and the settings.
void BM_LoadRegs(benchmark::State& state) {
    const std::string& folder = SitesFolder(int(state.range(0)));
    for (auto _ : state) {
        SiteStore store(folder);
        store.LoadRegs();
        benchmark::DoNotOptimize(store.SiteLines().size());
    }
}
BENCHMARK(BM_LoadRegs)->Arg(kManySites)->Unit(benchmark::kMillisecond);

// The parts of a fill: the rows themselves, and finding the first row's site.
void BM_FillParts(benchmark::State& state) {
    SiteStore store(SitesFolder(kManySites));
    store.LoadRegs();
    for (auto _ : state) {
        if (state.range(0) == 0) benchmark::DoNotOptimize(SiteRows::AllSites(store));
        else benchmark::DoNotOptimize(store.FindSiteLine("0"));
    }
}
BENCHMARK(BM_FillParts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StartToFirstPaint(benchmark::State& state) {
    const std::string& folder = SitesFolder(int(state.range(0)));
    for (auto _ : state) {
        StartAndPaint(folder);
        state.PauseTiming();
        EndProgram();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstPaint)->Arg(0)->Arg(kManySites)->Unit(benchmark::kMillisecond);

void BM_FillList(benchmark::State& state) {
    StartAndPaint(SitesFolder(int(state.range(0))));
    for (auto _ : state) MainWindow()->FillList();
    EndProgram();
}
BENCHMARK(BM_FillList)->Arg(kManySites)->Unit(benchmark::kMillisecond);

void BM_FillSearch(benchmark::State& state) {
    StartAndPaint(SitesFolder(int(state.range(0))));
    program->store.SearchSites("Shop", true, false, false, false);
    state.counters["hits"] = double(program->store.SearchHits().size());
    for (auto _ : state) MainWindow()->FillSearch();
    EndProgram();
}
BENCHMARK(BM_FillSearch)->Arg(kManySites)->Unit(benchmark::kMillisecond);

// A header click on a list in fill order, until the list has laid out again.
void BM_SortByColumn(benchmark::State& state) {
    StartAndPaint(SitesFolder(kManySites));
    const int column = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        MainWindow()->FillList();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        emit SiteList()->horizontalHeader()->sectionClicked(column);
        QCoreApplication::processEvents();
    }
    EndProgram();
}
BENCHMARK(BM_SortByColumn)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Peak memory of a separate process that starts the windows on the data.
void BM_PeakMemory(benchmark::State& state) {
    const std::string& folder = SitesFolder(int(state.range(0)));
    long long peakKb = -1;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--peak-memory"), QString::fromStdString(folder)});
        child.waitForFinished(120000);
        peakKb = QString::fromLatin1(child.readAllStandardOutput()).trimmed().toLongLong();
    }
    state.counters["VmHWM_MB"] = double(peakKb) / 1024.0;
}
BENCHMARK(BM_PeakMemory)->Arg(0)->Arg(kManySites)->Iterations(1)->Unit(benchmark::kMillisecond);

int PrintPeakMemory(const char* folder) {
    StartAndPaint(folder);
    std::printf("%lld\n", PeakResidentKb());
    EndProgram();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) return PrintPeakMemory(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

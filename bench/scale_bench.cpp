// The program at 100,000 and 1,000,000 sites, each cost next to its yardstick
// measured in the same run: the same windows on an empty store, the raw read
// of the same file bytes, or a raw crash-safe write of the same bytes.
//   scale_bench                    runs the benchmarks and prints a summary table
//   scale_bench --names=real      the same on real-looking names (see SiteNames)
//   scale_bench --memory DIR       starts the windows on DIR, lets them idle
//                                  until the text columns' ranks are made, then
//                                  adds a site; prints the peak resident memory
//                                  in kB after the first paint, the ranks and
//                                  the add
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "lists/site_rows.h"
#include "platform/error_report.h"
#include "store/Coders.h"
#include "store/safe_write.h"
#include "store/site_entry.h"
#include "store/sitestore.h"
#include "ui/ovix_unit_main.h"
#include "ui/ovix_unit_search.h"
#include "ui/site_list_model.h"
#include "ui_bench_data.h"

namespace {

constexpr int kSizes[] = {0, 100000, 1000000};
constexpr int kPasswordColumn = 3;
const char* const kColumnNames[] = {"Num", "WebSite", "User Name", "Password", "Email", "Subscribed"};

// Every timed sample by the row of the summary it belongs to, in seconds (or
// kB for memory).
std::map<std::string, std::vector<double>>& Samples() {
    static std::map<std::string, std::vector<double>> samples;
    return samples;
}

std::string Key(const std::string& what, long long sites) { return std::string(what).append("/").append(std::to_string(sites)); }

void Note(benchmark::State& state, const std::string& key, double seconds) {
    state.SetIterationTime(seconds);
    Samples()[key].push_back(seconds);
}

double Median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Seconds(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e9; }

long long FileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (long long)info.st_size : 0;
}

long long DataBytes(int sites) {
    const std::string& folder = SitesFolder(sites);  // already written when it has samples
    return FileSize(folder + "/passwords.cvl") + FileSize(folder + "/encoded.cvl");
}

// A file's bytes by plain read(), the least a load can cost.
std::string RawRead(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    bytes.resize(std::size_t(FileSize(path)));
    std::size_t used = 0;
    while (used < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        used += std::size_t(got);
    }
    ::close(fd);
    bytes.resize(used);
    return bytes;
}

std::unique_ptr<BenchProgram> program;

TovixMain* MainWindow() { return &program->main; }
QTableView* SiteList() { return MainWindow()->findChild<QTableView*>("ListView1"); }
void EndProgram() {
    program.reset();
    QCoreApplication::processEvents();
}

// Runs action, then processes events until the site list has painted.
void UntilListPainted(const std::function<void()>& action) {
    FirstPaintWatch watch;
    SiteList()->viewport()->installEventFilter(&watch);
    action();
    while (!watch.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    SiteList()->viewport()->removeEventFilter(&watch);
}

// Seconds from nothing to the main window's site list painted with the sites.
double StartAndPaint(const std::string& folder) {
    QElapsedTimer clock;
    clock.start();
    program = std::make_unique<BenchProgram>(folder);
    UntilListPainted([] { MainWindow()->show(); });
    return Seconds(clock);
}

void ClickHeader(int column) { emit SiteList()->horizontalHeader()->sectionClicked(column); }

// Lets the window idle until it has made the text columns' ranks ahead.
void UntilRanksMadeAhead() {
    const auto made = [] {
        const auto& rows = static_cast<const SiteListModel*>(SiteList()->model())->Rows();
        return rows->HasKeyRanks(1) && rows->HasKeyRanks(2) && rows->HasKeyRanks(3) && rows->HasKeyRanks(4);
    };
    QElapsedTimer clock;
    clock.start();
    while (!made() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// --- Start, load and memory ---

void BM_RawRead(benchmark::State& state) {
    const std::string& folder = SitesFolder(int(state.range(0)));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::string passwords = RawRead(folder + "/passwords.cvl");
        std::string encoded = RawRead(folder + "/encoded.cvl");
        benchmark::DoNotOptimize(passwords.data());
        benchmark::DoNotOptimize(encoded.data());
        Note(state, Key("raw read", state.range(0)), Seconds(clock));
    }
}

void BM_LoadRegs(benchmark::State& state) {
    const std::string& folder = SitesFolder(int(state.range(0)));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto store = std::make_unique<SiteStore>(folder);
        store->LoadRegs();
        benchmark::DoNotOptimize(store->SiteLines().size());
        Note(state, Key("LoadRegs", state.range(0)), Seconds(clock));
        store.reset();
    }
}

void BM_StartToPaintedList(benchmark::State& state) {
    const std::string& folder = SitesFolder(int(state.range(0)));
    for (auto _ : state) {
        Note(state, Key("start", state.range(0)), StartAndPaint(folder));
        EndProgram();
    }
}

// A separate process per sample, so that each peak is its own.
void BM_PeakMemory(benchmark::State& state) {
    const std::string& folder = SitesFolder(int(state.range(0)));
    for (auto _ : state) {
        // The add changes the folder: each sample gets a fresh copy.
        QTemporaryDir copy;
        for (const char* name : {"passwords.cvl", "encoded.cvl", "settings.cvl"}) {
            const std::string bytes = RawRead(folder + "/" + name);
            WriteFileSafely(copy.path().toStdString() + "/" + name, bytes);
        }
        QElapsedTimer clock;
        clock.start();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), copy.path()});
        child.waitForFinished(600000);
        const QStringList peaks = QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(' ');
        state.SetIterationTime(Seconds(clock));
        Samples()[Key("peak at start", state.range(0))].push_back(peaks.value(0).toDouble());
        Samples()[Key("peak with ranks", state.range(0))].push_back(peaks.value(1).toDouble());
        Samples()[Key("peak after change", state.range(0))].push_back(peaks.value(2).toDouble());
        state.counters["start_MB"] = peaks.value(0).toDouble() / 1024;
        state.counters["ranks_MB"] = peaks.value(1).toDouble() / 1024;
        state.counters["change_MB"] = peaks.value(2).toDouble() / 1024;
    }
}

int PrintPeakMemory(const char* folder) {
    StartAndPaint(folder);
    const long long atStart = PeakResidentKb();
    UntilRanksMadeAhead();
    const long long withRanks = PeakResidentKb();
    // The first change as the Add dialog makes it: the store adds, the main
    // window refills its lists.
    UntilListPainted([] {
        program->store.AddSite({"Memory Shop", "https://memory.example/", "memo", "memo@mail.example",
                                      "pa55word", true});
        MainWindow()->FillList();
    });
    std::printf("%lld %lld %lld\n", atStart, withRanks, PeakResidentKb());
    program.reset();
    return 0;
}

// --- Sorting ---

// A header click until the list has painted again. `before` is a column
// sorted just before (untimed), -1 for a list in fill order, or -2 for a list
// in fill order whose window has idled until it made the text columns' ranks.
void BM_SortColumn(benchmark::State& state) {
    const int sites = int(state.range(0)), column = int(state.range(1)), before = int(state.range(2));
    StartAndPaint(SitesFolder(sites));
    const std::string key = Key(std::string("sort ") + kColumnNames[column] +
                                    (before >= 0   ? std::string(" after ") + kColumnNames[before]
                                     : before == -2 ? std::string(", ranks made ahead")
                                                    : std::string()),
                                sites);
    for (auto _ : state) {
        UntilListPainted([] { MainWindow()->FillList(); });
        if (before >= 0) UntilListPainted([before] { ClickHeader(before); });
        if (before == -2) {
            // How long after the list is painted the window has them made.
            QElapsedTimer ahead;
            ahead.start();
            UntilRanksMadeAhead();
            Samples()[Key("sort ranks made ahead for four columns, from the painted list", sites)].push_back(
                Seconds(ahead));
        }
        QElapsedTimer clock;
        clock.start();
        UntilListPainted([column] { ClickHeader(column); });
        Note(state, key, Seconds(clock));
    }
    EndProgram();
}

// --- Search ---

// "Search" in the Search dialog with the text typed and all four fields on:
// from the click until the dialog has closed with the hits found; then the
// main window shows them, until the list has painted.
void BM_SearchDialog(benchmark::State& state) {
    const int sites = int(state.range(0));
    const char* const text = state.range(1) == 0 ? "Shop" : "Corvalen";
    StartAndPaint(SitesFolder(sites));
    TovixSearch* dialog = MainWindow()->SearchDialog();
    dialog->findChild<QLineEdit*>("Edit1")->setText(QString::fromLatin1(text));
    for (const char* box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox5"})
        dialog->findChild<QCheckBox*>(box)->setChecked(true);
    const std::string what = std::string("search ") + text;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        dialog->findChild<QAbstractButton*>("SpeedButton1")->click();
        Note(state, Key(what, sites), Seconds(clock));
        clock.start();
        if (!program->store.SearchHits().empty()) UntilListPainted([] { MainWindow()->FillSearch(); });
        Samples()[Key(what + " shown", sites)].push_back(Seconds(clock));
    }
    state.counters["hits"] = double(program->store.SearchHits().size());
    EndProgram();
}

// --- A change ---

// An add against a raw crash-safe write of the same bytes (both data files
// with the new line, written beside them under other names), in turns, so
// that both meet the same disk.
void BM_AddSite(benchmark::State& state) {
    const int sites = int(state.range(0));
    // Each run adds to its own copy.
    QTemporaryDir copy;
    const std::string folder = copy.path().toStdString();
    for (const char* name : {"passwords.cvl", "encoded.cvl", "settings.cvl"})
        WriteFileSafely(folder + "/" + name, RawRead(SitesFolder(sites) + "/" + name));
    SiteStore store(folder);
    store.LoadRegs();
    const SiteEntry entry{"Example Shop", "https://www.example-shop.com/login", "john.smith", "john.smith@mail.com",
                          "Tr0ub4dor&3", true};
    TUUeCoder coder;
    coder.Encode(entry.password);
    const std::string codedPassword = coder.Coded;
    long long turn = 0;
    for (auto _ : state) {
        // What the add writes; read untimed, as the raw write's input.
        std::string passwords = RawRead(folder + "/passwords.cvl");
        std::string encoded = RawRead(folder + "/encoded.cvl");
        passwords += std::to_string(store.NextNumber()) +
                     "|Example Shop|https://www.example-shop.com/login|john.smith|john.smith@mail.com|-1|"
                     "01.01.2026|01.01.2026\r\n";
        encoded += codedPassword + "\r\n";
        const auto raw = [&] {
            QElapsedTimer clock;
            clock.start();
            StagedFile rawPasswords(folder + "/raw-passwords.cvl", passwords);
            StagedFile rawEncoded(folder + "/raw-encoded.cvl", encoded);
            rawPasswords.Commit();
            rawEncoded.Commit();
            return Seconds(clock);
        };
        const auto add = [&] {
            QElapsedTimer clock;
            clock.start();
            store.AddSite(entry);
            return Seconds(clock);
        };
        double rawSeconds = 0, addSeconds = 0;
        if (turn++ % 2 == 0) {
            rawSeconds = raw();
            addSeconds = add();
        } else {
            addSeconds = add();
            rawSeconds = raw();
        }
        Note(state, Key("add", sites), addSeconds);
        Samples()[Key("raw write", sites)].push_back(rawSeconds);
        Samples()[Key("add/raw", sites)].push_back(addSeconds / rawSeconds);
    }
}

void Register() {
    for (const int sites : kSizes) {
        benchmark::RegisterBenchmark("BM_RawRead", BM_RawRead)->Arg(sites)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_LoadRegs", BM_LoadRegs)->Arg(sites)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_StartToPaintedList", BM_StartToPaintedList)
            ->Arg(sites)->UseManualTime()->Iterations(sites >= 1000000 ? 5 : 10)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_PeakMemory", BM_PeakMemory)
            ->Arg(sites)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    }
    for (const int sites : kSizes) {
        if (sites == 0) continue;
        const int iterations = sites >= 1000000 ? 3 : 5;
        for (int column = 0; column < 6; ++column) {
            benchmark::RegisterBenchmark("BM_SortColumn", BM_SortColumn)
                ->Args({sites, column, -1})->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
            // Right after a Password sort (or, for Password itself, after a Num sort).
            benchmark::RegisterBenchmark("BM_SortColumn", BM_SortColumn)
                ->Args({sites, column, column == kPasswordColumn ? 0 : kPasswordColumn})
                ->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_SortColumn", BM_SortColumn)
                ->Args({sites, column, -2})->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
        }
        for (int text = 0; text < 2; ++text)
            benchmark::RegisterBenchmark("BM_SearchDialog", BM_SearchDialog)
                ->Args({sites, text})->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_AddSite", BM_AddSite)
            ->Arg(sites)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
    }
}

// --- The summary ---

double MedianOf(const std::string& key) {
    const auto found = Samples().find(key);
    return found == Samples().end() ? -1 : Median(found->second);
}

void PrintSummary() {
    std::printf("\nSites with %s.\n| sites | row | median | against |\n|---|---|---|---|\n", SiteNamesCaption());
    const double emptyStart = MedianOf(Key("start", 0));
    const double emptyPeak = MedianOf(Key("peak at start", 0));
    for (const int sites : kSizes) {
        const std::string suffix = std::string("/").append(std::to_string(sites));
        bool measured = false;
        for (const auto& entry : Samples()) {
            const std::string& key = entry.first;
            measured = measured || (key.size() > suffix.size() &&
                                    key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0);
        }
        if (!measured) continue;
        const double files = double(DataBytes(sites)) / (1 << 20);
        const auto row = [sites](const std::string& what, const std::string& value, const std::string& against) {
            std::printf("| %d | %s | %s | %s |\n", sites, what.c_str(), value.c_str(), against.c_str());
        };
        const auto ms = [](double seconds) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000);
            return std::string(text);
        };
        const auto times = [](double value, const char* what) {
            char text[64];
            std::snprintf(text, sizeof text, "%.2fx %s", value, what);
            return std::string(text);
        };
        const double read = MedianOf(Key("raw read", sites));
        if (read >= 0) row("raw read of both files (" + std::to_string(int(files + 0.5)) + " MB)", ms(read), "");
        if (const double load = MedianOf(Key("LoadRegs", sites)); load >= 0)
            row("LoadRegs", ms(load), read > 0 ? times(load / read, "the raw read") : "");
        if (const double start = MedianOf(Key("start", sites)); start >= 0) {
            std::string against = emptyStart > 0 ? times(start / emptyStart, "the empty store") : "";
            if (read > 0 && sites > 0) against += ", " + times(start / read, "the raw read");
            row("start to the painted list", ms(start), against);
        }
        const double peak = MedianOf(Key("peak at start", sites));
        if (peak >= 0 && sites > 0 && emptyPeak > 0) {
            char text[96];
            std::snprintf(text, sizeof text, "+%.1f MB (%.2fx the files' %.1f MB)", (peak - emptyPeak) / 1024,
                          (peak - emptyPeak) / 1024 / files, files);
            row("peak memory above the empty store", text, "");
        } else if (peak >= 0) {
            row("peak memory", std::to_string(int(peak / 1024 + 0.5)) + " MB", "");
        }
        if (const double ranks = MedianOf(Key("peak with ranks", sites)); ranks >= 0 && peak > 0) {
            char text[96];
            std::snprintf(text, sizeof text, "+%.1f MB (%.1f %% more)", (ranks - peak) / 1024, 100 * (ranks - peak) / peak);
            row("after the text columns' ranks made ahead", text, "");
        }
        if (const double changed = MedianOf(Key("peak after change", sites)); changed >= 0 && peak > 0) {
            char text[96];
            std::snprintf(text, sizeof text, "+%.1f MB (%.1f %% more)", (changed - peak) / 1024,
                          100 * (changed - peak) / peak);
            row("after the first change", text, "");
        }
        for (const auto& [key, values] : Samples()) {
            if (key.rfind("sort ", 0) != 0 && key.rfind("search ", 0) != 0) continue;
            if (key.size() < suffix.size() || key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            row(key.substr(0, key.size() - suffix.size()), ms(Median(values)), "");
        }
        if (const double add = MedianOf(Key("add", sites)); add >= 0)
            row("add", ms(add),
                times(MedianOf(Key("add/raw", sites)), "the raw crash-safe write") + " (" +
                    ms(MedianOf(Key("raw write", sites))) + ")");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--memory") == 0) return PrintPeakMemory(argv[2]);
    if (!TakeSiteNamesArgument(argc, argv)) {
        std::fprintf(stderr, "--names takes real or generated\n");
        return 2;
    }
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}

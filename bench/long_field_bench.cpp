// One site whose name or password is very long (1, 5 and 50 MB): starting
// the program, opening the Add and Edit dialogs, and saving the Edit dialog.
//   long_field_bench                                  runs the benchmarks
//   long_field_bench --peak-memory name|password MB   starts, opens Add, opens
//                                                     and saves Edit, and prints
//                                                     the peak resident memory in
//                                                     kB after Add and at the end
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "platform/error_report.h"
#include "store/Coders.h"
#include "store/sitestore.h"
#include "ui/ovix_unit_add.h"
#include "ui/ovix_unit_edit.h"
#include "ui/ovix_unit_main.h"
#include "ui_bench_data.h"

namespace {

enum Field { kName = 0, kPassword = 1 };

// Letters and blanks, so that the text lays out like words.
std::string LongText(std::size_t bytes) {
    std::string text(bytes, ' ');
    for (std::size_t k = 0; k < bytes; ++k)
        if (k % 9 != 8) text[k] = char('a' + k % 26);
    return text;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// A folder holding one site with the long field and one ordinary site.
void WriteLongFieldSite(const std::string& folder, Field field, int megabytes) {
    const std::string text = LongText(std::size_t(megabytes) << 20);
    TUUeCoder coder;
    coder.Encode(field == kPassword ? text : "pw");
    const std::string long0 = coder.Coded;
    coder.Encode("other");
    WriteFile(folder + "/passwords.cvl",
              "0|" + (field == kName ? text : std::string("Long password")) +
                  "|http://a.example|user|user@mail.example|0|01.01.2020|01.01.2020\r\n"
                  "1|Other|http://b.example|user|user@mail.example|0|01.01.2020|01.01.2020\r\n");
    WriteFile(folder + "/encoded.cvl", long0 + "\r\n" + coder.Coded + "\r\n");
    WriteFile(folder + "/settings.cvl", "[index]\r\nnext=2\r\ntotal=2\r\n[visual]\r\nsplash=0\r\n[main]\r\nexit=0\r\n");
}

const std::string& FolderFor(Field field, int megabytes) {
    struct Folder {
        QTemporaryDir dir;
        std::string path;
    };
    static std::map<std::pair<int, int>, std::unique_ptr<Folder>> folders;
    auto& folder = folders[{field, megabytes}];
    if (!folder) {
        folder = std::make_unique<Folder>();
        folder->path = folder->dir.path().toStdString();
        WriteLongFieldSite(folder->path, field, megabytes);
    }
    return folder->path;
}

void ProcessUntilPainted(QWidget* widget) {
    FirstPaintWatch watch;
    widget->installEventFilter(&watch);
    while (!watch.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    widget->removeEventFilter(&watch);
}

std::unique_ptr<BenchProgram> program;

TovixMain* MainWindow() { return &program->main; }
void EndProgram() { program.reset(); }

// Seconds from the start of the program to the first paint of its list.
double Start(const std::string& folder) {
    QElapsedTimer clock;
    clock.start();
    program = std::make_unique<BenchProgram>(folder);
    auto* list = MainWindow()->findChild<QTableView*>("ListView1");
    FirstPaintWatch watch;
    list->viewport()->installEventFilter(&watch);
    MainWindow()->show();
    while (!watch.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    list->viewport()->removeEventFilter(&watch);
    return double(clock.nsecsElapsed()) / 1e9;
}

// Seconds from a command that opens dialog (its exec() unless given) until
// the dialog's name field has painted; then whileOpen runs (untimed unless it
// times itself) and the dialog closes.
double OpenDialog(QDialog* dialog, const std::function<void()>& whileOpen = {},
                  const std::function<void()>& open = {}) {
    auto* edit = dialog->findChild<QLineEdit*>("Edit1");
    FirstPaintWatch watch;
    edit->installEventFilter(&watch);
    double seconds = -1;
    QElapsedTimer clock;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!watch.painted || seconds >= 0) return;
        seconds = double(clock.nsecsElapsed()) / 1e9;
        poll.stop();
        edit->removeEventFilter(&watch);
        if (whileOpen) whileOpen();
        if (dialog->isVisible()) dialog->reject();
    });
    poll.start(0);
    clock.start();
    if (open) open();
    else dialog->exec();
    return seconds;
}

// Seconds from a click on "Save" until the dialog has closed and the lists
// are refilled and painted again.
double SaveEdit() {
    QElapsedTimer clock;
    clock.start();
    MainWindow()->EditDialog()->findChild<QAbstractButton*>("SpeedButton1")->click();
    ProcessUntilPainted(MainWindow()->findChild<QTableView*>("ListView1")->viewport());
    return double(clock.nsecsElapsed()) / 1e9;
}

void SelectFirstSite() {
    auto* list = MainWindow()->findChild<QTableView*>("ListView1");
    list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The main window's Edit command on the selected site: it loads the site and
// shows the dialog.
double OpenEdit(const std::function<void()>& whileOpen = {}) {
    return OpenDialog(MainWindow()->EditDialog(), whileOpen, [] { MainWindow()->SpeedButton9Click(); });
}

void BM_Start(benchmark::State& state) {
    const std::string& folder = FolderFor(Field(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        state.SetIterationTime(Start(folder));
        EndProgram();
        QCoreApplication::processEvents();
    }
}

void BM_OpenAdd(benchmark::State& state) {
    Start(FolderFor(Field(state.range(0)), int(state.range(1))));
    for (auto _ : state) state.SetIterationTime(OpenDialog(MainWindow()->AddDialog()));
    EndProgram();
}

void BM_OpenEdit(benchmark::State& state) {
    Start(FolderFor(Field(state.range(0)), int(state.range(1))));
    for (auto _ : state) {
        SelectFirstSite();
        state.SetIterationTime(OpenEdit());
    }
    EndProgram();
}

void BM_SaveEdit(benchmark::State& state) {
    Start(FolderFor(Field(state.range(0)), int(state.range(1))));
    for (auto _ : state) {
        SelectFirstSite();
        double seconds = 0;
        OpenEdit([&] { seconds = SaveEdit(); });
        state.SetIterationTime(seconds);
    }
    EndProgram();
}

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"password", "MB"});
    for (int field : {kName, kPassword})
        for (int megabytes : {1, 5, 50}) bench->Args({field, megabytes});
    bench->Unit(benchmark::kMillisecond)->Iterations(1);
}
void TimedSizes(benchmark::internal::Benchmark* bench) { Sizes(bench->UseManualTime()); }
BENCHMARK(BM_Start)->Apply(TimedSizes);
BENCHMARK(BM_OpenAdd)->Apply(TimedSizes);
BENCHMARK(BM_OpenEdit)->Apply(TimedSizes);
BENCHMARK(BM_SaveEdit)->Apply(TimedSizes);

// Peak memory of a separate process doing all four steps once.
void BM_PeakMemory(benchmark::State& state) {
    QStringList peaksKb;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--peak-memory"), state.range(0) == kName ? "name" : "password",
                     QString::number(state.range(1))});
        child.waitForFinished(600000);
        peaksKb = QString::fromLatin1(child.readAllStandardOutput()).split(' ');
    }
    state.counters["AddOpened_MB"] = peaksKb.value(0).toDouble() / 1024.0;
    state.counters["VmHWM_MB"] = peaksKb.value(1).toDouble() / 1024.0;
}
BENCHMARK(BM_PeakMemory)->Apply(Sizes)->UseRealTime();

int PrintPeakMemory(const char* field, const char* megabytes) {
    QTemporaryDir dir;
    WriteLongFieldSite(dir.path().toStdString(), std::strcmp(field, "name") == 0 ? kName : kPassword,
                       std::atoi(megabytes));
    Start(dir.path().toStdString());
    OpenDialog(MainWindow()->AddDialog());
    const long long afterAdd = PeakResidentKb();
    SelectFirstSite();
    OpenEdit([] { SaveEdit(); });
    std::printf("%lld %lld\n", afterAdd, PeakResidentKb());
    EndProgram();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--peak-memory") == 0) return PrintPeakMemory(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

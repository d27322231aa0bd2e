// The real program on an X server, driven as a user drives it, at 0, 100,000
// and 1,000,000 sites: from starting the executable until its site list shows
// the sites on the screen; its peak memory then; header clicks until the
// list on the screen changes; a search from the Search dialog's Enter until
// the results are on the screen; and its peak memory after adding a site
// through the Add dialog.
// Clicks and keys go through xdotool; the screen is read back through the X
// server. Run it on a display of its own:
//   xvfb-run -a -s "-screen 0 1280x1024x24" program_bench [--names=real] PROGRAM [RUNS [SITES...]]
// PROGRAM is the Corvalen executable; each size (0, 100000 and 1000000
// unless given) runs it RUNS times (5), on generated or real-looking names
// (see SiteNames).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <signal.h>
#include <sstream>
#include <string>
#include <vector>

#include "ui_bench_data.h"

namespace {

// The main window's client size and where its site list stands in it.
constexpr int kWindowWidth = 623, kWindowHeight = 391;
constexpr int kListX = 48, kListY = 54, kListWidth = 561, kListHeight = 211;
// Column header centres, from the list's left edge (widths 50 160 100 90 90 60).
constexpr int kHeaderCentres[] = {25, 130, 260, 355, 445, 520};
const char* const kColumnNames[] = {"Num", "WebSite", "User Name", "Password", "Email", "Subscribed"};

double Median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The window is centred on the screen; no window manager moves it.
QPoint WindowOrigin() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return {(screen.width() - kWindowWidth) / 2, (screen.height() - kWindowHeight) / 2};
}

// The rows below the header: what changes when the list is filled or sorted.
QImage RowsOnScreen() {
    const QPoint at = WindowOrigin() + QPoint(kListX + 2, kListY + 22);
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), kListWidth - 20, 60).toImage();
}

// The second row is drawn: a white row (the first may be selected) holding
// dark text unless the store is empty.
bool ListPainted(bool withSites) {
    const QImage rows = RowsOnScreen();
    int white = 0, dark = 0, total = 0;
    for (int y = 20; y < 34 && y < rows.height(); ++y) {
        for (int x = 0; x < rows.width(); ++x) {
            const QRgb pixel = rows.pixel(x, y);
            const int level = (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3;
            white += level > 240;
            dark += level < 100;
            ++total;
        }
    }
    return white > total / 2 && (!withSites || dark > 20);
}

void Xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(10000);
}

void Pause(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
}

long long PeakKb(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    return -1;
}

// A folder with the program and its data files beside it.
struct ProgramFolder {
    QTemporaryDir dir;
    QString program;
    ProgramFolder(const QString& executable, const QString& data) {
        program = dir.path() + QStringLiteral("/Corvalen");
        QFile::copy(executable, program);
        for (const char* name : {"passwords.cvl", "encoded.cvl", "settings.cvl"})
            QFile::copy(data + QLatin1Char('/') + QLatin1String(name), dir.path() + QLatin1Char('/') + QLatin1String(name));
    }
};

class Run {
public:
    Run(const QString& program, bool withSites) : withSites_(withSites) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        clock_.start();
        process_.start(program, {});
    }
    ~Run() {
        if (process_.state() != QProcess::NotRunning) {
            ::kill(pid_t(process_.processId()), SIGTERM);
            if (!process_.waitForFinished(10000)) process_.kill();
            process_.waitForFinished(10000);
        }
    }
    // Milliseconds from the start until the list is on the screen; -1 when it never came.
    double UntilPainted() {
        while (!ListPainted(withSites_)) {
            if (clock_.elapsed() > 120000 || process_.state() == QProcess::NotRunning) return -1;
            QThread::usleep(500);
        }
        return double(clock_.nsecsElapsed()) / 1e6;
    }
    long long PeakKb() const { return ::PeakKb(process_.processId()); }

private:
    bool withSites_;
    QProcess process_;
    QElapsedTimer clock_;
};

// Milliseconds from sending input until the rows on the screen change. The
// clock starts when xdotool is started (its own start is counted too), and
// the screen is watched while it runs, since it lingers after sending.
double UntilRowsChange(const QStringList& input) {
    const QImage before = RowsOnScreen();
    QElapsedTimer clock;
    clock.start();
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), input);
    double milliseconds = -1;
    while (clock.elapsed() < 60000) {
        if (RowsOnScreen() != before) {
            milliseconds = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::usleep(500);
    }
    tool.waitForFinished(10000);
    return milliseconds;
}

QStringList MoveTo(QPoint at) { return {"mousemove", QString::number(at.x()), QString::number(at.y())}; }
QPoint HeaderCentre(int column) { return WindowOrigin() + QPoint(kListX + kHeaderCentres[column], kListY + 8); }
QPoint ShowAllButton() { return WindowOrigin() + QPoint(8 + 4 + 15, 40 + 166 + 15); }
QPoint FindWebButton() { return WindowOrigin() + QPoint(2 + 97 + 15, 2 + 15); }
QPoint AddButton() { return WindowOrigin() + QPoint(2 + 35 + 15, 2 + 15); }

// Shows all sites again, in fill order.
void Refill(int sites) {
    Xdotool(MoveTo(ShowAllButton()) + QStringList{"click", "1"});
    Pause(sites >= 1000000 ? 1500 : 400);
}

double ClickHeader(int column) {
    Xdotool(MoveTo(HeaderCentre(column)));
    Pause(100);
    Xdotool({"mousedown", "1"});
    // A header click counts when the button is released.
    return UntilRowsChange({"mouseup", "1"});
}

std::map<std::string, std::vector<double>> results;

void Measure(const QString& executable, int sites, int runs) {
    QTemporaryDir data;
    WriteBenchSites(data.path().toStdString(), sites, BenchSiteNames());
    const std::string size = std::to_string(sites);
    for (int run = 0; run < runs; ++run) {
        ProgramFolder folder(executable, data.path());
        Run program(folder.program, sites > 0);
        const double start = program.UntilPainted();
        results["start/" + size].push_back(start);
        results["peak/" + size].push_back(double(program.PeakKb()));
        std::fprintf(stderr, "%d sites, run %d: painted after %.0f ms, %lld kB\n", sites, run + 1, start,
                     program.PeakKb());
        if (sites == 0 || run + 1 < runs) continue;

        Pause(300);
        // Each column from fill order, then right after a Password sort (Password after Num).
        for (int column = 0; column < 6; ++column) {
            Refill(sites);
            results[std::string("sort ") + kColumnNames[column] + "/" + size].push_back(ClickHeader(column));
        }
        for (int column = 0; column < 6; ++column) {
            const int before = column == 3 ? 0 : 3;
            Refill(sites);
            ClickHeader(before);
            Pause(200);
            results[std::string("sort ") + kColumnNames[column] + " after " + kColumnNames[before] + "/" + size]
                .push_back(ClickHeader(column));
        }
        // The Search dialog: its text box has the focus; Enter searches.
        Refill(sites);
        Xdotool(MoveTo(FindWebButton()) + QStringList{"click", "1"});
        Pause(500);
        Xdotool({"type", "--delay", "20", "Shop"});
        Pause(200);
        results["search Shop, to the results on screen/" + size].push_back(UntilRowsChange({"key", "Return"}));
        // Add a site through the Add dialog (it stays open for more), then
        // read the peak again once the refilled list is on the screen.
        Pause(300);
        const long long beforeAdd = program.PeakKb();
        Xdotool(MoveTo(AddButton()) + QStringList{"click", "1"});
        Pause(500);
        Xdotool({"type", "--delay", "10", "Peak Shop"});
        Xdotool({"key", "Tab", "Tab"});
        Xdotool({"type", "--delay", "10", "peakuser"});
        Xdotool({"key", "Tab"});
        Xdotool({"type", "--delay", "10", "pa55word"});
        Xdotool({"key", "Return"});
        Pause(sites >= 1000000 ? 3000 : 1000);
        UntilRowsChange({"key", "Return"});  // the confirmation; then the lists are refilled
        Xdotool({"key", "Escape"});
        Pause(500);
        results["peak before the add/" + size].push_back(double(beforeAdd));
        results["peak after the add/" + size].push_back(double(program.PeakKb()));
    }
}

void PrintSummary() {
    std::printf("\nSites with %s.\n| sites | row | median | against |\n|---|---|---|---|\n", SiteNamesCaption());
    const auto median = [](const std::string& key) { return results.count(key) ? Median(results[key]) : -1; };
    const double emptyStart = median("start/0");
    const double emptyPeak = median("peak/0");
    for (const int sites : {0, 100000, 1000000}) {
        const std::string size = std::to_string(sites);
        if (!results.count("start/" + size)) continue;
        const double start = Median(results["start/" + size]);
        std::printf("| %d | start to the painted list | %.0f ms (%zu runs) | ", sites, start,
                    results["start/" + size].size());
        if (emptyStart > 0) std::printf("%.2fx the empty store", start / emptyStart);
        std::printf(" |\n");
        const double peak = Median(results["peak/" + size]);
        std::printf("| %d | peak memory (VmHWM) | %.1f MB | ", sites, peak / 1024);
        if (emptyPeak > 0) std::printf("+%.1f MB above the empty store", (peak - emptyPeak) / 1024);
        std::printf(" |\n");
        if (results.count("peak after the add/" + size)) {
            const double before = Median(results["peak before the add/" + size]);
            const double after = Median(results["peak after the add/" + size]);
            std::printf("| %d | peak memory after the first change | +%.1f MB | %.1f %% more |\n", sites,
                        (after - before) / 1024, 100 * (after - before) / before);
        }
        for (const auto& [key, values] : results) {
            const std::string suffix = "/" + size;
            if (key.rfind("sort", 0) != 0 && key.rfind("search", 0) != 0 && key.rfind("add", 0) != 0) continue;
            if (key.size() <= suffix.size() || key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            std::printf("| %d | %s | %.0f ms | |\n", sites, key.substr(0, key.size() - suffix.size()).c_str(),
                        Median(values));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (!TakeSiteNamesArgument(argc, argv) || argc < 2) {
        std::fprintf(stderr, "usage: program_bench [--names=real|generated] PROGRAM [RUNS [SITES...]]\n");
        return 2;
    }
    const QString executable = QFile::decodeName(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<int> sizes{0, 100000, 1000000};
    if (argc > 3) sizes.clear();
    for (int k = 3; k < argc; ++k) sizes.push_back(std::atoi(argv[k]));
    for (const int sites : sizes) Measure(executable, sites, runs);
    PrintSummary();
    return 0;
}

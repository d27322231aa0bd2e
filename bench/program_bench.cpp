// The real program on an X server, driven as a user drives it, at 0, 100,000
// and 1,000,000 sites: from starting the executable until its site list shows
// the sites on the screen; its peak memory then; header clicks until the
// list on the screen changes; a search from the Search dialog's Enter until
// the results are on the screen; and its peak memory after adding a site
// through the Add dialog.
// With --vault, the same sites also in a vault (sites.cvault, the lowest key
// derivation cost), each run beside a plain one: from the start until the
// unlock view is on the screen; from Enter in its master password field
// until the list shows the sites, less the key derivation alone (measured in
// this process); and a change through the Add dialog on either, from its
// Enter until the confirmation is on the screen, and from the confirmation's
// Enter until the dialog is gone and the refilled list is on the screen.
// A step that does not come within its time ends the benchmark with a
// message and exit code 1.
// Clicks and keys go through xdotool; the screen is read back through the X
// server. Run it on a display of its own:
//   xvfb-run -a -s "-screen 0 1280x1024x24" program_bench [--names=real] [--vault] PROGRAM [RUNS [SITES...]]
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
#include <functional>
#include <map>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/vault_file.h"
#include "ui_bench_data.h"

namespace {

// The main window's client size and where its site list stands in it.
constexpr int kWindowWidth = 623, kWindowHeight = 391;
constexpr int kListX = 48, kListY = 54, kListWidth = 561, kListHeight = 211;
// Column header centres, from the list's left edge (widths 50 160 100 90 90 60).
constexpr int kHeaderCentres[] = {25, 130, 260, 355, 445, 520};
const char* const kColumnNames[] = {"Num", "WebSite", "User Name", "Password", "Email", "Subscribed"};
// The Add dialog's size; it is centred on the main window.
constexpr int kAddWidth = 439, kAddHeight = 242;

// Typed into the unlock view as a user types it.
constexpr char kMasterPassword[] = "bench master 42";

// A step whose end never came on the screen: no figure is reported for it.
struct StepTimedOut : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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

// The rows after the first, which a fill leaves selected: it is drawn
// selected or not as the window has the keyboard or not.
bool SameRowsBelowFirst(const QImage& shown, const QImage& expected) {
    const QRect below(0, 20, expected.width(), expected.height() - 20);
    return shown.copy(below) == expected.copy(below);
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

struct PixelCount {
    int white = 0, dark = 0, total = 0;
};

// The pixels of a rectangle of the list's place that are white (the base of
// lists and fields) and dark (text).
PixelCount CountPixels(const QImage& place, const QRect& area) {
    PixelCount count;
    for (int y = area.top(); y <= area.bottom() && y < place.height(); ++y) {
        for (int x = area.left(); x <= area.right() && x < place.width(); ++x) {
            const QRgb pixel = place.pixel(x, y);
            const int level = (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3;
            count.white += level > 240;
            count.dark += level < 100;
            ++count.total;
        }
    }
    return count;
}

// The unlock view stands where the list stands, on the window's grey: no
// column header on top, its caption ("The sites are locked. Master
// password:") 64 pixels down, the white password field below it at 84.
bool UnlockViewShown() {
    const QPoint at = WindowOrigin() + QPoint(kListX, kListY);
    const QImage place = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), kListWidth, 110).toImage();
    const PixelCount header = CountPixels(place, QRect(4, 2, kListWidth - 8, 16));
    const PixelCount caption = CountPixels(place, QRect(16, 66, 240, 12));
    const PixelCount field = CountPixels(place, QRect(20, 88, 400, 12));
    return header.dark == 0 && caption.dark > 40 && field.white > field.total / 2;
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
        // The plain files, or the vault with its settings and defaults.
        for (const QString& name : QDir(data).entryList(QDir::Files))
            QFile::copy(data + QLatin1Char('/') + name, dir.path() + QLatin1Char('/') + name);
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
    // Milliseconds from the start until the list is on the screen.
    double UntilPainted() { return UntilShown([this] { return ListPainted(withSites_); }, "the painted list"); }
    // Milliseconds from the start until the unlock view is on the screen.
    double UntilUnlockView() { return UntilShown(UnlockViewShown, "the unlock view"); }
    // Throws when the program ended or the step did not come within two minutes.
    double UntilShown(const std::function<bool()>& shown, const std::string& what) {
        while (!shown()) {
            // Without an event loop here, only a wait notices that it ended.
            if (process_.state() == QProcess::NotRunning || process_.waitForFinished(0))
                throw StepTimedOut("the program ended before " + what + " was on the screen");
            if (clock_.elapsed() > 120000) throw StepTimedOut(what + " was not on the screen after 120 s");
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

// Milliseconds from sending input until shown() holds; throws after a
// minute. The clock starts when xdotool is started (its own start is counted
// too), and the screen is watched while it runs, since it lingers after
// sending.
double UntilAfterInput(const QStringList& input, const std::function<bool()>& shown, const std::string& what) {
    QElapsedTimer clock;
    clock.start();
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), input);
    double milliseconds = -1;
    while (clock.elapsed() < 60000) {
        if (shown()) {
            milliseconds = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::usleep(500);
    }
    tool.waitForFinished(10000);
    if (milliseconds < 0) throw StepTimedOut(what + " was not on the screen 60 s after the input");
    return milliseconds;
}

// Milliseconds from sending input until the rows on the screen change.
double UntilRowsChange(const QStringList& input) {
    const QImage before = RowsOnScreen();
    return UntilAfterInput(input, [&before] { return RowsOnScreen() != before; }, "a change of the rows");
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

QPoint AddDialogOrigin() {
    return WindowOrigin() + QPoint((kWindowWidth - kAddWidth) / 2, (kWindowHeight - kAddHeight) / 2);
}
// The Add dialog's "Don't close this dialog" box and Cancel button.
QPoint KeepOpenBox() { return AddDialogOrigin() + QPoint(16 + 8, 192 + 8); }
QPoint AddCancelButton() { return AddDialogOrigin() + QPoint(232 + 47, 215 + 10); }

// Where the confirmation of an add ("Website succesfully added!") stands:
// centred on the Add dialog, over its address field, away from the field
// with the text cursor.
QImage ConfirmationPlace() {
    const QPoint at = AddDialogOrigin() + QPoint(100, 44);
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 220, 60).toImage();
}

std::map<std::string, std::vector<double>> results;

// Opens the Add dialog and types a site's name, user name and password into it.
void OpenAddDialogWith(const char* name, const char* user, const char* password) {
    Xdotool(MoveTo(AddButton()) + QStringList{"click", "1"});
    Pause(500);
    Xdotool({"type", "--delay", "10", name});
    Xdotool({"key", "Tab", "Tab"});
    Xdotool({"type", "--delay", "10", user});
    Xdotool({"key", "Tab"});
    Xdotool({"type", "--delay", "10", password});
}

// Header clicks from fill order and after another sort, a search, and the
// peak memory before and after an add.
void MeasureListCommands(const Run& program, int sites, const std::string& size) {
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
    OpenAddDialogWith("Peak Shop", "peakuser", "pa55word");
    Xdotool({"key", "Return"});
    Pause(sites >= 1000000 ? 3000 : 1000);
    UntilRowsChange({"key", "Return"});  // the confirmation; then the lists are refilled
    // Closed with its Cancel button: the keyboard does not come back to it
    // from the confirmation on an X server without a window manager.
    Xdotool(MoveTo(AddCancelButton()) + QStringList{"click", "1"});
    Pause(500);
    results["peak before the add/" + size].push_back(double(beforeAdd));
    results["peak after the add/" + size].push_back(double(program.PeakKb()));
}

// A site added through the Add dialog, as a user adds one, in two spans: from
// the dialog's Enter until the confirmation is on the screen (the check and
// the write of the data files or the vault), and from the confirmation's
// Enter until the dialog is gone and the list on the screen shows the rows
// the refill put in it. The list is sorted by WebSite first, so that the
// refill, in fill order, shows on the screen; the new site is the last row,
// out of sight. The time a user takes to read the confirmation is not
// counted. kind is "plain" or "vault".
void MeasureChange(int sites, const std::string& kind, const std::string& size) {
    const int settle = sites >= 1000000 ? 1500 : 400;
    Refill(sites);
    const QImage fillOrder = RowsOnScreen();
    ClickHeader(1);
    Pause(settle);
    OpenAddDialogWith("Change Shop", "changeuser", "ch4nge");
    // The dialog closes after this add, so that the list is seen again.
    Xdotool(MoveTo(KeepOpenBox()) + QStringList{"click", "1"});
    Pause(settle);
    const QImage beforeConfirmation = ConfirmationPlace();
    const double write = UntilAfterInput(
        {"key", "Return"}, [&beforeConfirmation] { return ConfirmationPlace() != beforeConfirmation; },
        "the confirmation of the add");
    // The confirmation has the keyboard once it is shown; a little later, so
    // that its Enter cannot reach the dialog under it.
    Pause(300);
    const double refill = UntilAfterInput(
        {"key", "Return"}, [&fillOrder] { return SameRowsBelowFirst(RowsOnScreen(), fillOrder); },
        "the list refilled after the add");
    results["change " + kind + ": Enter to the confirmation/" + size].push_back(write);
    results["change " + kind + ": its Enter to the refilled list/" + size].push_back(refill);
    results["change " + kind + ": both/" + size].push_back(write + refill);
    std::fprintf(stderr, "%d sites, %s change: %.0f ms to the confirmation, %.0f ms to the refilled list\n", sites,
                 kind.c_str(), write, refill);
    Pause(300);
}

// The same sites in a vault: the plain files copied into folder and switched
// over with the store's own call, at the lowest cost of the key derivation.
void MakeVault(const QString& plain, const QString& folder) {
    for (const QString& name : QDir(plain).entryList(QDir::Files))
        QFile::copy(plain + QLatin1Char('/') + name, folder + QLatin1Char('/') + name);
    SiteStore store(QFile::encodeName(folder).toStdString());
    store.LoadRegs();
    store.TurnOnVault(kMasterPassword, kMinimumVaultKdf);
    // The cost the program will derive with, from the header (passes and
    // memory at bytes 16 and 24, little-endian).
    QFile vault(folder + QLatin1Char('/') + QLatin1String(kVaultFileName));
    if (!vault.open(QIODevice::ReadOnly)) throw std::runtime_error("no vault was written");
    const QByteArray header = vault.read(32);
    const auto number = [&header](int at) {
        std::uint64_t value = 0;
        for (int k = 7; k >= 0 && at + k < header.size(); --k) value = value << 8 | std::uint8_t(header[at + k]);
        return value;
    };
    if (header.size() < 32 || VaultKdf{number(16), number(24)} != kMinimumVaultKdf)
        throw std::runtime_error("the vault's key derivation cost is not the one measured here");
}

// The key derivation alone at the vault's cost, in this process, while no
// program runs: the median of three.
double KdfMilliseconds() {
    std::vector<double> times;
    for (int k = 0; k < 3; ++k) {
        QElapsedTimer clock;
        clock.start();
        const VaultKey key = VaultKey::Create(kMasterPassword, kMinimumVaultKdf);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return Median(times);
}

void MeasurePlainRun(const QString& executable, const QString& data, int sites, bool last) {
    const std::string size = std::to_string(sites);
    ProgramFolder folder(executable, data);
    Run program(folder.program, sites > 0);
    const double start = program.UntilPainted();
    results["start/" + size].push_back(start);
    results["peak/" + size].push_back(double(program.PeakKb()));
    std::fprintf(stderr, "%d sites, run %zu: painted after %.0f ms, %lld kB\n", sites, results["start/" + size].size(),
                 start, program.PeakKb());
    if (sites == 0) return;
    if (last) MeasureListCommands(program, sites, size);
    MeasureChange(sites, "plain", size);
}

// Start, the master password typed into the unlock view, Enter, the list
// with the sites; then a change.
void MeasureVaultRun(const QString& executable, const QString& data, int sites) {
    const std::string size = std::to_string(sites);
    // Right before the run, so that it meets the same load on the machine.
    results["kdf/" + size].push_back(KdfMilliseconds());
    ProgramFolder folder(executable, data);
    Run program(folder.program, true);
    const double toView = program.UntilUnlockView();
    Pause(200);
    Xdotool({"type", "--delay", "10", QString::fromLatin1(kMasterPassword)});
    Pause(200);
    const double unlock = UntilAfterInput(
        {"key", "Return"}, [] { return !UnlockViewShown() && ListPainted(true); }, "the list after the unlock");
    results["vault start to the unlock view/" + size].push_back(toView);
    results["vault unlock/" + size].push_back(unlock);
    results["vault peak after the unlock/" + size].push_back(double(program.PeakKb()));
    std::fprintf(stderr,
                 "%d sites, vault run %zu: unlock view after %.0f ms, unlocked %.0f ms after Enter (key derivation "
                 "%.0f ms), %lld kB\n",
                 sites, results["vault unlock/" + size].size(), toView, unlock, results["kdf/" + size].back(),
                 program.PeakKb());
    Pause(300);
    MeasureChange(sites, "vault", size);
}

// The plain runs; with vault, a vault run after each plain one, so that both
// meet the same load on the machine.
void Measure(const QString& executable, int sites, int runs, bool vault) {
    QTemporaryDir data, vaultData;
    WriteBenchSites(data.path().toStdString(), sites, BenchSiteNames());
    vault = vault && sites > 0;
    if (vault) MakeVault(data.path(), vaultData.path());
    for (int run = 0; run < runs; ++run) {
        MeasurePlainRun(executable, data.path(), sites, run + 1 == runs);
        if (vault) MeasureVaultRun(executable, vaultData.path(), sites);
    }
}

// Medians over the runs; "unlock minus the key derivation" takes the
// derivation measured before each run off that run's unlock.
void PrintVault(int sites, double plainStart) {
    const std::string size = std::to_string(sites);
    if (!results.count("vault unlock/" + size)) return;
    const std::vector<double>& kdf = results["kdf/" + size];
    const std::vector<double>& toView = results["vault start to the unlock view/" + size];
    const std::vector<double>& unlock = results["vault unlock/" + size];
    std::vector<double> withoutKdf, together;
    for (std::size_t run = 0; run < unlock.size(); ++run) {
        withoutKdf.push_back(unlock[run] - kdf[run]);
        together.push_back(toView[run] + unlock[run] - kdf[run]);
    }
    std::printf("| %d | vault: start to the unlock view | %.0f ms (%zu runs) | %.2fx the plain start |\n", sites,
                Median(toView), toView.size(), Median(toView) / plainStart);
    std::printf("| %d | vault: unlock, Enter to the list on the screen | %.0f ms | |\n", sites, Median(unlock));
    std::printf("| %d | key derivation alone, in this process (median of 3 before each run) | %.0f ms | |\n", sites,
                Median(kdf));
    std::printf("| %d | vault: unlock minus the key derivation | %.0f ms | %.2fx the plain start |\n", sites,
                Median(withoutKdf), Median(withoutKdf) / plainStart);
    std::printf("| %d | vault: start to the unlock view + unlock minus the key derivation | %.0f ms | %.2fx the plain "
                "start |\n",
                sites, Median(together), Median(together) / plainStart);
    std::printf("| %d | vault: peak memory after the unlock (VmHWM) | %.1f MB | |\n", sites,
                Median(results["vault peak after the unlock/" + size]) / 1024);
}

void PrintChanges(int sites) {
    const std::string size = std::to_string(sites);
    for (const char* span : {"Enter to the confirmation", "its Enter to the refilled list", "both"}) {
        const std::string plain = std::string("change plain: ") + span + "/" + size;
        const std::string vault = std::string("change vault: ") + span + "/" + size;
        if (!results.count(plain)) continue;
        std::printf("| %d | change, plain: %s | %.0f ms (%zu runs) | |\n", sites, span, Median(results[plain]),
                    results[plain].size());
        if (!results.count(vault)) continue;
        std::printf("| %d | change, vault: %s | %.0f ms (%zu runs) | %.2fx plain |\n", sites, span,
                    Median(results[vault]), results[vault].size(), Median(results[vault]) / Median(results[plain]));
    }
}

void PrintSummary(const std::vector<int>& sizes) {
    std::printf("\nSites with %s.\n| sites | row | median | against |\n|---|---|---|---|\n", SiteNamesCaption());
    const auto median = [](const std::string& key) { return results.count(key) ? Median(results[key]) : -1; };
    const double emptyStart = median("start/0");
    const double emptyPeak = median("peak/0");
    for (const int sites : sizes) {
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
        PrintVault(sites, start);
        PrintChanges(sites);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    bool vault = false;
    for (int k = 1; k < argc; ++k) {
        if (std::string(argv[k]) != "--vault") continue;
        vault = true;
        std::copy(argv + k + 1, argv + argc, argv + k);
        --argc;
        break;
    }
    if (!TakeSiteNamesArgument(argc, argv) || argc < 2) {
        std::fprintf(stderr, "usage: program_bench [--names=real|generated] [--vault] PROGRAM [RUNS [SITES...]]\n");
        return 2;
    }
    const QString executable = QFile::decodeName(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<int> sizes{0, 100000, 1000000};
    if (argc > 3) sizes.clear();
    for (int k = 3; k < argc; ++k) sizes.push_back(std::atoi(argv[k]));
    try {
        for (const int sites : sizes) Measure(executable, sites, runs, vault);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "program_bench: %s\n", error.what());
        return 1;
    }
    PrintSummary(sizes);
    return 0;
}

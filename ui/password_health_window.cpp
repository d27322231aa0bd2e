/*
 * Checks the stored passwords on a worker thread and lists the findings in a table. Showing the
 * window, choosing or clearing a breach list, pressing Check Again and coming back from an edit
 * all lead to CheckAgain, which stops a running report, copies the sites and starts the worker.
 * The worker leaves the widgets alone: it posts progress and its outcome to the window's thread as
 * queued calls. Each such call carries its report's run number, and one whose number is no longer
 * current is dropped. Cancelling sets a shared flag and waits for the thread.
 */
#include "ui/password_health_window.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QShowEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <sodium.h>

#include "store/breach_list.h"
#include "store/line_list.h"
#include "store/password_health.h"
#include "store/sitestore.h"
#include "ui/health_findings_model.h"

namespace {

// A copy of the sites for one report, so that the store may change or lock
// while it runs; wiped when the report is done.
struct SitesCopy {
    // Plain member order matters little here, but both lists are filled together in one call, so
    // they describe the same state of the store.
    LineList lines, coded;
    SitesCopy(const LineList& siteLines, const LineList& codedPasswords)
        : lines(CopyOf(siteLines)), coded(CopyOf(codedPasswords)) {}
    ~SitesCopy() {
        lines.Wipe();
        coded.Wipe();
    }
    // Not copyable, so the one copy is shared by pointer and is wiped when its last holder lets
    // go.
    SitesCopy(const SitesCopy&) = delete;
    SitesCopy& operator=(const SitesCopy&) = delete;

    static LineList CopyOf(const LineList& source) {
        // No line holds a line end, so the lines joined by them read back as they are.
        std::size_t size = 0;
        // One byte more per line for its line end: "ab" and "cde" need 3 + 4 = 7 bytes. With the
        // full size reserved the string does not grow while it is filled, which would leave pieces
        // of the sites behind in freed memory.
        for (const std::string_view line : source) size += line.size() + 1;
        std::string text;
        text.reserve(size);
        for (const std::string_view line : source) {
            text += line;
            text += '\n';
        }
        LineList copy{std::string_view(text)};
        // The joined text is a second copy of the sites, so it is overwritten once the list has
        // been built from it. sodium_memzero is used because a plain fill just before the string
        // goes may be optimized away.
        sodium_memzero(text.data(), text.size());
        return copy;
    }
};

// Groups digits the English way whatever the desktop's locale: 1234567 gives "1,234,567".
QString Number(std::size_t value) { return QLocale(QLocale::English).toString(qulonglong(value)); }

}  // namespace

// What the worker hands to Finish: a report, or the text of the error that prevented it.
struct TPasswordHealth::Outcome {
    std::unique_ptr<HealthReport> report;
    QString error;
};

// Builds the widgets and connections; no report starts until the window is shown. The store is
// held by reference and must outlive the window.
TPasswordHealth::TPasswordHealth(const SiteStore& store, EditSite editSite, QWidget* parent)
    : QDialog(parent), store_(store), editSite_(std::move(editSite)), model_(new HealthFindingsModel(this)) {
    setObjectName(QStringLiteral("PasswordHealth"));
    setWindowTitle(QStringLiteral("Password Health"));
    setSizeGripEnabled(true);
    resize(760, 460);

    auto* fileLabel = new QLabel(QStringLiteral("Breach list:"), this);
    breachFile_ = new QLineEdit(this);
    breachFile_->setObjectName(QStringLiteral("BreachFile"));
    breachFile_->setReadOnly(true);
    breachFile_->setPlaceholderText(QStringLiteral("none: passwords are not looked up in a list of leaked ones"));
    breachFile_->setAccessibleName(QStringLiteral("Breach list"));
    fileLabel->setBuddy(breachFile_);
    chooseFile_ = new QPushButton(QStringLiteral("Choose..."), this);
    chooseFile_->setObjectName(QStringLiteral("ChooseBreachFile"));
    chooseFile_->setToolTip(QStringLiteral("A downloaded list of leaked passwords' SHA-1 hashes, sorted by hash "
                                           "(\"HASH:COUNT\" lines). It is read where it lies; nothing is sent anywhere."));
    clearFile_ = new QPushButton(QStringLiteral("No List"), this);
    clearFile_->setObjectName(QStringLiteral("ClearBreachFile"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(breachFile_, 1);
    fileRow->addWidget(chooseFile_);
    fileRow->addWidget(clearFile_);

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("Findings"));
    table_->setAccessibleName(QStringLiteral("Passwords to change, worst first"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(HealthFindingsModel::kSiteColumn, 130);
    table_->setColumnWidth(HealthFindingsModel::kAddressColumn, 170);
    table_->setColumnWidth(HealthFindingsModel::kUserColumn, 100);
    table_->setToolTip(QStringLiteral("Double-click a row to edit the site."));

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Progress"));
    progress_->setAccessibleName(QStringLiteral("Sites checked"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("Cancel"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Status"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    checkAgain_ = new QPushButton(QStringLiteral("Check Again"), this);
    checkAgain_->setObjectName(QStringLiteral("CheckAgain"));
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setObjectName(QStringLiteral("Close"));
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(status_, 1);
    bottomRow->addWidget(progress_);
    bottomRow->addWidget(cancel_);
    bottomRow->addWidget(checkAgain_);
    bottomRow->addWidget(close_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addWidget(table_, 1);
    layout->addLayout(bottomRow);
    table_->setFocus();
    // Comes after the widgets are made, since it touches the progress bar, the buttons and the
    // breach list field.
    ShowRunning(false);

    connect(chooseFile_, &QPushButton::clicked, this, &TPasswordHealth::ChooseBreachFile);
    connect(clearFile_, &QPushButton::clicked, this, [this] {
        SetBreachFile({});
        CheckAgain();
    });
    connect(checkAgain_, &QPushButton::clicked, this, &TPasswordHealth::CheckAgain);
    connect(cancel_, &QPushButton::clicked, this, &TPasswordHealth::CancelReport);
    connect(close_, &QPushButton::clicked, this, &TPasswordHealth::reject);
    // A double click, or Enter on a row (the style's activation).
    connect(table_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { OpenRow(index.row()); });
}

// The worker uses this object and its cancel flag, so it must have ended before the members go.
// Destroying a thread that is still joinable would also end the program.
TPasswordHealth::~TPasswordHealth() {
    cancelled_ = true;
    if (worker_.joinable()) worker_.join();
}

void TPasswordHealth::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored; those keep the present rows.
    if (!event->spontaneous()) CheckAgain();
}

// Close, Esc and the title bar's close button come through here, so a report does not run on
// behind a hidden window.
void TPasswordHealth::reject() {
    CancelReport();
    QDialog::reject();
}

// Starts no report itself; the callers follow it with CheckAgain.
void TPasswordHealth::SetBreachFile(const QString& path) {
    breachFile_->setText(path);
    clearFile_->setEnabled(!path.isEmpty());
}

void TPasswordHealth::ChooseBreachFile() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Choose a Breach List"), breachFile_->text(),
                                                      QStringLiteral("Lists of SHA-1 hashes (*.txt);;All files (*)"));
    if (path.isEmpty()) return;
    SetBreachFile(path);
    CheckAgain();
}

// The breach list buttons are off during a run, so the path in the field still names the list in
// use when Finish words its result.
void TPasswordHealth::ShowRunning(bool running) {
    progress_->setVisible(running);
    cancel_->setVisible(running);
    checkAgain_->setEnabled(!running);
    chooseFile_->setEnabled(!running);
    clearFile_->setEnabled(!running && !breachFile_->text().isEmpty());
}

void TPasswordHealth::CheckAgain() {
    CancelReport();
    if (store_.Locked()) {
        // The rows name sites, so they go as well when the store is locked.
        model_->SetFindings({});
        status_->setText(QStringLiteral("The sites are locked."));
        return;
    }
    std::shared_ptr<const BreachList> breaches;
    if (!breachFile_->text().isEmpty()) {
        try {
            breaches = std::make_shared<const BreachList>(breachFile_->text().toStdString());
        } catch (const StoreError& error) {
            // A list that cannot be opened ends the attempt before a thread starts; the earlier
            // rows stay.
            status_->setText(QString::fromStdString(error.what()));
            emit ReportEnded();
            return;
        }
    }
    auto sites = std::make_shared<const SitesCopy>(store_.SiteLines(), store_.CodedPasswords());
    // The number ties queued calls to their report. If report 3 is cancelled, run_ becomes 4, a
    // late Finish(3) is ignored, and the next report is number 5.
    const int run = ++run_;
    cancelled_ = false;
    // An empty range makes the bar show a busy state until the first progress arrives.
    progress_->setRange(0, 0);
    status_->setText(QStringLiteral("Checking %1 sites...").arg(Number(sites->lines.size())));
    ShowRunning(true);
    // The lambda holds its own shared pointers, keeping the sites and the breach list alive until
    // the thread is through with them. CancelReport has to come before this assignment, because
    // assigning over a joinable thread ends the program.
    worker_ = std::thread([this, run, sites, breaches] {
        auto outcome = std::make_shared<Outcome>();
        HealthProgress progress;
        progress.cancel = &cancelled_;
        progress.report = [this, run](std::size_t done, std::size_t total) {
            QMetaObject::invokeMethod(this, [this, run, done, total] { ShowProgress(run, done, total); },
                                      Qt::QueuedConnection);
        };
        // An exception that left the thread function would end the program, so failures travel to
        // Finish as text.
        try {
            outcome->report = std::make_unique<HealthReport>(
                CheckPasswordHealth(sites->lines, sites->coded, {LocalToday(), breaches.get()}, progress));
        } catch (const StoreError& error) {
            outcome->error = QString::fromStdString(error.what());
        } catch (const std::exception& error) {
            outcome->error = QStringLiteral("The report could not be made: %1").arg(QString::fromStdString(error.what()));
        }
        QMetaObject::invokeMethod(this, [this, run, outcome] { Finish(run, outcome); }, Qt::QueuedConnection);
    });
}

void TPasswordHealth::ShowProgress(int run, std::size_t done, std::size_t total) {
    if (run != run_ || !Running()) return;
    // Per mille: the bar's range is an int, the sites may be more.
    progress_->setRange(0, 1000);
    // Multiplied before dividing, as whole numbers would otherwise give 0 until the end: 300 of
    // 1200 sites gives 300000 / 1200 = 250. A total of zero shows 0.
    progress_->setValue(total ? int(done * 1000 / total) : 0);
}

void TPasswordHealth::Finish(int run, const std::shared_ptr<Outcome>& outcome) {
    if (run != run_) return;
    // Posting this call is the thread's last step, so the wait is short; the join leaves worker_
    // free for the next report.
    if (worker_.joinable()) worker_.join();
    ShowRunning(false);
    if (!outcome->error.isEmpty()) {
        status_->setText(outcome->error);
    } else if (!outcome->report->cancelled) {
        const HealthReport& report = *outcome->report;
        const bool breaches = !breachFile_->text().isEmpty();
        if (report.findings.empty())
            status_->setText(QStringLiteral("No findings on %1 sites%2: no password to change.")
                                 .arg(Number(report.sitesChecked), breaches ? " (with the breach list)" : ""));
        else
            status_->setText(QStringLiteral("%1 %2 on %3 sites%4, worst first. Double-click a row to edit the site.")
                                 .arg(Number(report.findings.size()),
                                      report.findings.size() == 1 ? "finding" : "findings",
                                      Number(report.sitesChecked), breaches ? " (with the breach list)" : ""));
        // Moved last, because the status texts above still count the findings. After an error the
        // earlier rows stay.
        model_->SetFindings(std::move(outcome->report->findings));
    }
    emit ReportEnded();
}

void TPasswordHealth::CancelReport() {
    if (!Running()) return;
    cancelled_ = true;
    // Waits in the window's thread until the check notices the flag and returns.
    worker_.join();
    // The report's own end, if already on its way, is stale now.
    ++run_;
    ShowRunning(false);
    status_->setText(QStringLiteral("Cancelled: the rows are those of the last whole report."));
    emit ReportEnded();
}

void TPasswordHealth::OpenRow(int row) {
    // During a run the rows belong to an earlier report, so they do not open.
    if (row < 0 || row >= model_->rowCount() || Running()) return;
    editSite_(model_->NumberAt(row));
    // The edit may have changed the password, or the site may be gone.
    if (isVisible()) CheckAgain();
}

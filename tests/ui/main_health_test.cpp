// The Password Health window, opened from the site list's menu and the tray:
// its rows worst first with their reasons, a breach list chosen for it, a
// double click that edits the site, and a report cancelled part-way.
#include <QAbstractItemModel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "main_windows_test_support.h"
#include "store/breach_list.h"
#include "store/tb_functions.h"
#include "ui/health_findings_model.h"
#include "ui/password_health_window.h"

namespace {

// Opens the Password Health window through its menu items and compares its rows and status line
// with what a small, known set of sites must give. InHealthWindow triggers the item, waits for the
// first report and runs the test's body inside the modal window before closing it. A report runs
// on after CheckAgain has returned, so a body calls WaitForReport before it reads the rows again.
// The sites in Sites() are stamped with today's date, which keeps a password's age from becoming a
// finding of its own.
const std::string kToday = TTbfunc().TodayText();

// Each site has its part: Clean never gives a finding, Guess is weak, the twins share one
// password, and Leaked gives none until a breach list holding its password is chosen.
std::vector<TestSite> Sites() {
    std::vector<TestSite> sites = {
        {"0", "Clean", "https://clean.example", "cleo", "c@mail.example", "0", "jV4$wN8pZ1kQ"},
        {"1", "Guess", "https://guess.example", "gus", "g@mail.example", "0", "Summer2019!"},
        {"2", "Twin A", "https://a.example", "ta", "t@mail.example", "0", "Zp4!mK8sW2xQ"},
        {"3", "Twin B", "https://b.example", "tb", "t@mail.example", "0", "Zp4!mK8sW2xQ"},
        {"4", "Leaked", "https://leaked.example", "lee", "l@mail.example", "0", "hG5&nB3kM9"},
    };
    for (TestSite& site : sites) site.changed = kToday;
    return sites;
}

class PasswordHealthWindowTest : public MainWindowsTest {
protected:
    // The rows shown, as "site: reason".
    static QStringList Rows(TPasswordHealth* window) {
        QStringList rows;
        const QAbstractItemModel* model = window->Model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 0).data().toString() + ": " + model->index(row, 3).data().toString();
        return rows;
    }
    static QString Status(TPasswordHealth* window) { return window->findChild<QLabel*>("Status")->text(); }
    static void WaitForReport(TPasswordHealth* window) {
        // Waits at most about 2000 times 5 ms, or ten seconds, so that a report that never ends
        // fails the test instead of hanging it.
        for (int k = 0; k < 2000 && window->Running(); ++k) QTest::qWait(5);
        ASSERT_FALSE(window->Running()) << "the report did not end";
        // Lets events queued by the end of the report run before the caller reads rows and status.
        QCoreApplication::processEvents();
    }
    // Opens the window from the menu item, runs body while it is up, then closes it.
    void InHealthWindow(const char* item, const std::function<void(TPasswordHealth*)>& body) {
        bool ran = false;
        WhenModalShown([&](QWidget* modal) {
            auto* window = qobject_cast<TPasswordHealth*>(modal);
            if (window) {
                ran = true;
                WaitForReport(window);
                body(window);
            }
            // Closed whatever kind of window came up, so that trigger() below can return. A window
            // of another type leaves ran false and fails the test.
            modal->close();
        });
        Item(item)->trigger();
        EXPECT_TRUE(ran);
    }
    // Writes 41 hashes, that of Leaked's password among them, one to a line as 40 hex digits
    // followed by ":77". The report shows that number as the times found.
    std::string BreachFile(bool sorted) {
        std::vector<Sha1Digest> digests = {Sha1Of("hG5&nB3kM9")};
        for (int k = 0; k < 40; ++k) digests.push_back(Sha1Of("other " + std::to_string(k)));
        std::sort(digests.begin(), digests.end());
        // Two entries trade places, so the content stays the same and only the order is broken.
        if (!sorted) std::swap(digests[3], digests[30]);
        std::string text;
        for (const Sha1Digest& digest : digests) {
            // Each byte gives two digits, the high half first: 0x3C becomes "3" from 0x3C >> 4 and
            // "C" from 0x3C & 15, which is 12.
            for (const std::uint8_t byte : digest)
                text += "0123456789ABCDEF"[byte >> 4], text += "0123456789ABCDEF"[byte & 15];
            text += ":77\r\n";
        }
        folder.Write("pwned.txt", text);
        return folder.File("pwned.txt").toStdString();
    }
};

TEST_F(PasswordHealthWindowTest, RowsWorstFirstWithTheirReasonsAlsoAgainstABreachList) {
    Start(Sites());
    const QStringList plain = {"Guess: Weak: easy to guess (about 10^5 guesses)", "Twin A: Used on 2 sites (group 1)",
                               "Twin B: Used on 2 sites (group 1)"};
    for (const char* item : {"PasswordHealth2", "PasswordHealth1"}) {
        SCOPED_TRACE(item);
        InHealthWindow(item, [&](TPasswordHealth* window) {
            EXPECT_EQ(Rows(window), plain);
            // The 5 counts all the sites looked at, not those with findings: Clean and Leaked have
            // no row.
            EXPECT_EQ(Status(window), "3 findings on 5 sites, worst first. Double-click a row to edit the site.");
            EXPECT_FALSE(window->findChild<QProgressBar*>("Progress")->isVisible());

            window->SetBreachFile(QString::fromStdString(BreachFile(true)));
            // Choosing a file is followed by a new report; the rows checked next are those of that
            // run.
            window->CheckAgain();
            WaitForReport(window);
            EXPECT_EQ(Rows(window), QStringList{"Leaked: Found 77 times in the breach list"} + plain);
            EXPECT_EQ(Status(window), "4 findings on 5 sites (with the breach list), worst first. Double-click a "
                                      "row to edit the site.");

            // Writes the same path again, now unsorted, so the list must be read anew and not
            // taken from the run before.
            window->SetBreachFile(QString::fromStdString(BreachFile(false)));
            window->CheckAgain();
            WaitForReport(window);
            EXPECT_TRUE(Status(window).contains("is not sorted by hash")) << Status(window).toStdString();
            // No CheckAgain follows here: the button alone has to bring the plain rows back.
            window->findChild<QPushButton*>("ClearBreachFile")->click();
            WaitForReport(window);
            EXPECT_EQ(Rows(window), plain);
        });
    }
}

TEST_F(PasswordHealthWindowTest, ADoubleClickEditsTheSiteAndTheReportFollowsTheChange) {
    Start(Sites());
    InHealthWindow("PasswordHealth2", [&](TPasswordHealth* window) {
        QTableView* table = window->findChild<QTableView*>("Findings");
        const QModelIndex guess = table->model()->index(0, 0);
        // Every showing of the Edit dialog: the first saves a strong password, any other is one too many.
        int edits = 0;
        QWidget* edit = Main()->EditDialog();
        // The Edit dialog opens while InHealthWindow's handler is still running, so a timer
        // watches for it. It goes on firing inside the dialog's own event loop.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!edit->isVisible()) return;
            // A second showing is turned away at once. The test then fails on the count instead of
            // waiting for a dialog nobody closes.
            if (++edits > 1) return static_cast<QDialog*>(edit)->reject();
            EXPECT_EQ(edit->findChild<QLineEdit*>("Edit1")->text(), "Guess");
            EXPECT_EQ(edit->findChild<QLineEdit*>("Edit4")->text(), "Summer2019!");
            edit->findChild<QLineEdit*>("Edit4")->setText("kX9#mP2vL7qRz8");
            edit->findChild<QPushButton*>("SpeedButton1")->click();  // Save
        });
        poll.start(5);
        const QPoint at = table->visualRect(guess).center();
        // The click and the double click that follows must together open the dialog once.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
        // About ten more polls, enough for an unwanted second showing to be counted.
        QTest::qWait(50);
        poll.stop();
        EXPECT_EQ(edits, 1);
        WaitForReport(window);
        // The body never calls CheckAgain, so the report must have been renewed by the edit
        // itself.
        EXPECT_EQ(Rows(window), (QStringList{"Twin A: Used on 2 sites (group 1)", "Twin B: Used on 2 sites (group 1)"}));
    });
    // Index 1 is Guess's place in the file; the new password has to be in the store, not just on
    // the screen.
    EXPECT_EQ(DecodePassword(Store().CodedPasswords()[1]), "kX9#mP2vL7qRz8");
}

TEST_F(PasswordHealthWindowTest, ACancelledReportKeepsTheLastRowsAndCloseStopsOne) {
    std::vector<TestSite> sites = Sites();
    // Brings the total to 20000 sites, so that a report is still running when Cancel is clicked.
    // The number at the end keeps the passwords distinct, so no sharing is found, and the missing
    // change date makes each of these sites count as old.
    for (int k = 5; k < 20000; ++k)
        sites.push_back({std::to_string(k), "Site " + std::to_string(k), "https://s.example", "u", "", "0",
                         "Zp4!mK8sW2x" + std::to_string(k)});
    Start(sites);
    InHealthWindow("PasswordHealth2", [&](TPasswordHealth* window) {
        const QStringList before = Rows(window);
        // 20000 - 5 = 19995 generated sites with one finding each, plus the three plain findings,
        // give 19998 rows.
        ASSERT_EQ(before.size(), 20000 - 5 + 3) << "every generated site is old";
        window->CheckAgain();
        ASSERT_TRUE(window->Running());
        EXPECT_TRUE(window->findChild<QPushButton*>("Cancel")->isVisibleTo(window));
        window->findChild<QPushButton*>("Cancel")->click();
        // Checked straight after the click, with no waiting: Cancel has to have stopped the report
        // by the time it returns.
        EXPECT_FALSE(window->Running());
        EXPECT_EQ(Rows(window), before);
        EXPECT_TRUE(Status(window).startsWith("Cancelled")) << Status(window).toStdString();
        // Time for a late notice from the stopped run to arrive. It must not replace the
        // "Cancelled" status.
        QTest::qWait(50);
        EXPECT_TRUE(Status(window).startsWith("Cancelled")) << "the stopped report's end is stale";
        // Left running on purpose: InHealthWindow closes the window next, and that has to stop the
        // report.
        window->CheckAgain();
    });
}

}  // namespace

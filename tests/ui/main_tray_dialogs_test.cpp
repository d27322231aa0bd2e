// The tray icon and its menu while a dialog, an information window or the
// compact panel is open: the tray's own window still takes clicks, every item
// works, and an item that reaches a window again does not open it twice.
#include <QMouseEvent>
#include <QTest>

#include "main_windows_test_support.h"
#include "platform/help_router.h"
#include "platform/window_platform.h"
#include "ui/ovix_uni_sett.h"
#include "ui/ovix_unit_add.h"
#include "ui/ovix_unit_edit.h"
#include "ui/ovix_unit_search.h"
#include "ui/unit_about.h"
#include "ui/unit_internet.h"

namespace {

const std::vector<TestSite> kSites = {
    {"0", "Technews", "http://technews.example", "tom", "tom@mail.example", "-1", "s3cret"},
    {"1", "Mailbox", "http://mail.example", "anna", "anna@mail.example", "0", "pw"},
};

using TrayWithWindowsTest = MainWindowsTest;

// Runs action once window is up; fails the test when it does not come up.
void WhenShown(QWidget* window, std::function<void()> action) {
    // The timer and the counter live on the heap because this function returns at once, while the
    // waiting goes on. The tick that ends the wait frees both.
    auto* timer = new QTimer;
    auto* waited = new int(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        // Being visible is not enough: a window that lies under another modal one does not count
        // as up.
        const bool up = window->isVisible() && QApplication::activeModalWidget() == window;
        // Ticks come every 5 ms, so the wait is given up after 1000 of them, about 5 seconds.
        if (!up && ++*waited < 1000) return;
        // Stopped before the action runs, since the action may open dialogs with event loops of
        // their own, in which another tick would use the freed counter and run the action again.
        timer->stop();
        // Not a plain delete: this lambda belongs to the timer's connection and still reads action
        // below. Qt holds the deletion back until control is back in the loop that called this
        // tick, past any loop the action opens.
        timer->deleteLater();
        delete waited;
        if (up) action();
        else ADD_FAILURE() << "window did not come up";
    });
    timer->start(5);
}

// Stands in for the tray icon's own window, which belongs to no other window.
class ClickCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST_F(TrayWithWindowsTest, OtherWindowsTakeClicksWhileAnyWindowOfTheProgramIsOpen) {
    Start(kSites);
    struct Case {
        const char* name;
        const char* button;
        QWidget* window;
    };
    const Case cases[] = {
        {"compact panel", "ToolButton1", Panel()}, {"About", "ToolButton9", Main()->AboutWindow()},
        {"Links", "ToolButton10", Main()->LinksWindow()},         {"Settings", "ToolButton2", Main()->SettingsDialog()},
        {"Add", "ToolButton3", Main()->AddDialog()},            {"Search", "ToolButton13", Main()->SearchDialog()},
        {"Edit", "SpeedButton9", Main()->EditDialog()},
    };
    // A widget without a parent. A dialog that is modal for the whole application would hold back
    // its clicks; one that is modal for its own parent windows does not.
    ClickCounter trayStandIn;
    trayStandIn.resize(40, 40);
    // Shown before the cases run, because windowHandle() is null until the widget has a native
    // window.
    trayStandIn.show();
    Settle();
    for (const Case& c : cases) {
        // Stays at -1 when the window never came up, which tells that failure from a click that
        // was held back, which gives 0.
        int presses = -1;
        trayStandIn.presses = 0;
        // Armed before the button is clicked, as click() returns only once the window it opened is
        // closed again.
        WhenShown(c.window, [&] {
            // Through the window system, which holds back input from blocked windows.
            QTest::mouseClick(trayStandIn.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
            // Read while the window is still open; closing it then lets the click() that opened it
            // return.
            presses = trayStandIn.presses;
            c.window->close();
        });
        (MainButton(c.button) ? MainButton(c.button) : Main()->findChild<QToolButton*>(c.button))->click();
        EXPECT_EQ(presses, 1) << c.name;
        EXPECT_FALSE(c.window->isVisible()) << c.name;
    }
}

TEST_F(TrayWithWindowsTest, EveryTrayItemWorksWithThePanelAboutOrSettingsOpen) {
    Start(kSites, kAskingSettings);
    SetHelpViewerProbe([](const QString&) { return true; });
    ShellOpenRecorder shell;
    struct Case {
        const char* name;
        const char* button;
        QWidget* window;
    };
    const Case cases[] = {
        {"compact panel", "ToolButton1", Panel()},
        {"About", "ToolButton9", Main()->AboutWindow()},
        {"Settings", "ToolButton2", Main()->SettingsDialog()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        WhenShown(c.window, [&] {
            ran = true;
            // About comes up over the open window; an About that is up already
            // is not shown a second time.
            ShowCounter aboutShowings(Main()->AboutWindow());
            // Not armed when About is the window under test: it is up already, so the next tick
            // would close it in the middle of these checks. In the other cases this closing lets
            // the trigger below return.
            if (c.window != Main()->AboutWindow()) WhenShown(Main()->AboutWindow(), [this] { Main()->AboutWindow()->close(); });
            Item("About1")->trigger();
            EXPECT_EQ(aboutShowings.shown, c.window == Main()->AboutWindow() ? 0 : 1);
            EXPECT_TRUE(c.window->isVisible());

            // The recorder runs through all three cases, so the count is taken relative to what is
            // there: 0 becomes 1, then 1 becomes 2, then 2 becomes 3.
            const qsizetype opened = shell.Targets().size();
            Item("Help1")->trigger();
            ASSERT_EQ(shell.Targets().size(), opened + 1);
            EXPECT_EQ(shell.Targets().back(), HelpFilePath());

            // "Show Small" reached again changes nothing.
            const bool mainShown = Main()->isVisible();
            if (c.window == Panel()) Main()->ToolButton1Click();
            EXPECT_TRUE(c.window->isVisible());
            EXPECT_EQ(Main()->isVisible(), mainShown);

            {
                MessageBoxAnswerer answerer(QMessageBox::No);
                Item("Exit1")->trigger();
                ASSERT_EQ(answerer.Count(), 1);
                EXPECT_EQ(answerer.Last().text, "Are you sure that you want to exit the program?");
                EXPECT_TRUE(c.window->isVisible());
            }

            // A click on the icon ("Show Full" does the same) shows the main
            // window; only the panel goes with it.
            Main()->TrayIcon()->Activate(QSystemTrayIcon::Trigger);
            EXPECT_TRUE(Main()->isVisible());
            EXPECT_EQ(c.window->isVisible(), c.window != Panel());
            // The panel is gone by now; About and Settings have to be closed here, or the click()
            // that opened them would not return.
            if (c.window->isVisible()) c.window->close();
        });
        MainButton(c.button)->click();
        EXPECT_TRUE(ran);
        EXPECT_TRUE(Main()->isVisible());
        EXPECT_FALSE(c.window->isVisible());
    }
    // The probe is not tied to this test's lifetime, so it is emptied for the tests that follow.
    SetHelpViewerProbe({});
}

TEST_F(TrayWithWindowsTest, TrayAboutOverSettingsAndExitAnsweredYesEndTheRunCleanly) {
    Start(kSites, kAskingSettings);
    MessageBoxAnswerer answerer(QMessageBox::Yes);
    bool aboutCameUp = false;
    // About is closed again, but nothing here closes Settings: the exit has to end that dialog's
    // loop as well, or the run would not come back.
    WhenShown(Main()->SettingsDialog(), [&] {
        WhenShown(Main()->AboutWindow(), [&] {
            aboutCameUp = true;
            Main()->AboutWindow()->close();
        });
        Item("About1")->trigger();
        EXPECT_TRUE(Main()->SettingsDialog()->isVisible());
        Item("Exit1")->trigger();
    });
    EXPECT_EQ(RunProgramLoop([this] { MainButton("ToolButton2")->click(); }), 0);
    EXPECT_TRUE(aboutCameUp);
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.Last().caption, "Confirmation");
}

// Here Exit is chosen while About is still open over the panel, so the exit has to unwind two
// nested windows, not one.
TEST_F(TrayWithWindowsTest, ExitAnsweredYesWithAboutOverThePanelEndsTheRun) {
    Start(kSites, kAskingSettings);
    MessageBoxAnswerer answerer(QMessageBox::Yes);
    WhenShown(Panel(), [this] {
        WhenShown(Main()->AboutWindow(), [this] { Main()->findChild<QAction*>("Exit1")->trigger(); });
        Main()->findChild<QAction*>("About1")->trigger();
    });
    EXPECT_EQ(RunProgramLoop([this] { MainButton("ToolButton1")->click(); }), 0);
    EXPECT_EQ(answerer.Count(), 1);
}

TEST_F(TrayWithWindowsTest, OnWaylandATrayClickBringsAShownWindowBackWithItsList) {
    Start(kSites);
    // The list is narrowed to the one hit, number 1. A refill would bring back both sites, which
    // the check after the click would notice.
    Store().SearchSites("Mail", true, false, false, false);
    MainButton("SpeedButton1")->click();
    ASSERT_EQ(Column(0), QStringList({"1"}));
    // Counts from here on, so the showing at the start is left out and the expected 1 is the tray
    // click's own.
    ShowCounter showings(Main());
    SetRunsOnWaylandForTests([this] { return true; });
    Main()->TrayIcon()->Activate(QSystemTrayIcon::Trigger);
    // Emptied right away, so that the last click below runs without the forced answer.
    SetRunsOnWaylandForTests({});
    EXPECT_EQ(showings.shown, 1) << "shown anew, so the compositor maps it again";
    EXPECT_TRUE(Main()->isVisible());
    EXPECT_EQ(Column(0), QStringList({"1"})) << "not refilled";
    // Elsewhere a click on the icon while the window is shown does nothing.
    Main()->TrayIcon()->Activate(QSystemTrayIcon::Trigger);
    EXPECT_EQ(showings.shown, 1);
}

TEST(TrayIconMenu, OnWaylandTheNotificationAreaShowsTheMenuItself) {
    QMenu menu;
    menu.addAction("item");
    for (const bool wayland : {false, true}) {
        // In place before the icon is made and given its menu, so that these steps and Activate
        // all get the same answer.
        SetRunsOnWaylandForTests([wayland] { return wayland; });
        TTrayIcon icon(QIcon(":/icons/corvalen.svg"));
        icon.SetPopupMenu(&menu);
        icon.Activate(QSystemTrayIcon::Context);
        EXPECT_EQ(menu.isVisible(), !wayland) << "popped up by the program on " << (wayland ? "Wayland" : "X11");
        // The first round leaves the menu open; still visible, it would fail the Wayland round,
        // which expects it hidden.
        menu.hide();
    }
    SetRunsOnWaylandForTests({});
}

// A static list behind a function, because Qt takes the message handler as a plain function
// pointer: the lambda can capture nothing and needs a place it can reach by name.
QStringList& CapturedMessages() {
    static QStringList messages;
    return messages;
}

TEST_F(TrayWithWindowsTest, TheTrayIconLeavesNoWarningsInTheLog) {
    CapturedMessages().clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { CapturedMessages() << text; });
    // The handler is in place from before the start until after the stop, so messages from both
    // making and removing the icon are caught.
    Start(kSites);
    Stop();
    qInstallMessageHandler(previous);
    // Only this one text counts; other messages that were captured do not fail the test.
    EXPECT_FALSE(CapturedMessages().join('\n').contains("systemTrayWindowChanged")) << CapturedMessages().join('\n').toStdString();
}

}  // namespace

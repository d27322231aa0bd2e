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
    auto* timer = new QTimer;
    auto* waited = new int(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        const bool up = window->isVisible() && QApplication::activeModalWidget() == window;
        if (!up && ++*waited < 1000) return;
        timer->stop();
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

// Counts the showings of one window.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget* window) : window_(window) { window->installEventFilter(this); }
    ~ShowCounter() override { window_->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shown;
        return false;
    }

private:
    QWidget* window_;
};

TEST_F(TrayWithWindowsTest, OtherWindowsTakeClicksWhileAnyWindowOfTheProgramIsOpen) {
    Start(kSites);
    struct Case {
        const char* name;
        const char* button;
        QWidget* window;
    };
    const Case cases[] = {
        {"compact panel", "ToolButton1", ovixSmall}, {"About", "ToolButton9", ovixAbout},
        {"Links", "ToolButton10", ovixNet},         {"Settings", "ToolButton2", ovixSett},
        {"Add", "ToolButton3", ovixAdd},            {"Search", "ToolButton13", ovixSearch},
        {"Edit", "SpeedButton9", ovixEdit},
    };
    ClickCounter trayStandIn;
    trayStandIn.resize(40, 40);
    trayStandIn.show();
    Settle();
    for (const Case& c : cases) {
        int presses = -1;
        trayStandIn.presses = 0;
        WhenShown(c.window, [&] {
            // Through the window system, which holds back input from blocked windows.
            QTest::mouseClick(trayStandIn.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
            presses = trayStandIn.presses;
            c.window->close();
        });
        (MainButton(c.button) ? MainButton(c.button) : ovixMain->findChild<QToolButton*>(c.button))->click();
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
        {"compact panel", "ToolButton1", ovixSmall},
        {"About", "ToolButton9", ovixAbout},
        {"Settings", "ToolButton2", ovixSett},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        WhenShown(c.window, [&] {
            ran = true;
            // About comes up over the open window; an About that is up already
            // is not shown a second time.
            ShowCounter aboutShowings(ovixAbout);
            if (c.window != ovixAbout) WhenShown(ovixAbout, [] { ovixAbout->close(); });
            Item("About1")->trigger();
            EXPECT_EQ(aboutShowings.shown, c.window == ovixAbout ? 0 : 1);
            EXPECT_TRUE(c.window->isVisible());

            const qsizetype opened = shell.Targets().size();
            Item("Help1")->trigger();
            ASSERT_EQ(shell.Targets().size(), opened + 1);
            EXPECT_EQ(shell.Targets().back(), HelpFilePath());

            // "Show Small" reached again changes nothing.
            const bool mainShown = ovixMain->isVisible();
            if (c.window == ovixSmall) ovixMain->ToolButton1Click();
            EXPECT_TRUE(c.window->isVisible());
            EXPECT_EQ(ovixMain->isVisible(), mainShown);

            {
                MessageBoxAnswerer answerer(QMessageBox::No);
                Item("Exit1")->trigger();
                ASSERT_EQ(answerer.Count(), 1);
                EXPECT_EQ(answerer.Last().text, "Are you sure that you want to exit the program?");
                EXPECT_TRUE(c.window->isVisible());
            }

            // A click on the icon ("Show Full" does the same) shows the main
            // window; only the panel goes with it.
            ovixMain->TrayIcon()->Activate(QSystemTrayIcon::Trigger);
            EXPECT_TRUE(ovixMain->isVisible());
            EXPECT_EQ(c.window->isVisible(), c.window != ovixSmall);
            if (c.window->isVisible()) c.window->close();
        });
        MainButton(c.button)->click();
        EXPECT_TRUE(ran);
        EXPECT_TRUE(ovixMain->isVisible());
        EXPECT_FALSE(c.window->isVisible());
    }
    SetHelpViewerProbe({});
}

TEST_F(TrayWithWindowsTest, TrayAboutOverSettingsAndExitAnsweredYesEndTheRunCleanly) {
    Start(kSites, kAskingSettings);
    MessageBoxAnswerer answerer(QMessageBox::Yes);
    bool aboutCameUp = false;
    WhenShown(ovixSett, [&] {
        WhenShown(ovixAbout, [&] {
            aboutCameUp = true;
            ovixAbout->close();
        });
        Item("About1")->trigger();
        EXPECT_TRUE(ovixSett->isVisible());
        Item("Exit1")->trigger();
    });
    EXPECT_EQ(RunProgramLoop([] { MainButton("ToolButton2")->click(); }), 0);
    EXPECT_TRUE(aboutCameUp);
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.Last().caption, "Confirmation");
}

TEST_F(TrayWithWindowsTest, ExitAnsweredYesWithAboutOverThePanelEndsTheRun) {
    Start(kSites, kAskingSettings);
    MessageBoxAnswerer answerer(QMessageBox::Yes);
    WhenShown(ovixSmall, [] {
        WhenShown(ovixAbout, [] { ovixMain->findChild<QAction*>("Exit1")->trigger(); });
        ovixMain->findChild<QAction*>("About1")->trigger();
    });
    EXPECT_EQ(RunProgramLoop([] { MainButton("ToolButton1")->click(); }), 0);
    EXPECT_EQ(answerer.Count(), 1);
}

TEST_F(TrayWithWindowsTest, OnWaylandATrayClickBringsAShownWindowBackWithItsList) {
    Start(kSites);
    ovixMain->Store().SearchSites("Mail", true, false, false, false);
    MainButton("SpeedButton1")->click();
    ASSERT_EQ(Column(0), QStringList({"1"}));
    ShowCounter showings(ovixMain);
    SetRunsOnWaylandForTests([] { return true; });
    ovixMain->TrayIcon()->Activate(QSystemTrayIcon::Trigger);
    SetRunsOnWaylandForTests({});
    EXPECT_EQ(showings.shown, 1) << "shown anew, so the compositor maps it again";
    EXPECT_TRUE(ovixMain->isVisible());
    EXPECT_EQ(Column(0), QStringList({"1"})) << "not refilled";
    // Elsewhere a click on the icon while the window is shown does nothing.
    ovixMain->TrayIcon()->Activate(QSystemTrayIcon::Trigger);
    EXPECT_EQ(showings.shown, 1);
}

TEST(TrayIconMenu, OnWaylandTheNotificationAreaShowsTheMenuItself) {
    QMenu menu;
    menu.addAction("item");
    for (const bool wayland : {false, true}) {
        SetRunsOnWaylandForTests([wayland] { return wayland; });
        TTrayIcon icon(QIcon(":/icons/corvalen.svg"));
        icon.SetPopupMenu(&menu);
        icon.Activate(QSystemTrayIcon::Context);
        EXPECT_EQ(menu.isVisible(), !wayland) << "popped up by the program on " << (wayland ? "Wayland" : "X11");
        menu.hide();
    }
    SetRunsOnWaylandForTests({});
}

QStringList& CapturedMessages() {
    static QStringList messages;
    return messages;
}

TEST_F(TrayWithWindowsTest, TheTrayIconLeavesNoWarningsInTheLog) {
    CapturedMessages().clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { CapturedMessages() << text; });
    Start(kSites);
    DestroyProgramWindows();
    qInstallMessageHandler(previous);
    EXPECT_FALSE(CapturedMessages().join('\n').contains("systemTrayWindowChanged")) << CapturedMessages().join('\n').toStdString();
}

}  // namespace

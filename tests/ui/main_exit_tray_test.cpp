// The main window's life: the tray items, the swap to the compact panel and
// back, minimising to the tray, and the ways the program ends.
#include <QPushButton>

#include "main_windows_test_support.h"
#include "platform/tray_icon.h"
#include "ui/ovix_unit_splash.h"
#include "ui/window_style.h"

namespace {

// Runs the main window against two stored sites and a settings text, and checks which window is
// shown, what the tray offers and how the program ends. A test calls Start, acts through buttons,
// tray activations or menu actions, and compares visibility and list contents afterwards. The
// compact panel, the splash and the dialogs are modal, so what should happen inside them is handed
// to WhenModalShown before the click that opens them. Tests of the ending make their click inside
// RunProgramLoop and expect 0 back. Tests that go through several settings call Stop after each
// round, so that the next Start begins anew.
const std::vector<TestSite> kSites = {
    {"0", "Technews", "http://technews.example", "tom", "tom@mail.example", "-1", "s3cret"},
    {"1", "Mailbox", "http://mail.example", "anna", "anna@mail.example", "0", "pw"},
};

using MainLifeTest = MainWindowsTest;

// The two items exclude each other: fullWindow true means the panel is up and the tray offers the
// way back, false means the main window is up and the tray offers the panel. The default action
// must be the visible one, because a double click on the icon performs it.
void ExpectTrayOffers(const TovixMain* main, bool fullWindow) {
    QAction* showFull = main->findChild<QAction*>("ShowFull1");
    QAction* showSmall = main->findChild<QAction*>("ShowSmall1");
    EXPECT_EQ(showFull->isVisible(), fullWindow);
    EXPECT_EQ(showSmall->isVisible(), !fullWindow);
    EXPECT_EQ(main->PopupTray()->defaultAction(), fullWindow ? showFull : showSmall);
}

TEST_F(MainLifeTest, TrayItemsSwitchWithTheWindowShownAndTheListIsRefilledOnReturn) {
    Start(kSites);
    ExpectTrayOffers(Main(), false);
    // The search narrows the list to one row first. Two rows after the panel closes can then come
    // only from a refill, not from a list left untouched.
    Store().SearchSites("Mail", true, false, false, false);
    MainButton("SpeedButton1")->click();
    ASSERT_EQ(Column(0), QStringList({"1"}));
    InPanel([this] {
        EXPECT_FALSE(Main()->isVisible());
        ExpectTrayOffers(Main(), true);
    });
    EXPECT_TRUE(Main()->isVisible());
    ExpectTrayOffers(Main(), false);
    EXPECT_EQ(Column(0), QStringList({"0", "1"}));
}

TEST_F(MainLifeTest, TrayClickBringsTheWindowBackAndClosesThePanel) {
    Start(kSites);
    // At the start the window is already visible and the panel hidden, so the checks after the
    // click would also pass if the panel had never come up. This flag rules that out.
    bool ran = false;
    WhenModalShown([&](QWidget*) {
        ran = true;
        Main()->TrayIcon()->Activate(QSystemTrayIcon::Trigger);
    });
    MainButton("ToolButton1")->click();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(Main()->isVisible());
    EXPECT_FALSE(Panel()->isVisible());
    ExpectTrayOffers(Main(), false);
    // A click while the window is shown changes nothing.
    Main()->TrayIcon()->Activate(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(Main()->isVisible());
    // The right button pops the tray menu up.
    Main()->TrayIcon()->Activate(QSystemTrayIcon::Context);
    EXPECT_TRUE(Main()->PopupTray()->isVisible());
    // An open popup menu keeps mouse and keyboard to itself, so it is closed before the test ends.
    Main()->PopupTray()->hide();
}

TEST_F(MainLifeTest, TrayDoubleClickPerformsTheDefaultItem) {
    Start(kSites);
    bool panelCameUp = false;
    WhenModalShown([&](QWidget* modal) {
        panelCameUp = modal == Panel();
        // Leaves the panel by the opposite item, so that the main window is back for the last
        // check.
        Main()->findChild<QAction*>("ShowFull1")->trigger();
    });
    Main()->TrayIcon()->Activate(QSystemTrayIcon::DoubleClick);  // default: "Show Small"
    EXPECT_TRUE(panelCameUp);
    EXPECT_TRUE(Main()->isVisible());
}

// hidden is the expected outcome and holds only when both conditions do: tray=1 in the settings
// and a notification area on the desktop. The second and third cases each take one of the two
// away.
struct MinimiseCase {
    bool trayAvailable;
    const char* settings;
    bool hidden;
};

TEST_F(MainLifeTest, MinimiseHidesTheWindowOnlyWithTheSettingOnAndANotificationArea) {
    const MinimiseCase cases[] = {
        {true, "[visual]\r\nsplash=0\r\n[main]\r\nexit=0\r\ntray=1\r\n", true},
        {false, "[visual]\r\nsplash=0\r\n[main]\r\nexit=0\r\ntray=1\r\n", false},
        {true, "[visual]\r\nsplash=0\r\n[main]\r\nexit=0\r\ntray=0\r\n", false},
    };
    for (const MinimiseCase& test : cases) {
        // Set before Start, so that start-up already gets this answer. The lambda refers to the
        // array element, which is why the probe is cleared after the loop, while the array still
        // exists.
        TTrayIcon::SetTrayAvailableForTests([&] { return test.trayAvailable; });
        Start(kSites, test.settings);
        Main()->setWindowState(Qt::WindowMinimized);
        Settle(50);
        // isHidden() is the right question here: to Qt a minimised window still counts as visible,
        // so isVisible() alone describes the second and third cases badly.
        EXPECT_EQ(Main()->isHidden(), test.hidden) << test.settings << " tray " << test.trayAvailable;
        if (test.hidden) {
            Main()->TrayIcon()->Activate(QSystemTrayIcon::Trigger);
            EXPECT_TRUE(Main()->isVisible());
            // Showing the window is not enough. If the minimised state stayed set, it would come
            // back as an icon only.
            EXPECT_FALSE(Main()->isMinimized());
        }
        Stop();
    }
    TTrayIcon::SetTrayAvailableForTests({});
}

TEST_F(MainLifeTest, ExitQuestionNoKeepsTheProgram) {
    Start(kSites, kAskingSettings);
    MessageBoxAnswerer answerer(QMessageBox::No);
    MainButton("Exit")->click();
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.Last().caption, "Confirmation");
    EXPECT_EQ(answerer.Last().text, "Are you sure that you want to exit the program?");
    EXPECT_EQ(answerer.Last().icon, QMessageBox::Question);
    EXPECT_EQ(answerer.Last().buttons, QMessageBox::Yes | QMessageBox::No);
    Main()->close();  // the close box asks too
    // The count runs on from the button's question: 1 for Exit and 1 for the close box make 2.
    EXPECT_EQ(answerer.Count(), 2);
    EXPECT_TRUE(Main()->isVisible());
}

// answer is what any box would get, and questions is how many are expected. The quiet case answers
// No on purpose: a question asked by mistake would raise the count to 1 and also keep the program
// running.
struct EndCase {
    const char* what;
    const char* settings;
    QMessageBox::StandardButton answer;
    int questions;
};

TEST_F(MainLifeTest, AllowedCloseEndsTheProgram) {
    const EndCase cases[] = {
        {"Exit button, question answered Yes", kAskingSettings, QMessageBox::Yes, 1},
        {"Exit button, no question", kQuietSettings, QMessageBox::No, 0},
    };
    for (const EndCase& test : cases) {
        Start(kSites, test.settings);
        MessageBoxAnswerer answerer(test.answer);
        // The click is made from within the loop, because asking Qt to quit has no effect while no
        // event loop is running.
        EXPECT_EQ(RunProgramLoop([this] { MainButton("Exit")->click(); }), 0) << test.what;
        EXPECT_EQ(answerer.Count(), test.questions) << test.what;
        EXPECT_FALSE(Main()->isVisible()) << test.what;
        Stop();
    }
}

TEST_F(MainLifeTest, TrayExitWhileThePanelIsUpAsksAndEndsTheProgram) {
    Start(kSites, kAskingSettings);
    MessageBoxAnswerer answerer(QMessageBox::Yes);
    WhenModalShown([this](QWidget*) { Main()->findChild<QAction*>("Exit1")->trigger(); });
    // The panel's own loop runs nested in the program loop here, so Exit1 has to end both. The
    // checks below want one question in total and both windows gone.
    EXPECT_EQ(RunProgramLoop([this] { MainButton("ToolButton1")->click(); }), 0);
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.Last().caption, "Confirmation");
    EXPECT_FALSE(Main()->isVisible());
    EXPECT_FALSE(Panel()->isVisible());
}

TEST_F(MainLifeTest, DoorButtonEndsTheProgramWithoutTheQuestion) {
    Start(kSites, kAskingSettings);
    // The settings ask for confirmation and the answer would be No, so the program can end here
    // only if the door button passes the question by.
    MessageBoxAnswerer answerer(QMessageBox::No);
    WhenModalShown([this](QWidget*) { PanelButton("SpeedButton2")->click(); });
    EXPECT_EQ(RunProgramLoop([this] { MainButton("ToolButton1")->click(); }), 0);
    EXPECT_EQ(answerer.Count(), 0);
    EXPECT_FALSE(Main()->isVisible());
    EXPECT_FALSE(Panel()->isVisible());
}

// Counts the splash windows that come up.
class SplashCounter : public QObject {
public:
    // A filter on the application object sees events of all objects in its thread before they are
    // delivered. A splash created deep inside Start is counted without a pointer to it, provided
    // the counter exists before Start.
    SplashCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~SplashCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<TovixSplash*>(watched)) ++shown;
        // False lets the event travel on; true would swallow it and disturb the window being
        // counted.
        return false;
    }
};

TEST_F(MainLifeTest, SplashShowsOncePerRunBeforeTheMainWindowOnlyWhenSwitchedOn) {
    for (const auto& [settings, expected] : {std::pair{"[visual]\r\nsplash=1\r\n[main]\r\nexit=0\r\n", 1},
                                             std::pair{"[visual]\r\nsplash=0\r\n[main]\r\nexit=0\r\n", 0}}) {
        SplashCounter splashes;
        // Starts as true so that the check at the end also fails when the handler never ran.
        bool mainVisibleDuringSplash = true;
        if (expected) {
            WhenModalShown([&](QWidget* modal) {
                mainVisibleDuringSplash = Main()->isVisible();
                // Calls the timer's slot directly, which spares the test the splash's waiting
                // time.
                if (auto* splash = qobject_cast<TovixSplash*>(modal)) splash->Timer1Timer();
            });
        }
        Start(kSites, settings);
        EXPECT_TRUE(Main()->isVisible());
        EXPECT_EQ(Column(0), QStringList({"0", "1"}));
        InPanel([this] {});  // coming back from the panel shows no splash
        // Hiding and showing the window once more must not bring a second splash, so the count is
        // compared only after this.
        Main()->hide();
        Main()->show();
        EXPECT_EQ(splashes.shown, expected) << settings;
        if (expected) {
            EXPECT_FALSE(mainVisibleDuringSplash);
        }
        Stop();
    }
}

TEST_F(MainLifeTest, ToolBarFlatnessFollowsTheSetting) {
    for (const auto& [settings, flat] : {std::pair{"[visual]\r\nsplash=0\r\nflat=0\r\n[main]\r\nexit=0\r\n", false},
                                         std::pair{"[visual]\r\nsplash=0\r\nflat=1\r\n[main]\r\nexit=0\r\n", true}}) {
        Start(kSites, settings);
        EXPECT_EQ(MainButton("ToolButton3")->autoRaise(), flat);
        // The Exit button is raised automatically with flat=0 and with flat=1 alike, so the
        // setting does not reach it.
        EXPECT_TRUE(MainButton("Exit")->autoRaise());
        // The change must reach the running window at once. With flat=0 at the start, ToolButton3
        // begins as false and ToolButton12 must now be true.
        Main()->SetFlat(!flat);
        EXPECT_EQ(MainButton("ToolButton12")->autoRaise(), !flat);
        Stop();
    }
}

}  // namespace

namespace {

TEST_F(MainLifeTest, SettingsAndFindWebApplyWhatTheirDialogsLeft) {
    Start(kSites);
    // Settings: whatever the dialog changed is applied after it closes, however it closes.
    WhenModalShown([this](QWidget* dialog) {
        Store().Settings().FlatButtons = false;
        Store().Settings().MinimizeToTray = false;
        dialog->close();
    });
    MainButton("ToolButton2")->click();
    EXPECT_FALSE(MainButton("ToolButton1")->autoRaise());
    EXPECT_FALSE(Main()->TrayIcon()->MinimizeToTray());

    // Find Web closed without searching: no hits yet, the list stays as it was.
    ClickHeader(1);
    // Sorted by name, Mailbox comes before Technews, the reverse of the file order. A list filled
    // anew in file order would therefore fail the check below.
    WhenModalShown([this](QWidget* dialog) { dialog->close(); });
    MainButton("ToolButton13")->click();
    EXPECT_EQ(Column(1), QStringList({"Mailbox", "Technews"}));
    // With hits of an earlier search, closing it shows them again.
    Store().SearchSites("anna", false, false, true, false);
    WhenModalShown([this](QWidget* dialog) { dialog->close(); });
    MainButton("ToolButton13")->click();
    EXPECT_EQ(Column(0), QStringList({"1"}));
}

TEST_F(MainLifeTest, PopupsOpenBelowButtonControlsAndElsewhereAtTheCursor) {
    Start(kSites);
    QMenu menu;
    menu.addAction("item");
    // The button lives on the stack although it has a parent. It is destroyed when the test body
    // ends, before the main window, and takes itself out of its parent's children, so it is not
    // deleted twice.
    QPushButton button("push", Main());
    button.setGeometry(100, 120, 60, 22);
    button.show();
    OpenPopup(&button, &menu);
    // 22 is the button's height, so the menu's top left corner meets the button's bottom left:
    // (100, 120) gives (100, 142) in the window's coordinates.
    EXPECT_EQ(menu.pos(), button.mapToGlobal(QPoint(0, 22)));
    menu.hide();
    QCursor::setPos(Main()->mapToGlobal(QPoint(300, 200)));
    Settle();
    OpenPopup(MainButton("SpeedButton8"), &menu);
    EXPECT_EQ(menu.pos(), QCursor::pos());
    menu.hide();
}

}  // namespace

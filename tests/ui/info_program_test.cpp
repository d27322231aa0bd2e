// The information windows and the help command as the running program reaches
// them: through the main window's commands, with all nine windows made the
// way the program makes them.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "info_test_support.h"
#include "main_windows_test_support.h"
#include "platform/help_router.h"
#include "ui/ovix_unit_main.h"
#include "ui/ovix_unit_splash.h"
#include "ui/unit_about.h"
#include "ui/unit_internet.h"

namespace {

// Gives each test a data folder and a whole program running on it. The settings are written before
// the program is made, so that it finds the splash switched off.
class ProgramWindows : public ::testing::Test {
protected:
    void SetUp() override {
        data_.Write(QStringLiteral("settings.cvl"), "[visual]\r\nsplash=0\r\n");
        program_ = std::make_unique<TestProgram>(data_.PathBytes());
    }
    void TearDown() override {
        // Lets pending events run while the windows they are meant for still exist.
        Settle();
        program_.reset();
    }
    TovixMain* Main() const { return &program_->main; }

    DataFolder data_;
    // Declared after data_, so it is destroyed first even without TearDown, and the folder
    // outlasts the program that uses it.
    std::unique_ptr<TestProgram> program_;
};

TEST_F(ProgramWindows, AboutAndLinksCommandsShowTheirWindowUntilEsc) {
    struct Command {
        const char* name;
        void (TovixMain::*run)();
        // The window the main window already holds for this command; the test compares it with the
        // one that really appears.
        QWidget* window;
    };
    const std::vector<Command> commands = {
        {"About", &TovixMain::ToolButton9Click, Main()->AboutWindow()},
        {"Internet Links", &TovixMain::ToolButton10Click, Main()->LinksWindow()},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        QWidget* shown = nullptr;
        WhenModalShown([&](QWidget* modal) {
            shown = modal;
            QTest::keyClick(modal->windowHandle(), Qt::Key_Escape);
        });
        bool returned = false;
        // The command does not return while its window is open, so it is queued and run from
        // inside WaitFor. Called directly, a window that ignored Esc would block the test with no
        // time limit.
        QTimer::singleShot(0, [&] {
            (Main()->*command.run)();
            returned = true;
        });
        EXPECT_TRUE(WaitFor([&] { return returned; }, 5000)) << "the window did not close on Esc";
        // Compares identity: the command has to show the existing window and not a second one of
        // the same kind.
        EXPECT_EQ(shown, command.window);
        EXPECT_FALSE(command.window->isVisible());
    }
}

TEST_F(ProgramWindows, SplashScreenShowsAFreshSplashThatClosesItselfAndIsReleased) {
    // A QPointer turns null when its object is deleted, which is how the test can see that the
    // splash was released.
    QPointer<QWidget> shown;
    WhenModalShown([&](QWidget* modal) { shown = modal; });
    Main()->SplashScreen();  // returns once the splash has closed by itself
    ASSERT_NE(qobject_cast<TovixSplash*>(shown.data()), nullptr);
    EXPECT_NE(shown.data(), static_cast<QWidget*>(Main()->Splash())) << "the start-up splash must not be shown";
    EXPECT_FALSE(shown->isVisible());
    // Outside a running event loop, deferred deletions wait for an explicit round.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull()) << "the shown splash was not released";
    EXPECT_FALSE(Main()->Splash()->isVisible());
}

TEST_F(ProgramWindows, EveryHelpCommandOpensTheHelpFileBesideTheProgramFromAnyCurrentFolder) {
    ElsewhereCurrentFolder elsewhere;
    // With a viewer present the compiled file is chosen without a check that it exists, so this
    // test's own folder needs no help files.
    ViewerProbe probe(true);
    const QString expected = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/Corvalen.chm"));
    // Three routes to the same help: the direct call, a click on the tool button and the tray
    // menu's action. The widget and the action are found by object name.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"the help router", [] { ShowHelpContents(); }},
        {"the tool bar's Help", [this] { Main()->findChild<QToolButton*>("ToolButton12")->click(); }},
        {"the tray's Help", [this] { Main()->findChild<QAction*>("Help1")->trigger(); }},
    };
    for (const auto& [way, open] : ways) {
        // Each route gets its own recorder, so the single expected target must come from that
        // route.
        ShellOpenRecorder shell;
        open();
        ASSERT_EQ(shell.Targets(), QStringList{expected}) << way;
        // A relative path would be resolved against the current folder, which this test has moved
        // elsewhere.
        EXPECT_TRUE(QFileInfo(shell.Targets().front()).isAbsolute()) << way;
    }
    EXPECT_EQ(HelpFilePath(), expected);
}

}  // namespace

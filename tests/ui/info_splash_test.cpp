/*
 * Checks how long the splash window lives, what it ignores, how it is placed and which version it
 * shows. Its timer starts when the window is created, and its tick closes the window only while
 * that is visible. The modal tests therefore wait for the window to end by itself, under a
 * deadline of three times the timer's interval.
 */
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "info_test_support.h"
#include "ui/ovix_unit_splash.h"
#include "ui/program_info.h"
#include "ui/unit_about.h"

namespace {

TEST(Splash, TimerRunsFromCreationAndClosesTheShownWindow) {
    TovixSplash splash;
    auto* timer = splash.findChild<QTimer*>(QStringLiteral("Timer1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive()) << "the close timer must run before the window is shown";
    EXPECT_EQ(timer->interval(), 2000);

    bool wasUp = false;
    // Records that this very window was up, since a result alone would not show that it had ever
    // appeared.
    WhenModalShown([&](QWidget* modal) { wasUp = modal == &splash && splash.isVisible(); });
    const std::optional<int> result = ExecWithDeadline(splash, 6000);
    EXPECT_TRUE(wasUp);
    ASSERT_TRUE(result.has_value()) << "the splash did not close by itself";
    EXPECT_FALSE(splash.isVisible());
}

TEST(Splash, TickWhileHiddenLeavesTheWindowAlone) {
    TovixSplash splash;
    // 42 is neither Accepted (1) nor Rejected (0), so a tick that finished the hidden dialog would
    // overwrite it and be noticed.
    splash.setResult(42);
    splash.Timer1Timer();
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(splash.result(), 42);
}

// Makes all the attempts on one splash during a single showing. They have to be done before the
// two-second timer fires, because a close by the timer in mid-run would be blamed on the attempt
// in hand.
TEST(Splash, KeysClicksAndCloseRequestsDoNotDismissIt) {
    struct Attempt {
        const char* name;
        std::function<void(TovixSplash&)> act;
    };
    const std::vector<Attempt> attempts = {
        {"Esc", [](TovixSplash& s) { QTest::keyClick(&s, Qt::Key_Escape); }},
        {"Enter", [](TovixSplash& s) { QTest::keyClick(&s, Qt::Key_Return); }},
        {"Space", [](TovixSplash& s) { QTest::keyClick(&s, Qt::Key_Space); }},
        {"left click", [](TovixSplash& s) { QTest::mouseClick(&s, Qt::LeftButton); }},
        {"right click", [](TovixSplash& s) { QTest::mouseClick(&s, Qt::RightButton); }},
        {"click on the picture",
         [](TovixSplash& s) { QTest::mouseClick(s.findChild<QLabel*>(QStringLiteral("Image1")), Qt::LeftButton); }},
        {"double click", [](TovixSplash& s) { QTest::mouseDClick(&s, Qt::LeftButton); }},
        {"close request", [](TovixSplash& s) { s.close(); }},
    };

    TovixSplash splash;
    std::vector<std::string> dismissedBy;
    // Without this flag an empty list of dismissals would also pass when no attempt was ever made.
    bool tried = false;
    WhenModalShown([&](QWidget*) {
        for (const Attempt& attempt : attempts) {
            attempt.act(splash);
            Settle(5);
            if (!splash.isVisible()) dismissedBy.push_back(attempt.name);
        }
        tried = true;
    });
    const std::optional<int> result = ExecWithDeadline(splash, 6000);
    EXPECT_TRUE(tried);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(dismissedBy.empty()) << "dismissed by " << dismissedBy.front();
    ASSERT_TRUE(result.has_value()) << "the splash did not close by itself after the attempts";
    // Esc or a close request that got through would end a QDialog with Rejected, so Accepted
    // points to the timer.
    EXPECT_EQ(*result, QDialog::Accepted) << "closed by something other than its timer";
}

TEST(Splash, ShowsFramelessCentredOnTheScreen) {
    TovixSplash splash;
    splash.show();
    Settle();
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.size(), QSize(400, 250));
    // The available area leaves out panels and task bars, so the centre can differ from that of
    // the full screen.
    const QPoint screenCentre = splash.screen()->availableGeometry().center();
    const QPoint centre = splash.frameGeometry().center();
    EXPECT_LE((centre - screenCentre).manhattanLength(), 2) << "centre " << centre.x() << "," << centre.y();
    EXPECT_FALSE(splash.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull()) << "no splash picture";
    // Uses hide() because the splash does not give way to close().
    splash.hide();
}

TEST(VersionText, SplashAndAboutShowTheSameVersion) {
    TovixSplash splash;
    TovixAbout about;
    const QString onSplash = splash.findChild<QLabel*>(QStringLiteral("lbVer"))->text();
    const QString onAbout = about.findChild<QLabel*>(QStringLiteral("Label2"))->text();
    EXPECT_EQ(onSplash, onAbout);
    // Equal texts could both be wrong, so the value is pinned here too and must be changed along
    // with the program's version.
    EXPECT_EQ(onSplash, QStringLiteral("1.4.0.0"));
}

}  // namespace

/*
 * Checks how the About and Links windows close, look and react to keys, and what the link label
 * hands to the desktop. InfoWindows feeds the tests that both windows share, and LinkCases feeds
 * those that go through the links. Tests that run a window modally register their steps with
 * WhenModalShown first, because ExecWithDeadline blocks while the steps run inside its event loop.
 * Tests that activate links keep a ShellOpenRecorder alive meanwhile and compare the targets it
 * collected.
 */
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "ui/link_label.h"
#include "ui/ovix_unit_splash.h"
#include "ui/program_info.h"
#include "ui/unit_about.h"
#include "ui/unit_internet.h"
#include "info_test_support.h"

namespace {

// The About and Links windows behave alike around closing.
struct InfoWindow {
    const char* name;
    // Makes a new window on each call, so no case sees one that an earlier case has shown and
    // closed.
    std::function<std::unique_ptr<QDialog>(QWidget* owner)> make;
    // Compared with QWidget::size(), which leaves out the window frame.
    QSize clientSize;
};

// The list is built on the first call and kept until the program ends, so the returned reference
// stays valid.
const std::vector<InfoWindow>& InfoWindows() {
    static const std::vector<InfoWindow> windows = {
        {"About", [](QWidget* owner) { return std::make_unique<TovixAbout>(owner); }, {473, 147}},
        {"Links", [](QWidget* owner) { return std::make_unique<TovixNet>(owner); }, {336, 261}},
    };
    return windows;
}

class InfoWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both sides are odd, which gives the owner a true middle pixel: 120 + 311 = 431 across
        // and 90 + 195 = 285 down, if the window system leaves it where it is put.
        owner_.setGeometry(120, 90, 623, 391);
        owner_.show();
        Settle();
    }
    // Outlives the windows made on it, because tests hold those in local variables that are gone
    // before the fixture is destroyed.
    QWidget owner_;
};

// Runs both windows through all three ways, with a new window for each of the six pairs.
TEST_F(InfoWindowTest, EscCloseButtonAndCloseBoxEachCloseTheWindow) {
    struct Way {
        const char* name;
        std::function<void(QDialog&)> close;
    };
    // Esc is sent to the native window handle, so it takes the window's normal key route. The
    // button is clicked as a widget, and the close box is stood in for by close().
    const std::vector<Way> ways = {
        {"Esc", [](QDialog& w) { QTest::keyClick(w.windowHandle(), Qt::Key_Escape); }},
        {"Close button", [](QDialog& w) { QTest::mouseClick(w.findChild<QPushButton*>("SpeedButton1"), Qt::LeftButton); }},
        {"close box", [](QDialog& w) { w.close(); }},
    };
    for (const InfoWindow& kind : InfoWindows()) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(kind.name) + " by " + way.name);
            std::unique_ptr<QDialog> window = kind.make(&owner_);
            WhenModalShown([&](QWidget*) { way.close(*window); });
            // The result is empty when the deadline passes with the window still open, so a window
            // that ignores one way fails its case and does not hang the run.
            EXPECT_TRUE(ExecWithDeadline(*window, 3000).has_value()) << "the window stayed open";
            EXPECT_FALSE(window->isVisible());
        }
    }
}

TEST_F(InfoWindowTest, OtherKeysLeaveTheWindowOpen) {
    // On the Links window Enter and Space open the link that has the focus.
    ShellOpenRecorder shell;
    for (const InfoWindow& kind : InfoWindows()) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<QDialog> window = kind.make(&owner_);
        // Starts as false, so the test also fails if the window never appears and the steps never
        // run.
        bool openAfterKeys = false;
        WhenModalShown([&](QWidget*) {
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_A, Qt::Key_Tab})
                QTest::keyClick(window->windowHandle(), key);
            // Lets anything the keys have queued take effect before the visibility is read. A
            // close that came late would otherwise be missed.
            Settle();
            openAfterKeys = window->isVisible();
            // Ends the modal loop at once; without it each window would wait for the deadline.
            window->close();
        });
        ExecWithDeadline(*window, 3000);
        EXPECT_TRUE(openAfterKeys);
    }
}

TEST_F(InfoWindowTest, FixedToolWindowCentredOverTheMainWindow) {
    for (const InfoWindow& kind : InfoWindows()) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<QDialog> window = kind.make(&owner_);
        // Filled in while the window is up. If the steps never ran it would stay at (0, 0), some
        // 716 pixels from the owner's centre by the measure used below, and the check would fail.
        QPoint centre;
        WhenModalShown([&](QWidget*) {
            centre = window->geometry().center();
            window->close();
        });
        ExecWithDeadline(*window, 3000);
        EXPECT_EQ(window->size(), kind.clientSize);
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window can be resized";
        EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
        // The two flags are masked together, so either one being set fails the check.
        EXPECT_FALSE(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        // The slack covers rounding. For the Links window (623 - 336) / 2 is 143.5; cut to 143, it
        // puts the window's centre at x 430 against the owner's 431.
        EXPECT_LE((centre - owner_.geometry().center()).manhattanLength(), 2);

        auto* close = window->findChild<QPushButton*>(QStringLiteral("SpeedButton1"));
        // Leaves the test before the null pointer would be used in the checks that follow.
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->text(), QStringLiteral("Close"));
        EXPECT_EQ(close->size(), QSize(95, 21));
        // A button without focus stays out of the Tab order and cannot be pressed with Space,
        // which the key tests for these windows count on.
        EXPECT_EQ(close->focusPolicy(), Qt::NoFocus);
    }
}

// With the fallback font, no text may be cut off.
TEST_F(InfoWindowTest, EveryLabelHoldsItsWholeText) {
    std::vector<std::unique_ptr<QWidget>> windows;
    windows.push_back(std::make_unique<TovixAbout>(&owner_));
    windows.push_back(std::make_unique<TovixNet>(&owner_));
    windows.push_back(std::make_unique<TovixSplash>(&owner_));
    for (const auto& window : windows) {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            // A label with no text, such as one that only holds a picture, has nothing to cut off.
            if (label->text().isEmpty()) continue;
            SCOPED_TRACE(label->objectName().toStdString());
            EXPECT_GE(label->width(), label->sizeHint().width());
            EXPECT_GE(label->height(), label->sizeHint().height());
            // mapTo gives the position in the window even for a label nested in another widget. A
            // label 100 wide at x 380 in the 473 wide About window would end at pixel 479, past
            // the last one at 472, and fail.
            const QRect inWindow(label->mapTo(window.get(), QPoint(0, 0)), label->size());
            EXPECT_TRUE(QRect(QPoint(0, 0), window->size()).contains(inWindow)) << "runs off the window";
        }
    }
}

TEST(AboutWindow, ShowsTheProgramAndItsMaker) {
    TovixAbout about;
    // Finds labels by object name, so the test depends on those names and not on the layout.
    auto text = [&](const char* name) { return about.findChild<QLabel*>(QString::fromLatin1(name))->text(); };
    EXPECT_EQ(text("Label1"), QStringLiteral("CORVALEN"));
    EXPECT_EQ(text("Label2"), program_info::kVersionText);
    EXPECT_EQ(text("Label3"), program_info::kMakerLine);
    EXPECT_EQ(text("Label4"), program_info::kAuthorLine);
    EXPECT_EQ(text("Label5"), program_info::kRightsLine);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    EXPECT_FALSE(about.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull()) << "no About picture";
}

// One link: the object name of its label, the address it shows, and whether the target gets
// "mailto:" put before that address.
struct LinkCase {
    const char* label;
    QString address;
    bool mail;
};

// The order matters: it is the Tab order the keyboard test expects, which is not the order of the
// numbers in the label names.
const std::vector<LinkCase>& LinkCases() {
    static const std::vector<LinkCase> cases = {
        {"LnkLabel1", program_info::kHomePage, false},
        {"LnkLabel2", program_info::kSupportPage, false},
        {"LnkLabel7", program_info::kFaqPage, false},
        {"LnkLabel4", program_info::kBugReportMail, true},
        {"LnkLabel5", program_info::kOtherInfoMail, true},
    };
    return cases;
}

TEST(LinksWindow, EachLinkShowsItsAddressAndHandsItsTargetToTheDesktop) {
    TovixNet links;
    links.show();
    Settle();
    for (const LinkCase& link : LinkCases()) {
        SCOPED_TRACE(link.label);
        auto* label = links.findChild<TLnkLabel*>(QString::fromLatin1(link.label));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), link.address) << "the label shows the bare address";
        // The prefix belongs to the target alone; the text check above wants the address without
        // it.
        const QString target = link.mail ? QStringLiteral("mailto:") + link.address : link.address;

        // A new recorder for each link, so the list compared below holds this click's target and
        // nothing from earlier passes.
        ShellOpenRecorder shell;
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_EQ(shell.Targets(), QStringList{target});
        EXPECT_TRUE(links.isVisible()) << "the window stays open after a link";
    }
}

// Walks the links by keyboard alone. Each pass notes the focused label, opens it and tabs on: the
// first notes LnkLabel1, opens it with Return and moves to LnkLabel2.
TEST(LinksWindow, TabReachesEachLinkInTurnAndEnterOrSpaceOpensIt) {
    TovixNet links;
    ShellOpenRecorder shell;
    QStringList focused, expected;
    // One key for each of the five links, mixed so that Return, Enter and Space all get used.
    const Qt::Key opening[] = {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Return};
    // With no focused widget this gives an empty name, which shows up as a mismatch in the list
    // compared at the end.
    const auto focus = [&] { return links.focusWidget() ? links.focusWidget()->objectName() : QString(); };
    WhenModalShown([&](QWidget*) {
        // Through the window system, as the user types.
        for (const Qt::Key key : opening) {
            focused << focus();
            QTest::keyClick(links.windowHandle(), key);
            QTest::keyClick(links.windowHandle(), Qt::Key_Tab);
        }
        // The sixth reading, after the fifth Tab, shows that the focus wraps round to the first
        // link.
        focused << focus();
        EXPECT_TRUE(links.isVisible()) << "the window stays open after a link";
        links.close();
    });
    ExecWithDeadline(links, 5000);
    for (const LinkCase& link : LinkCases()) {
        expected << (link.mail ? QStringLiteral("mailto:") + link.address : link.address);
    }
    EXPECT_EQ(focused, QStringList({"LnkLabel1", "LnkLabel2", "LnkLabel7", "LnkLabel4", "LnkLabel5", "LnkLabel1"}));
    EXPECT_EQ(shell.Targets(), expected);
}

TEST(LinksWindow, LinksLookAlikeBeforeAndAfterAVisit) {
    TovixNet links;
    links.show();
    Settle();
    ShellOpenRecorder shell;
    for (const LinkCase& link : LinkCases()) {
        SCOPED_TRACE(link.label);
        auto* label = links.findChild<TLnkLabel*>(QString::fromLatin1(link.label));
        EXPECT_TRUE(label->font().bold());
        EXPECT_TRUE(label->font().underline());
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_FALSE(label->autoFillBackground());
        EXPECT_EQ(label->FontColor(), QColor(Qt::red));
        QTest::mouseClick(label, Qt::LeftButton);
        // Sent by hand, so that the label picks its leave colour now, whatever the real mouse
        // pointer is doing.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(label, &leave);
        EXPECT_EQ(label->FontColor(), QColor(Qt::red)) << "a visited link keeps its red";
    }
    // Shows that each click did open its link; a label that ignored clicks would keep its red and
    // pass the colour checks.
    EXPECT_EQ(shell.Targets().size(), qsizetype(LinkCases().size()));
}

// Follows one label through red at rest, green under the mouse, still green after the click, and
// blue once the mouse has left. Three distinct colours make it clear which setting is in use at
// each step.
TEST(LinkLabel, ColoursFollowTheMouseAndTheVisit) {
    QWidget holder;
    TLnkLabel label(&holder);
    label.setCaption(QStringLiteral("www.example.com"));
    label.setLink(QStringLiteral("www.example.com"));
    label.setEnterFontColor(Qt::green);
    label.setLeaveFontColor(Qt::red);
    label.setVisitedColor(Qt::blue);
    label.adjustSize();
    holder.show();
    Settle();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&label, &leave);  // wherever the test cursor was left
    EXPECT_EQ(label.FontColor(), QColor(Qt::red));

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&label, &enter);
    EXPECT_EQ(label.FontColor(), QColor(Qt::green)) << "mouse over the label";

    ShellOpenRecorder shell;
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(shell.Targets(), QStringList{QStringLiteral("www.example.com")});
    // The visit replaces the leave colour itself, while the font colour on screen changes only
    // with the next Leave event.
    EXPECT_EQ(label.LeaveFontColor(), QColor(Qt::blue));
    EXPECT_EQ(label.FontColor(), QColor(Qt::green)) << "the visited colour waits until the mouse leaves";

    QCoreApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.FontColor(), QColor(Qt::blue));
}

TEST(LinkLabel, OnlyALeftClickReleasedOnTheLabelOpensTheLink) {
    QWidget holder;
    TLnkLabel label(&holder);
    label.setCaption(QStringLiteral("info@example.com"));
    label.setLink(QStringLiteral("mailto:info@example.com"));
    label.adjustSize();
    holder.resize(300, 100);
    holder.show();
    Settle();

    ShellOpenRecorder shell;
    QTest::mouseClick(&label, Qt::RightButton);
    QTest::mouseClick(&label, Qt::MiddleButton);
    QTest::mousePress(&label, Qt::LeftButton);
    // The release reaches the label but lies 20 pixels past its right and lower edges, as when a
    // user drags off the link before letting go.
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(label.width() + 20, label.height() + 20));
    EXPECT_TRUE(shell.Targets().isEmpty()) << "opened " << shell.Targets().join(',').toStdString();

    // A plain click afterwards proves that the recorder does catch this label's link, so the empty
    // list above means something. The single entry also shows that the earlier attempts left
    // nothing pending.
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(shell.Targets(), QStringList{QStringLiteral("mailto:info@example.com")});
}

TEST(LinkLabel, ADoubleClickOpensTheLinkOnce) {
    QWidget holder;
    TLnkLabel label(&holder);
    label.setCaption(QStringLiteral("www.example.com"));
    label.setLink(QStringLiteral("https://www.example.com"));
    label.adjustSize();
    holder.resize(300, 100);
    holder.show();
    Settle();

    ShellOpenRecorder shell;
    // What the window system delivers for a double click.
    const QPointF at(2, 2);
    const QPointF global = label.mapToGlobal(at);
    // Qt reports the second press of a double click as MouseButtonDblClick, and a release follows
    // both presses. A label that opened its link on every left release would record two targets
    // here.
    for (const auto& [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::LeftButton},
                                        std::pair{QEvent::MouseButtonRelease, Qt::NoButton},
                                        std::pair{QEvent::MouseButtonDblClick, Qt::LeftButton},
                                        std::pair{QEvent::MouseButtonRelease, Qt::NoButton}}) {
        // The button that caused the event is the left one all four times, while the set of
        // buttons still held is empty for a release.
        QMouseEvent event(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&label, &event);
    }
    EXPECT_EQ(shell.Targets(), QStringList{QStringLiteral("https://www.example.com")});
}

}  // namespace

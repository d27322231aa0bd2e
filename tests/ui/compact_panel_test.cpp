// The compact panel: its list, its five detail lines and its commands.
#include <QKeyEvent>

#include "main_windows_test_support.h"

namespace {

// Starts the main window on a small store, opens the compact panel and checks its list, detail
// lines, commands, geometry and clipboard use. Start() comes first in each test; InPanel() then
// runs a lambda while the panel is showing, and what follows it sees the state after that showing.
// The record numbers 0, 3 and 5 have gaps, so that a row index cannot pass for a record number by
// chance.
const std::vector<TestSite> kSites = {
    {"0", "Technews", "http://technews.example", "tom", "tom@mail.example", "-1", " s3cret "},
    {"3", "Mailbox", "http://mail.example", "anna", "anna@mail.example", "0", "pw"},
    {"5", "Forum", "http://forum.example", "bob", "bob@mail.example", "-1", "f0rum"},
};

using CompactPanelTest = MainWindowsTest;

// Builds the five expected lines from a site. Subscribed is "0" for no, and any other value, here
// "-1", counts as yes. Blanks in a password are kept: the first site gives "Pass:  s3cret " with
// two blanks after the colon.
QStringList DetailsOf(const TestSite& site) {
    return {QString::fromStdString("Web: " + site.name), QString::fromStdString("User: " + site.user),
            QString::fromStdString("Pass: " + site.password), QString::fromStdString("Mail: " + site.email),
            site.subscribed == "0" ? "Subscribed: no" : "Subscribed: yes"};
}

// Returns -1 when nothing is selected, because 0 is a valid row.
int PanelSelection(const TovixSmall* panel) {
    const QModelIndexList selected = panel->findChild<QListView*>("ListBox1")->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

TEST_F(CompactPanelTest, EachShowingSelectsTheFirstSiteAndShowsIt) {
    Start(kSites);
    InPanel([this] {
        EXPECT_EQ(Panel()->focusWidget(), CompactList());
        EXPECT_EQ(PanelSelection(Panel()), 0);
        EXPECT_EQ(Panel()->DetailLines(), DetailsOf(kSites[0]));
        EXPECT_EQ(Panel()->ShownSite().siteAddress, "http://technews.example");
        // A keyboard move shows the next site.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(CompactList(), &down);
        EXPECT_EQ(PanelSelection(Panel()), 1);
        EXPECT_EQ(Panel()->DetailLines(), DetailsOf(kSites[1]));
        // Esc does not close the panel.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(Panel(), &escape);
        EXPECT_TRUE(Panel()->isVisible());
    });
    // The first showing ended on row 1, so row 0 here comes from the panel being shown again and
    // is not left over.
    InPanel([this] { EXPECT_EQ(PanelSelection(Panel()), 0); });
}

TEST_F(CompactPanelTest, CommandsCopyTheDetailLinesAndUseTheAddress) {
    Start(kSites);
    // Has to exist before GotoWebSite1 is triggered, so that the address lands in its targets.
    ShellOpenRecorder shell;
    InPanel([this] {
        CompactList()->selectionModel()->setCurrentIndex(CompactList()->model()->index(0, 0),
                                                         QItemSelectionModel::ClearAndSelect);
        const std::pair<const char*, QString> copies[] = {
            {"CopyUserName1", "tom"}, {"CopyPassword1", " s3cret "}, {"CopyEmail1", "tom@mail.example"},
            {"CopyWebSite1", "http://technews.example"},
        };
        for (const auto& [item, text] : copies) {
            // Puts a known text on the clipboard first; otherwise a command that copies nothing
            // could pass on what was there before.
            SetClipboard("before");
            PanelItem(item)->trigger();
            EXPECT_EQ(ClipboardText(), text) << item;
            EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->hasFormat("x-kde-passwordManagerHint"),
                      QString(item) == "CopyPassword1")
                << item;
        }
        PanelItem("GotoWebSite1")->trigger();
    });
    EXPECT_EQ(shell.Targets(), QStringList({"http://technews.example"}));
}

TEST_F(CompactPanelTest, EmptyStoreShowsThePlaceholdersAndCopiesEmptyTexts) {
    Start({});
    InPanel([this] {
        EXPECT_EQ(Panel()->DetailLines(), QStringList({"Site", "User", "Pass", "Email", "Subscribed"}));
        for (const char* item : {"CopyUserName1", "CopyPassword1", "CopyEmail1", "CopyWebSite1"}) {
            // With "before" on the clipboard, the expected "" proves that each command writes an
            // empty text instead of doing nothing.
            SetClipboard("before");
            PanelItem(item)->trigger();
            EXPECT_EQ(ClipboardText(), "") << item;
        }
    });
}

TEST_F(CompactPanelTest, SearchHitsAndSortedMainListLeaveThePanelInFillOrder) {
    Start(kSites);
    Store().SearchSites("o", false, false, true, false);  // tom, bob
    MainButton("SpeedButton1")->click();
    ASSERT_EQ(Column(0), QStringList({"0", "5"}));
    ClickHeader(1);  // main list: Forum, Technews
    ASSERT_EQ(Column(1), QStringList({"Forum", "Technews"}));
    EXPECT_EQ(CompactNames(), QStringList({"Technews", "Forum"}));
    // Opening the panel refills with every site; the hits show again on request.
    InPanel([this] {
        EXPECT_EQ(CompactNames(), QStringList({"Technews", "Forum"}));
        // Row 1 is Forum among the hits but would be Mailbox in the full list, so the detail lines
        // show that a row is resolved against the entries now listed.
        CompactList()->selectionModel()->setCurrentIndex(CompactList()->model()->index(1, 0),
                                                         QItemSelectionModel::ClearAndSelect);
        EXPECT_EQ(Panel()->DetailLines(), DetailsOf(kSites[2]));
        EXPECT_EQ(Panel()->ShownSite().siteAddress, "http://forum.example");
    });
    EXPECT_EQ(CompactNames(), QStringList({"Technews", "Mailbox", "Forum"}));
}

TEST_F(CompactPanelTest, PanelKeepsItsWidthAndOnlyTheSiteListGrows) {
    Start(kSites);
    InPanel([this] {
        EXPECT_EQ(Panel()->minimumWidth(), 167);
        EXPECT_EQ(Panel()->maximumWidth(), 167);
        EXPECT_EQ(Panel()->minimumHeight(), 205);
        EXPECT_EQ(Panel()->size(), QSize(167, 205));
        EXPECT_TRUE(Panel()->windowFlags() & Qt::WindowStaysOnTopHint);
        // Centred over the main window, which is hidden meanwhile.
        const QPoint offCentre = Panel()->frameGeometry().center() - Main()->frameGeometry().center();
        EXPECT_LE(offCentre.manhattanLength(), 4);  // rounding of odd sizes
        // Asks for more than the fixed width of 167 and for 100 pixels above the minimum height of
        // 205. The width is held; the height is granted.
        Panel()->resize(300, 305);
        Settle();
        EXPECT_EQ(Panel()->width(), 167);
        const QWidget* sites = CompactList();
        const QWidget* details = Panel()->findChild<QWidget*>("ListBox2");
        // The parts stack from the top: sites on pixel rows 1 to 208, details on 210 to 273,
        // buttons from 274. The lists are 165 wide, which leaves one pixel on either side of the
        // 167.
        EXPECT_EQ(sites->geometry(), QRect(1, 1, 165, 208));
        EXPECT_EQ(details->geometry(), QRect(1, 210, 165, 64));
        EXPECT_EQ(PanelButton("SpeedButton2")->geometry(), QRect(140, 274, 25, 25));
        // 100 is below the minimum height, so the panel stops at 205.
        Panel()->resize(167, 100);
        EXPECT_EQ(Panel()->height(), 205);
    });
}

TEST_F(CompactPanelTest, ListLinesAreTwelvePixelsHigh) {
    Start(kSites);
    InPanel([this] {
        for (const char* name : {"ListBox1", "ListBox2"}) {
            const auto* list = Panel()->findChild<QAbstractItemView*>(name);
            const QRect first = list->visualRect(list->model()->index(0, 0));
            const QRect second = list->visualRect(list->model()->index(1, 0));
            EXPECT_EQ(first.height(), 12) << name;
            // The distance between two tops also catches spacing between the lines, which the
            // height of one line would not show.
            EXPECT_EQ(second.top() - first.top(), 12) << name;
        }
    });
}

TEST_F(CompactPanelTest, EntryWhoseSiteIsGoneLeavesTheDetailsAsTheyWere) {
    Start(kSites);
    InPanel([this] {
        // Deleting in the store directly leaves the row of number 3 in the list, so selecting row
        // 1 asks for a site that can no longer be found.
        ASSERT_TRUE(Store().DeleteSite("3"));  // not refilled yet
        CompactList()->selectionModel()->setCurrentIndex(CompactList()->model()->index(1, 0),
                                                         QItemSelectionModel::ClearAndSelect);
        EXPECT_EQ(Panel()->DetailLines(), DetailsOf(kSites[0]));
        EXPECT_EQ(Panel()->ShownSite().siteAddress, "http://technews.example");
    });
}

TEST_F(CompactPanelTest, DeletingEverySiteKeepsTheLastShownDetails) {
    Start({kSites[1]});
    // This showing makes the panel load Mailbox. Without it there would be no last shown details
    // to keep once the store is empty.
    InPanel([this] {});
    {
        // Must be in place before the click, since it gives the Yes to the question about
        // deleting. The block ends its life before the panel opens again.
        MessageBoxAnswerer answerer(QMessageBox::Yes);
        MainButton("SpeedButton10")->click();
    }
    InPanel([this] {
        EXPECT_EQ(CompactList()->model()->rowCount(), 0);
        EXPECT_EQ(Panel()->DetailLines(), DetailsOf(kSites[1]));
        SetClipboard("before");
        PanelItem("CopyWebSite1")->trigger();
        EXPECT_EQ(ClipboardText(), "http://mail.example");
    });
}

}  // namespace

namespace {

TEST_F(CompactPanelTest, PasswordsCopiedFromEitherWindowLeaveTheClipboardAfterTheDelay) {
    Start(kSites);
    // Set after Start(), so the delay has to be looked up when a password is copied, not when the
    // windows are built.
    Store().Settings().ClearClipboardSeconds = 1;
    // Triggers a copy command, checks that the text arrived, and returns what is left after 1300
    // ms, 300 ms past the delay. Without the check in between, a command that copied nothing would
    // look like a cleared password.
    const auto copyAndWait = [this](QAction* item, const QString& copied) {
        item->trigger();
        EXPECT_EQ(ClipboardText(), copied) << item->objectName().toStdString();
        QTest::qWait(1300);
        return ClipboardText();
    };
    // The main window's copy commands act on its selected site, so one has to be chosen first.
    Main()->SelectSite("0");
    EXPECT_EQ(copyAndWait(Item("MenuItem2"), " s3cret "), "");
    EXPECT_EQ(copyAndWait(Item("CopyPassword1"), " s3cret "), "");
    EXPECT_EQ(copyAndWait(Item("MenuItem1"), "tom"), "tom") << "only passwords leave";
    InPanel([&] {
        CompactList()->selectionModel()->setCurrentIndex(CompactList()->model()->index(0, 0),
                                                         QItemSelectionModel::ClearAndSelect);
        EXPECT_EQ(copyAndWait(PanelItem("CopyPassword1"), " s3cret "), "");
    });
}

}  // namespace

// The main window: filling, sorting, deleting, copying and opening sites.
#include <QDir>
#include <QHeaderView>
#include <QScreen>

#include "main_windows_test_support.h"
#include "lists/site_rows.h"
#include "store/sitestore.h"
#include "ui/ovix_unit_splash.h"
#include "ui/site_list_model.h"

namespace {

// The fields run number, name, address, user, email, subscribed, password, so the password stands
// last here but is column 3 of the list. "-1" shows as yes and "0" as no. Sorted by name the sites
// come out as Forum, Mailbox, Technews, the reverse of this order, so a test can tell a sorted
// list from one in file order.
const std::vector<TestSite> kThreeSites = {
    {"0", "Technews", "http://technews.example", "tom", "tom@mail.example", "-1", "s3cret"},
    {"1", "Mailbox", "http://mail.example", "anna", "anna@mail.example", "0", "p w"},
    {"2", "Forum", "http://forum.example", "bob", "bob@mail.example", "-1", "f0rum"},
};

using MainWindowTest = MainWindowsTest;

// No row is clicked here: the start itself must fill both lists, select row 0 and fill the panel
// from it.
TEST_F(MainWindowTest, StartShowsEverySiteInFileOrderWithFirstSelectedAndShown) {
    Start(kThreeSites);
    EXPECT_EQ(Column(0), QStringList({"0", "1", "2"}));
    EXPECT_EQ(Column(1), QStringList({"Technews", "Mailbox", "Forum"}));
    EXPECT_EQ(Column(2), QStringList({"tom", "anna", "bob"}));
    EXPECT_EQ(Column(3), QStringList({"s3cret", "p w", "f0rum"}));
    EXPECT_EQ(Column(4), QStringList({"tom@mail.example", "anna@mail.example", "bob@mail.example"}));
    EXPECT_EQ(Column(5), QStringList({"yes", "no", "yes"}));
    EXPECT_EQ(CompactNames(), QStringList({"Technews", "Mailbox", "Forum"}));
    EXPECT_EQ(SelectedRow(), 0);
    // The number is compared as text inside an optional, so "nothing selected" can't be mistaken
    // for site "0".
    EXPECT_EQ(Main()->SelectedNumber(), std::optional<std::string>("0"));
    // The dates in Label10 and Label12 aren't among the values in kThreeSites; they come from the
    // test support. The address has no list column, so this panel check is where it is seen.
    const std::pair<const char*, QString> shown[] = {
        {"Label2", "Technews"},     {"Label4", "http://technews.example"}, {"Label6", "tom"},
        {"Label7", "s3cret"},       {"Label10", "01.02.2020"},             {"Label12", "03.04.2021"},
        {"Label14", "tom@mail.example"}, {"Label16", "yes"},
    };
    for (const auto& [label, text] : shown) EXPECT_EQ(Label(label), text) << label;
}

TEST_F(MainWindowTest, HeadersAndWidthsOfTheSiteList) {
    Start(kThreeSites);
    const QStringList captions = {"Num", "WebSite", "User Name", "Password", "Email", "Subscribed"};
    const int widths[] = {50, 160, 100, 90, 90, 60};
    for (int column = 0; column < 6; ++column) {
        EXPECT_EQ(List()->model()->headerData(column, Qt::Horizontal).toString(), captions[column]);
        EXPECT_EQ(List()->horizontalHeader()->sectionSize(column), widths[column]);
    }
    EXPECT_EQ(Main()->size(), QSize(623, 391));
    EXPECT_EQ(Main()->windowTitle(), "Corvalen");
    // Centred on the screen at its first showing.
    const QPoint offCentre =
        Main()->frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    // manhattanLength adds the offsets of both axes, so the 4 pixels are shared: 2 across and 2
    // down pass, 3 across and 2 down fail.
    EXPECT_LE(offCentre.manhattanLength(), 4);  // rounding of odd sizes
}

TEST_F(MainWindowTest, TheOtherNineWindowsAreItsOwnMadeInTheProgramsOrder) {
    Start({});
    QList<QWidget*> windows;
    // children() holds direct children in the order they were added, and the cast gives null for
    // whatever isn't a dialog. What remains is the order in which the windows were made, so
    // creating them in another order breaks the comparison below even if each one works.
    for (QObject* child : Main()->children())
        if (auto* dialog = qobject_cast<QDialog*>(child)) windows << dialog;
    const QList<QWidget*> expected = {Panel(),          Main()->SettingsDialog(), Main()->AddDialog(),
                                      Main()->EditDialog(), Main()->LinksWindow(), Main()->AboutWindow(),
                                      Main()->SearchDialog(), Main()->Splash(), Main()->MasterPasswordDialog()};
    EXPECT_EQ(windows, expected);
    for (QWidget* window : windows) EXPECT_EQ(window->parentWidget(), static_cast<QWidget*>(Main()));
}

TEST_F(MainWindowTest, EmptyStoreLeavesBothListsAndThePanelEmpty) {
    Start({});
    EXPECT_EQ(List()->model()->rowCount(), 0);
    EXPECT_EQ(CompactList()->model()->rowCount(), 0);
    // With no rows the selection is -1 and the selected number is an empty optional, not an empty
    // string.
    EXPECT_EQ(SelectedRow(), -1);
    EXPECT_FALSE(Main()->SelectedNumber());
    for (const char* label : {"Label2", "Label4", "Label6", "Label7", "Label14", "Label16"}) {
        EXPECT_TRUE(Label(label).isEmpty()) << label;
    }
}

// A filled list may hold fewer rows than the store, so a row's position no longer equals the
// site's position in the file. Passwords and panel details have to follow the hit, not the row
// index.
TEST_F(MainWindowTest, SearchResultsFillBothListsInHitOrderWithTheirOwnPasswords) {
    Start(kThreeSites);
    MainButton("SpeedButton1")->click();  // no search yet: nothing changes
    EXPECT_EQ(Column(0), QStringList({"0", "1", "2"}));

    // Of the users, tom and bob contain "o" and anna doesn't, giving sites 0 and 2. A search of
    // the names would give Mailbox and Forum instead.
    Store().SearchSites("o", false, false, true, false);  // tom, bob
    MainButton("SpeedButton1")->click();
    EXPECT_EQ(Column(0), QStringList({"0", "2"}));
    EXPECT_EQ(Column(3), QStringList({"s3cret", "f0rum"}));
    EXPECT_EQ(CompactNames(), QStringList({"Technews", "Forum"}));
    // Row 1 is now site 2. Taking the password by row position would show "p w", the password of
    // Mailbox.
    ClickRow(1);
    EXPECT_EQ(Label("Label2"), "Forum");
    EXPECT_EQ(Label("Label7"), "f0rum");

    // This button brings back the full list after a search, in file order.
    MainButton("SpeedButton2")->click();
    EXPECT_EQ(Column(0), QStringList({"0", "1", "2"}));
}

// One sort check: the sites to start with, the column whose header is clicked, and the order
// expected. The text in what only labels failure messages.
struct SortCase {
    const char* what;
    int column;
    std::vector<TestSite> sites;
    QStringList expected;  // texts of the sorted column, top to bottom
};

// Joins the window fixture with a test parameter, so each SortCase runs as its own test with a
// window and store of its own.
class MainWindowSortTest : public MainWindowsTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(MainWindowSortTest, SortsAscendingCaseInsensitivelyAndStablyTwice) {
    const SortCase& sort = GetParam();
    Start(sort.sites);
    // The second click must leave the order as it is. A header that switched to descending would
    // fail here, and so would a sort that let equal texts such as beta and BETA change places.
    for (int click = 0; click < 2; ++click) {
        ClickHeader(sort.column);
        EXPECT_EQ(Column(sort.column), sort.expected) << sort.what << ", click " << click + 1;
        EXPECT_EQ(Main()->SortColumn(), sort.column);
    }
    // Every row still shows its own site.
    for (int row = 0; row < List()->model()->rowCount(); ++row) {
        // Checks that whole rows moved, not just the texts of the sorted column. The site is
        // looked up by its number, so numbers must be unique within a SortCase; with a duplicate,
        // the first match would be compared with both rows.
        const auto site = std::find_if(sort.sites.begin(), sort.sites.end(),
                                       [&](const TestSite& s) { return QString::fromStdString(s.number) == Cell(row, 0); });
        ASSERT_NE(site, sort.sites.end());
        EXPECT_EQ(Cell(row, 1).toStdString(), site->name);
        EXPECT_EQ(Cell(row, 3).toStdString(), site->password);
    }
    // The compact list keeps the fill order.
    QStringList fillOrder;
    // Sorting touches only the full list, so afterwards the same row index can mean different
    // sites in the two lists. In the first case list row 0 is site 10, "c", while compact row 0 is
    // still "a".
    for (const TestSite& site : sort.sites) fillOrder << QString::fromStdString(site.name);
    EXPECT_EQ(CompactNames(), fillOrder);
}

// Builds a site in which only the fields under test vary. Address, user and email are the same for
// every site made here, so they can't help tell rows apart.
TestSite Named(const char* number, const char* name, const char* password = "pw", const char* subscribed = "0") {
    return {number, name, "http://a", "u", "e", subscribed, password};
}

// Numbers compare as text, so "10" comes before "2" because '1' is below '2'. The underscore case
// fixes how letter case is ignored: '_' has code 95, above 'A' (65) but below 'a' (97), so
// comparing upper-cased texts puts "_under" last, while lower-casing would put it first. In that
// case "beta" stays ahead of "BETA" because it was filled first. In the last case "-1" and "True"
// both count as yes.
INSTANTIATE_TEST_SUITE_P(
    Columns, MainWindowSortTest,
    ::testing::Values(
        SortCase{"numbers as text", 0, {Named("2", "a"), Named("9", "b"), Named("10", "c")}, {"10", "2", "9"}},
        SortCase{"letter case ignored, equal texts keep their order, underscore after letters",
                 1,
                 {Named("0", "beta"), Named("1", "_under"), Named("2", "Alpha"), Named("3", "BETA"), Named("4", "alpha")},
                 {"Alpha", "alpha", "beta", "BETA", "_under"}},
        SortCase{"a text that begins another comes first", 1,
                 {Named("0", "abc"), Named("1", "ab"), Named("2", "abd")}, {"ab", "abc", "abd"}},
        SortCase{"plain passwords", 3,
                 {Named("0", "x", "zeta"), Named("1", "y", "Alpha"), Named("2", "z", "beta")},
                 {"Alpha", "beta", "zeta"}},
        SortCase{"no before yes", 5,
                 {Named("0", "x", "p", "-1"), Named("1", "y", "p", "0"), Named("2", "z", "p", "True")},
                 {"no", "yes", "yes"}}));

TEST_F(MainWindowTest, SortKeepsTheSelectedSiteAndLeavesThePanelAlone) {
    Start(kThreeSites);
    ClickRow(1);  // Mailbox
    // Moves the selection to Forum without a click, so the panel goes on showing Mailbox. Selected
    // site and shown site now differ, which lets the checks below tell them apart.
    List()->selectionModel()->setCurrentIndex(List()->model()->index(2, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ClickHeader(1);  // Forum, Mailbox, Technews
    EXPECT_EQ(Column(1), QStringList({"Forum", "Mailbox", "Technews"}));
    // Forum has moved from row 2 to row 0. A selection kept by row index would now report "0", the
    // number of Technews.
    EXPECT_EQ(Main()->SelectedNumber(), std::optional<std::string>("2"));
    EXPECT_EQ(Label("Label2"), "Mailbox");  // the keyboard-selected site was never shown
    // A click after the sort must go through the sorted order: row 2 was Forum in the file order
    // and is Technews now.
    ClickRow(2);
    EXPECT_EQ(Label("Label2"), "Technews");
    EXPECT_EQ(Label("Label7"), "s3cret");
}

TEST_F(MainWindowTest, IdleWindowMakesTheTextColumnsRanksAheadButNotUnderAModalWindow) {
    Start(kThreeSites);
    // Rows() hands out a shared pointer, and its identity stands for one fill: the same pointer
    // means no refill has happened, another pointer means new rows. The static_cast is unchecked,
    // so the list's model must be a SiteListModel.
    const auto shownRows = [this] { return static_cast<const SiteListModel*>(List()->model())->Rows(); };
    const auto textColumnsRanked = [](const SiteRows& rows) {
        return rows.HasKeyRanks(1) && rows.HasKeyRanks(2) && rows.HasKeyRanks(3) && rows.HasKeyRanks(4);
    };
    // A fill made under the About window waits until the window has closed.
    std::shared_ptr<const SiteRows> filledUnder;
    // The callback is set up before the click that opens the window, because it has to run while
    // that window is still showing. It also closes the window, so that control comes back to the
    // test.
    WhenModalShown([&](QWidget* about) {
        Main()->FillList();
        // Keeping this pointer keeps the rows alive past the later refill, so that they can still
        // be asked about their ranks at the end.
        filledUnder = shownRows();
        // Gives the idle work ample time to start. Without the wait, missing ranks would only show
        // that it hadn't had its turn yet.
        Settle(600);
        EXPECT_FALSE(filledUnder->HasKeyRanks(1));
        about->close();
    });
    Main()->ToolButton9Click();
    ASSERT_TRUE(filledUnder);
    // The rows must still be the ones filled under the modal window. Otherwise the ranks awaited
    // below could belong to a later fill.
    ASSERT_EQ(shownRows(), filledUnder);
    // Polls in short steps and stops as soon as all four text columns are ranked, so a slow
    // machine gets up to 250 rounds and a quick one isn't held up.
    for (int wait = 0; wait < 250 && !textColumnsRanked(*filledUnder); ++wait) Settle(20);
    EXPECT_TRUE(textColumnsRanked(*filledUnder));
    // Num and Subscribed are cheap at the first click: nothing is kept for them.
    EXPECT_FALSE(filledUnder->HasKeyRanks(0));
    EXPECT_FALSE(filledUnder->HasKeyRanks(5));
    // Sorts a column whose ranks are already there; the result must be the same alphabetical order
    // as without them.
    ClickHeader(4);
    EXPECT_EQ(Column(4), QStringList({"anna@mail.example", "bob@mail.example", "tom@mail.example"}));
    // A refill frees the rows' ranks before it makes the new rows.
    ASSERT_TRUE(filledUnder->HasKeyRanks(4));
    Main()->FillList();
    ASSERT_NE(shownRows(), filledUnder);
    // The old rows are alive only through filledUnder. The ranks must be gone even though someone
    // still holds the rows, so freeing them can't be left to the destructor.
    for (const int column : {1, 2, 3, 4}) EXPECT_FALSE(filledUnder->HasKeyRanks(column)) << column;
}

TEST_F(MainWindowTest, DeleteAsksAndRemovesTheSelectedRowsOwnSite) {
    Start(kThreeSites);
    ClickHeader(1);  // Forum, Mailbox, Technews
    ClickRow(1);     // Mailbox, number 1
    {
        // Each answerer lives in a block of its own, so the one that says No is gone before the
        // one that says Yes is made, and each count starts from zero.
        MessageBoxAnswerer answerer(QMessageBox::No);
        MainButton("SpeedButton10")->click();
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.Last().caption, "Confirm");
        EXPECT_EQ(answerer.Last().text, "Are you sure that you want to delete this WebSite?");
        EXPECT_EQ(answerer.Last().icon, QMessageBox::Question);
        EXPECT_EQ(answerer.Last().buttons, QMessageBox::Yes | QMessageBox::No);
    }
    EXPECT_EQ(Store().SiteLines().size(), 3u);
    {
        MessageBoxAnswerer answerer(QMessageBox::Yes);
        // The menu item must ask the same single question as the button did.
        Item("DeleteWebSite1")->trigger();
        EXPECT_EQ(answerer.Count(), 1);
    }
    // The refill drops the sort by name, which would have given "2", "0".
    EXPECT_EQ(Column(0), QStringList({"0", "2"}));  // refilled in file order
    EXPECT_EQ(CompactNames(), QStringList({"Technews", "Forum"}));
    // Every remaining line keeps its CR LF ending, the last one included, and is otherwise
    // unchanged.
    EXPECT_EQ(folder.Read("passwords.cvl"), kThreeSites[0].Line() + "\r\n" + kThreeSites[2].Line() + "\r\n");
    EXPECT_EQ(Label("Label2"), "Technews");
}

// Deleting the only site empties both lists, but the panel isn't cleared, and the copy commands go
// on working from it.
TEST_F(MainWindowTest, DeletingTheLastSiteKeepsItsDetailsForCopying) {
    Start({kThreeSites[1]});
    {
        MessageBoxAnswerer answerer(QMessageBox::Yes);
        MainButton("SpeedButton4")->click();
    }
    EXPECT_EQ(List()->model()->rowCount(), 0);
    EXPECT_EQ(CompactList()->model()->rowCount(), 0);
    EXPECT_EQ(folder.Read("passwords.cvl"), "");
    EXPECT_EQ(Label("Label2"), "Mailbox");
    Item("MenuItem1")->trigger();
    EXPECT_EQ(ClipboardText(), "anna");
    // With no row selected, delete and edit do nothing and ask nothing.
    MessageBoxAnswerer answerer(QMessageBox::Yes);
    MainButton("SpeedButton10")->click();
    MainButton("SpeedButton9")->click();
    // Lets pending events run first, so that a box opened with a delay would still be counted.
    Settle();
    EXPECT_EQ(answerer.Count(), 0);
}

TEST_F(MainWindowTest, DeleteOfASiteNoLongerStoredShowsTheErrorBoxAndKeepsTheList) {
    Start(kThreeSites);
    ClickRow(2);
    // The store loses the site while the list still has its row, so the delete passes the question
    // and then fails in the store. That makes two boxes: the confirmation and the error.
    ASSERT_TRUE(Store().DeleteSite("2"));  // gone behind the list's back
    MessageBoxAnswerer answerer(QMessageBox::Yes);
    MainButton("SpeedButton10")->click();
    ASSERT_EQ(answerer.Count(), 2);
    EXPECT_EQ(answerer.Last().caption, "Error");
    EXPECT_EQ(answerer.Last().text, "Database Error! Can't Delete WebSite.");
    EXPECT_EQ(answerer.Last().icon, QMessageBox::Warning);
    EXPECT_EQ(answerer.Last().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(List()->model()->rowCount(), 3);  // not refilled
}

TEST_F(MainWindowTest, CopyCommandsPutWhatThePanelShowsOnTheClipboard) {
    // The spaces around user and password are deliberate: they are part of the value, and a copy
    // that trimmed them would fail.
    Start({{"4", "Shop", "http://shop.example", " user ", "me@shop.example", "0", "  pass  "}});
    const std::pair<const char*, QString> copies[] = {
        {"MenuItem1", " user "}, {"CopyUsername1", " user "}, {"MenuItem2", "  pass  "}, {"CopyPassword1", "  pass  "},
        {"CopyEmail1", "me@shop.example"}, {"MenuItem3", "http://shop.example"},
    };
    for (const auto& [item, text] : copies) {
        // Puts a known text there first, so an item that copies nothing is noticed instead of
        // passing on the previous round's text.
        SetClipboard("before");
        Item(item)->trigger();
        EXPECT_EQ(ClipboardText(), text) << item;
        // Clipboard managers such as KDE's Klipper read this format as a sign not to keep the text
        // in their history. It must accompany passwords and nothing else; MenuItem2 is named
        // separately because its object name doesn't contain "Password".
        const bool secret = QGuiApplication::clipboard()->mimeData()->hasFormat("x-kde-passwordManagerHint");
        EXPECT_EQ(secret, QString(item).contains("Password") || QString(item) == "MenuItem2") << item;
    }
}

TEST_F(MainWindowTest, CopyCommandsOnAnEmptyPanelPutAnEmptyText) {
    Start({});
    for (const char* item : {"MenuItem1", "MenuItem2", "CopyEmail1", "MenuItem3"}) {
        // An empty field still replaces the clipboard. If the command did nothing, "before" would
        // remain and could be pasted as if it had just been copied.
        SetClipboard("before");
        Item(item)->trigger();
        EXPECT_EQ(ClipboardText(), "") << item;
    }
}

TEST_F(MainWindowTest, GoToHandsTheShownAddressToTheShellEvenWhenEmpty) {
    Start({kThreeSites[2], {"7", "NoAddress", "", "u", "e", "0", "p"}});
    // Has to exist before the first click, as it collects the addresses handed to the shell. The
    // first click uses the row selected at the start, the second the site with no address, which
    // is passed on as an empty text.
    ShellOpenRecorder shell;
    MainButton("SpeedButton7")->click();
    ClickRow(1);
    MainButton("SpeedButton7")->click();
    EXPECT_EQ(shell.Targets(), QStringList({"http://forum.example", ""}));
}

TEST_F(MainWindowTest, ContextMenuAndCopyDataMenusHoldTheirItemsInOrder) {
    Start(kThreeSites);
    const auto captions = [this](const char* menuName) {
        QStringList texts;
        // Menus are found by object name, and each entry below pairs an action's object name with
        // its caption, so renaming either one breaks the test. Commands offered in both Popup and
        // PopupTray have a separate action in each, such as MasterPassword2 and MasterPassword1.
        for (QAction* action : Main()->findChild<QMenu*>(menuName)->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->objectName() + "=" + action->text());
        }
        return texts;
    };
    EXPECT_EQ(captions("Popup"), QStringList({"CopyUsername1=Copy Username", "CopyPassword1=Copy Password", "-",
                                              "EditWebSite1=Edit WebSite", "DeleteWebSite1=Delete WebSite",
                                              // Import and Export come below the list's own items.
                                              "-", "ImportSites1=Import Sites...", "ExportSites1=Export Sites...",
                                              "MasterPassword2=Master Password...", "PasswordHealth2=Password Health..."}));
    EXPECT_EQ(captions("PopupMenu1"), QStringList({"MenuItem1=Copy Username", "MenuItem2=Copy Password",
                                                   "CopyEmail1=Copy Email", "MenuItem3=Copy WebSite Address"}));
    EXPECT_EQ(captions("PopupTray"), QStringList({"ShowFull1=Show Full", "ShowSmall1=Show Small", "-", "About1=About",
                                                  "Help1=Help", "-", "MasterPassword1=Master Password...",
                                                  "PasswordHealth1=Password Health...", "Lock1=Lock", "-",
                                                  "Exit1=Exit"}));
}

// --- Damaged and incomplete stores ---

TEST_F(MainWindowTest, DamagedLinesAreShownAsFarAsReadableAndReportedOncePerFill) {
    WriteSites({kThreeSites[0]});
    // Fields are split by "|" and counted from 0: number, name, address, user, email, subscribed
    // and two dates. Site 5 stops after field 1. The list has no address column, so the first
    // missing field it needs is the user, field 3, hence the "(3)" in the message. Site 6 is
    // complete but has an unreadable yes/no value.
    folder.Write("passwords.cvl", kThreeSites[0].Line() + "\r\n" + "5|OnlyName\r\n" +
                                      "6|Odd|http://odd|oddie|odd@x|maybe|01.01.2001|02.02.2002\r\n" +
                                      kThreeSites[2].Line() + "\r\n");
    // Passwords are matched to sites by line position, so the damaged sites need their lines too.
    // Without them "f0rum" would move up to another site.
    folder.Write("encoded.cvl", EncodedPassword("s3cret") + "\r\n" + EncodedPassword("x") + "\r\n" +
                                    EncodedPassword("odd") + "\r\n" + EncodedPassword("f0rum") + "\r\n");
    folder.Write("settings.cvl", kQuietSettings);
    // Must be in place before the start, because the report appears while the window is being
    // filled.
    MessageBoxAnswerer answerer;
    StartOnFolder();
    // Two rows are damaged, yet only the first problem is reported; the one in site 6 stays silent
    // until site 5 is gone.
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.Last().caption, "Corvalen");
    // No full stop after a closing parenthesis, whose code is below the full stop's.
    EXPECT_EQ(answerer.Last().text, "List index out of bounds (3)");
    EXPECT_EQ(answerer.Last().icon, QMessageBox::Critical);
    EXPECT_TRUE(Main()->isVisible());

    EXPECT_EQ(Column(0), QStringList({"0", "5", "6", "2"}));
    EXPECT_EQ(Column(1), QStringList({"Technews", "OnlyName", "Odd", "Forum"}));
    EXPECT_EQ(Column(2), QStringList({"tom", "", "oddie", "bob"}));
    EXPECT_EQ(Column(5), QStringList({"yes", "", "", "yes"}));
    EXPECT_EQ(CompactNames(), QStringList({"Technews", "OnlyName", "Odd", "Forum"}));

    // Showing a damaged row fills what can be read and leaves the rest empty. It opens no box, as
    // the total of three further down confirms.
    ClickRow(2);
    EXPECT_EQ(Label("Label2"), "Odd");
    EXPECT_EQ(Label("Label7"), "odd");
    EXPECT_EQ(Label("Label16"), "");
    ClickRow(1);
    EXPECT_EQ(Label("Label2"), "OnlyName");
    EXPECT_EQ(Label("Label6"), "");

    answerer.SetAnswer(QMessageBox::Yes);
    MainButton("SpeedButton10")->click();  // the damaged row can be deleted
    EXPECT_EQ(Column(0), QStringList({"0", "6", "2"}));
    ASSERT_EQ(answerer.Count(), 3);  // the question, then the next fill's one report
    EXPECT_EQ(answerer.Last().text, "'maybe' is not a valid boolean value.");
}

TEST_F(MainWindowTest, SiteWithoutPasswordLineIsListedAndChangesAreRefused) {
    folder.Write("passwords.cvl", kThreeSites[0].Line() + "\r\n" + kThreeSites[1].Line() + "\r\n");
    // One password line for two sites: Mailbox has none, so the store counts as not completely
    // loaded.
    folder.Write("encoded.cvl", EncodedPassword("s3cret") + "\r\n");
    folder.Write("settings.cvl", kQuietSettings);
    MessageBoxAnswerer answerer(QMessageBox::Yes);
    StartOnFolder();
    EXPECT_FALSE(Store().LoadedCompletely());
    ASSERT_GE(answerer.Count(), 1);
    EXPECT_EQ(Column(0), QStringList({"0", "1"}));
    EXPECT_EQ(Column(3), QStringList({"s3cret", ""}));
    // The start may show more than one box, so the boxes of the delete are counted from here.
    const int before = answerer.Count();
    ClickRow(1);
    MainButton("SpeedButton10")->click();
    // The question is still asked; the refusal comes after the answer, as a critical box, and both
    // list and file stay as they were.
    ASSERT_EQ(answerer.Count(), before + 2);
    EXPECT_EQ(answerer.Boxes()[before].caption, "Confirm");
    EXPECT_EQ(answerer.Last().caption, "Corvalen");
    EXPECT_EQ(answerer.Last().icon, QMessageBox::Critical);
    EXPECT_EQ(Column(0), QStringList({"0", "1"}));
    EXPECT_EQ(folder.Read("passwords.cvl"), kThreeSites[0].Line() + "\r\n" + kThreeSites[1].Line() + "\r\n");
}

TEST_F(MainWindowTest, UnreadableDataFileIsReportedAndTheWindowStillComesUp) {
    // A directory under the data file's name can't be opened as a file, whatever the user's
    // permissions, so the failure doesn't depend on who runs the test.
    ASSERT_TRUE(QDir(folder.Path()).mkdir("passwords.cvl"));
    MessageBoxAnswerer answerer;
    StartOnFolder();
    ASSERT_GE(answerer.Count(), 1);
    EXPECT_EQ(answerer.Boxes()[0].caption, "Corvalen");
    EXPECT_TRUE(answerer.Boxes()[0].text.startsWith("Cannot open file")) << answerer.Boxes()[0].text.toStdString();
    EXPECT_EQ(answerer.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(Main()->isVisible());
    EXPECT_EQ(List()->model()->rowCount(), 0);
    // The tray keeps its design setting and the tool bar stays flat.
    EXPECT_TRUE(Main()->TrayIcon()->MinimizeToTray());
    EXPECT_TRUE(MainButton("ToolButton1")->autoRaise());
}

TEST_F(MainWindowTest, ShowingARowWhoseSiteIsGoneLeavesThePanelAsItWas) {
    Start(kThreeSites);
    ClickRow(1);
    ASSERT_TRUE(Store().DeleteSite("2"));  // the list has not been refilled
    // The list still has row 2, but the store no longer knows its site. The panel must keep
    // Mailbox whole instead of mixing in parts of Forum.
    Main()->ShowItem(2);
    EXPECT_EQ(Label("Label2"), "Mailbox");
    EXPECT_EQ(Label("Label7"), "p w");
    Main()->ShowItem(7);  // no such row
    EXPECT_EQ(Label("Label2"), "Mailbox");
}

}  // namespace

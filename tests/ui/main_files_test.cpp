// The main window and files that change behind it: read again and shown,
// never while a dialog is open; a second copy bringing it to the front; and
// files that are no regular files at start-up.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <filesystem>
#include <sys/stat.h>

#include "main_windows_test_support.h"
#include "ui/ovix_unit_add.h"

namespace {

// Changes the data files behind a running main window and checks what the lists, the selection and
// the message boxes make of it. Changes arrive by renaming a finished file over the old one, by
// writing in place, or as conflict copies, and SettleUntil then runs events until the window has
// caught up. Site data and coded passwords are kept in two files that belong together line by
// line, so several tests look at the moment when only one of them is new. The site numbers 0, 3
// and 5 have gaps, which keeps a site's number apart from its row.
const std::vector<TestSite> kSites = {
    {"0", "Technews", "http://technews.example", "tom", "tom@mail.example", "-1", "s3cret"},
    {"3", "Mailbox", "http://mail.example", "anna", "anna@mail.example", "0", "pw"},
    {"5", "Forum", "http://forum.example", "bob", "bob@mail.example", "-1", "f0rum"},
};

using MainFilesTest = MainWindowsTest;

// Runs events until condition holds or a few seconds have passed.
bool SettleUntil(const std::function<bool()>& condition, int ms = 4000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so that a condition met by the last round of events still
    // counts although the time is up.
    return condition();
}

// Writes the sites into new files and renames them over the data files, the
// way a sync tool brings in another machine's change.
void ReplaceByRename(const DataFolder& folder, const std::vector<TestSite>& sites) {
    // Both texts are built in the same order, because line n of one file belongs to line n of the
    // other.
    std::string lines, coded;
    for (const TestSite& site : sites) {
        lines += site.Line() + "\r\n";
        coded += EncodedPassword(site.password) + "\r\n";
    }
    folder.Write("incoming.tmp", coded);
    // rename() puts the new file in place in one step, so a reader finds the old content or the
    // new, never a part. Between this rename and the next the two files do not match. A failed
    // ASSERT leaves only this helper; the calling test runs on, already marked as failed.
    ASSERT_TRUE(std::rename(folder.File("incoming.tmp").toLocal8Bit(), folder.File("encoded.cvl").toLocal8Bit()) == 0);
    folder.Write("incoming.tmp", lines);
    ASSERT_TRUE(std::rename(folder.File("incoming.tmp").toLocal8Bit(), folder.File("passwords.cvl").toLocal8Bit()) == 0);
}

TEST_F(MainFilesTest, FilesReplacedBehindTheProgramAreShownKeepingTheSelectedSite) {
    Start(kSites);
    ClickRow(1);  // Mailbox
    const std::vector<TestSite> synced = {
        {"7", "Newcomer", "http://new.example", "nina", "nina@mail.example", "0", "n3w"},
        {"0", "Technews", "http://technews.example", "tom", "tom@mail.example", "-1", "changed elsewhere"},
        kSites[1],
    };
    // Mailbox moves from row 1 to row 2, and row 1 becomes Technews. The selection can stay on
    // Mailbox only if it is found again by its number, 3.
    ReplaceByRename(folder, synced);
    ASSERT_TRUE(SettleUntil([this] { return Column(0) == QStringList({"7", "0", "3"}); })) << Column(0).join(' ').toStdString();
    EXPECT_EQ(Column(3), QStringList({"n3w", "changed elsewhere", "pw"}));
    EXPECT_EQ(CompactNames(), QStringList({"Newcomer", "Technews", "Mailbox"}));
    EXPECT_EQ(Main()->SelectedNumber(), std::optional<std::string>("3"));
    EXPECT_EQ(Label("Label2"), "Mailbox");
    EXPECT_FALSE(Store().ChangedOnDisk());

    // A write in place, as an editor saves, is seen as well; the selected site is gone now.
    folder.Write("passwords.cvl", synced[0].Line() + "\r\n");
    folder.Write("encoded.cvl", EncodedPassword("n3w") + "\r\n");
    ASSERT_TRUE(SettleUntil([this] { return Column(0) == QStringList({"7"}); })) << Column(0).join(' ').toStdString();
    // Number 3 no longer exists, so the selection falls to the one site left instead of staying
    // empty.
    EXPECT_EQ(Main()->SelectedNumber(), std::optional<std::string>("7"));
    EXPECT_EQ(Label("Label7"), "n3w");
}

TEST_F(MainFilesTest, AnOpenDialogPutsTheReadingOffUntilItCloses) {
    Start(kSites);
    bool waited = false;
    WhenModalShown([&](QWidget* dialog) {
        ReplaceByRename(folder, {kSites[2]});
        // Past the time the watch waits for changes to settle.
        Settle(3 * 500);
        // Read while the dialog is still open and checked after it has closed. It starts as false,
        // so a dialog that never came up fails the test too.
        waited = Main()->ReloadWaiting();
        EXPECT_EQ(Column(0), QStringList({"0", "3", "5"}));
        static_cast<QDialog*>(dialog)->reject();
    });
    MainButton("ToolButton3")->click();  // Add New Site
    EXPECT_TRUE(waited);
    // Nothing touches the files after the dialog closes, so the new list must come from the
    // reading that was put off.
    EXPECT_TRUE(SettleUntil([this] { return Column(0) == QStringList({"5"}); })) << Column(0).join(' ').toStdString();
    EXPECT_FALSE(Main()->ReloadWaiting());
}

TEST_F(MainFilesTest, ThePanelKeepsItsSiteWhenTheFilesAreReadAgain) {
    Start(kSites);
    InPanel([this] {
        // Row 2 is Forum, number 5. The files that follow put it in row 0.
        CompactList()->selectionModel()->setCurrentIndex(CompactList()->model()->index(2, 0),
                                                         QItemSelectionModel::ClearAndSelect);
        ReplaceByRename(folder, {kSites[2], kSites[0]});
        // The panel does not hold the reading back as the Add dialog does: its list changes while
        // it is up.
        EXPECT_TRUE(SettleUntil([this] { return CompactNames() == QStringList({"Forum", "Technews"}); }));
        EXPECT_EQ(Panel()->SelectedNumber(), std::optional<std::string>("5"));
        EXPECT_EQ(Panel()->DetailLines().value(0), "Web: Forum");
    });
}

TEST_F(MainFilesTest, AChangeRefusedForFilesChangedElsewhereShowsTheListsAsTheyNowAre) {
    Start(kSites);
    MessageBoxAnswerer answerer;
    bool ran = false;
    WhenModalShown([&](QWidget* dialog) {
        ran = true;
        // The other program's change lands while the dialog is open.
        ReplaceByRename(folder, {kSites[0], {"9", "Elsewhere", "", "x", "", "0", "p"}});
        dialog->findChild<QLineEdit*>("Edit1")->setText("Mine");
        dialog->findChild<QLineEdit*>("Edit3")->setText("me");
        dialog->findChild<QLineEdit*>("Edit4")->setText("pw");
        dialog->findChild<QAbstractButton*>("SpeedButton1")->click();
        EXPECT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.Last().caption, "Corvalen");
        EXPECT_TRUE(answerer.Last().text.contains("was changed by another program")) << answerer.Last().text.toStdString();
        // The refusal itself brings the lists up to date, although the open dialog otherwise puts
        // a reading off.
        EXPECT_EQ(Column(0), QStringList({"0", "9"}));
        EXPECT_TRUE(dialog->isVisible());
        // Made again, the site is stored after the other program's.
        dialog->findChild<QCheckBox*>("CheckBox2")->setChecked(false);
        dialog->findChild<QAbstractButton*>("SpeedButton1")->click();
        // Should the second save fail as well, the dialog is closed here, so that the click that
        // opened it can return.
        if (dialog->isVisible()) static_cast<QDialog*>(dialog)->reject();
    });
    MainButton("ToolButton3")->click();
    ASSERT_TRUE(ran);
    EXPECT_EQ(answerer.Last().caption, "New Website");
    // The new site gets 10, following on from 9. It neither fills the gap from 1 to 8 nor takes
    // the row count, 2.
    EXPECT_EQ(Column(0), QStringList({"0", "9", "10"}));
    EXPECT_EQ(Column(1).value(2), "Mine");
}

// The other machine's copy of the folder, changed there by the store.
void ChangeElsewhere(const DataFolder& here, const DataFolder& there, const std::function<void(SiteStore&)>& change) {
    // Copying all three files gives both machines the same starting point, so later differences
    // come from change alone.
    for (const char* name : {"passwords.cvl", "encoded.cvl", "settings.cvl"}) there.Write(name, here.Read(name));
    SiteStore store(there.PathBytes());
    store.KeepBackups(false);
    // The copied records have to be in memory before change can delete or add among them.
    store.LoadRegs();
    change(store);
}

// A file brought from the other machine, renamed into place.
void Deliver(const DataFolder& here, const DataFolder& there, const QString& name) {
    // The content is first written into the receiving folder, because rename() works only within
    // one file system. Taking one name at a time lets a test deliver half of a pair.
    here.Write("incoming.tmp", there.Read(name));
    ASSERT_EQ(std::rename(here.File("incoming.tmp").toLocal8Bit(), here.File(name).toLocal8Bit()), 0);
}

TEST_F(MainFilesTest, AHalfArrivedPairStaysOutUntilItsPartnerComes) {
    Start(kSites);
    Store().DeleteSite("3");  // a change of this program's own records the pair
    Main()->FillList();
    DataFolder there;
    ChangeElsewhere(folder, there, [](SiteStore& store) {
        store.DeleteSite("0");
        store.AddSite({"Newcomer", "http://new.example", "nina", "", "n3w", false});
    });
    // The new site lines are Forum and Newcomer, while the password file still holds s3cret and
    // f0rum. Paired line by line, Forum would be shown with the password of Technews.
    Deliver(folder, there, "passwords.cvl");
    ASSERT_TRUE(SettleUntil([this] { return Store().WaitingForPartner(); }));
    // Gives a refill that is already queued its chance to run; otherwise the checks below could
    // pass merely by being early.
    QApplication::processEvents();
    EXPECT_EQ(Column(1), QStringList({"Technews", "Forum"})) << "the last whole pair stays shown";
    EXPECT_EQ(Column(3), QStringList({"s3cret", "f0rum"}));
    EXPECT_TRUE(Main()->ReloadWaiting());

    Deliver(folder, there, "encoded.cvl");
    ASSERT_TRUE(SettleUntil([this] { return Column(1) == QStringList({"Forum", "Newcomer"}); }))
        << Column(1).join(' ').toStdString();
    EXPECT_EQ(Column(3), QStringList({"f0rum", "n3w"}));
    EXPECT_FALSE(Store().WaitingForPartner());
}

TEST_F(MainFilesTest, ConflictingCopiesAreMergedAndTheUserIsToldWhatCameIn) {
    Start(kSites);
    Store().DeleteSite("3");
    Main()->FillList();
    DataFolder there;
    // The copy is taken before "Mine" is added here, so each side ends up with one site that the
    // other lacks.
    ChangeElsewhere(folder, there,
                    [](SiteStore& store) { store.AddSite({"Theirs", "http://theirs.example", "t", "", "th", false}); });
    Store().AddSite({"Mine", "http://mine.example", "m", "", "mi", false});
    Main()->FillList();
    MessageBoxAnswerer answerer;
    const std::string mark = ".sync-conflict-20261216-101010-ABCDEFG.cvl";
    // The passwords copy is written last, when its two companions are already in the folder.
    for (const char* name : {"settings", "encoded", "passwords"})
        folder.Write(QString::fromLatin1(name) + QString::fromStdString(mark), there.Read(QString::fromLatin1(name) + ".cvl"));
    ASSERT_TRUE(SettleUntil([&] { return answerer.Count() > 0; }));
    // Technews and Forum are on both sides, so Theirs is the one site counted.
    EXPECT_TRUE(answerer.Last().text.contains("1 site came in")) << answerer.Last().text.toStdString();
    EXPECT_EQ(answerer.Last().icon, QMessageBox::Information);
    EXPECT_EQ(Column(1), QStringList({"Technews", "Forum", "Mine", "Theirs"}));
    EXPECT_FALSE(QFile::exists(folder.File("passwords" + QString::fromStdString(mark))));
}

TEST_F(MainFilesTest, TheEditDialogSavesItsOwnSiteAfterTheFilesMovedItElsewhere) {
    Start(kSites);
    ClickRow(2);  // Forum, the third line
    MessageBoxAnswerer answerer;
    bool ran = false;
    WhenModalShown([&](QWidget* dialog) {
        ran = true;
        // Elsewhere the first site was removed and a new one put first: Forum is now on line 1.
        ReplaceByRename(folder, {{"8", "First", "", "f", "", "0", "p8"}, kSites[2], kSites[1]});
        dialog->findChild<QLineEdit*>("Edit1")->setText("Forum renamed");
        auto* save = dialog->findChild<QAbstractButton*>("SpeedButton1");
        save->click();
        EXPECT_EQ(answerer.Count(), 1);
        // The first save was refused with a box; the second must go through without another, so
        // the count is still 1 at the end.
        save->click();
        if (dialog->isVisible()) static_cast<QDialog*>(dialog)->reject();
    });
    MainButton("SpeedButton9")->click();  // Edit WebSite
    ASSERT_TRUE(ran);
    EXPECT_EQ(answerer.Count(), 1);
    EXPECT_EQ(Column(0), QStringList({"8", "5", "3"}));
    EXPECT_EQ(Column(1), QStringList({"First", "Forum renamed", "Mailbox"}));
}

TEST_F(MainFilesTest, ASecondCopyBringsTheMainWindowBack) {
    Start(kSites);
    InPanel([this] {
        // Called while the modal panel is up, so the panel has to close as well; left open, it
        // would block the main window.
        Main()->ShowAndRaise();
        EXPECT_TRUE(Main()->isVisible());
        EXPECT_FALSE(Panel()->isVisible());
    });
    EXPECT_TRUE(Main()->isVisible());
    Main()->showMinimized();
    Settle();
    Main()->ShowAndRaise();
    EXPECT_FALSE(Main()->isMinimized());
    EXPECT_TRUE(Main()->isVisible());
}

TEST_F(MainFilesTest, APipeAtADataFileNameIsReportedAndTheWindowStillComesUp) {
    for (const char* name : {"passwords.cvl", "encoded.cvl", "settings.cvl"}) {
        DataFolder data;
        data.Write("passwords.cvl", kSites[0].Line() + "\r\n");
        data.Write("encoded.cvl", EncodedPassword(kSites[0].password) + "\r\n");
        data.Write("settings.cvl", kQuietSettings);
        // mkfifo() fails when the name is already taken, so the regular file has to go first.
        ASSERT_TRUE(QFile::remove(data.File(name)));
        // Opening a pipe for reading blocks until someone writes to it. Start-up therefore has to
        // look at the kind of file before it opens it, or this test would hang.
        ASSERT_EQ(::mkfifo(data.File(name).toLocal8Bit(), 0600), 0);
        MessageBoxAnswerer answerer;
        StartOn(data);
        // At least one, because other messages may follow; the check below reads the first box and
        // needs it to exist.
        ASSERT_GE(answerer.Count(), 1) << name;
        EXPECT_EQ(answerer.Boxes()[0].text, "Cannot open file \"" + data.File(name) + "\". Not a regular file.") << name;
        EXPECT_TRUE(Main()->isVisible()) << name;
        Stop();
    }
}

}  // namespace

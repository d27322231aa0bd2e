// Editing a site: the dialog shows the site of a record number and saves it
// with its number and date added kept and today's date stamped; the main
// window's Edit command opens it on the selected row's site.
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <gmock/gmock.h>

#include "dialog_test_support.h"
#include "main_windows_test_support.h"
#include "store/Coders.h"
#include "store/tb_functions.h"
#include "ui/ovix_unit_edit.h"
#include "ui/ovix_unit_main.h"

namespace {

// Three sites numbered 0, 4 and 7 (three deleted in between), stored out of name order.
const std::string kLines =
    "0|Zeta|http://zeta.example|zed|z@zeta.example|0|01.02.2003|04.05.2006\r\n"
    "4|Alpha|http://alpha.example|al|a@alpha.example|-1|11.12.2013|14.12.2013\r\n"
    "7|Mid|http://mid.example|mo|m@mid.example|0|21.01.2021|22.01.2021\r\n";
// Line n of encoded.cvl belongs to line n of passwords.cvl, so the order must follow kLines: zpw
// for Zeta, apw for Alpha, mpw for Mid.
const std::string kCoded =
    EncodedPassword("zpw") + "\r\n" + EncodedPassword("apw") + "\r\n" + EncodedPassword("mpw") + "\r\n";
// next is one above the highest number in use, 7, while total counts the three lines. The two
// differ because numbers of deleted sites are not given out again.
const std::string kCounters = "[index]\r\nnext=8\r\ntotal=3\r\n";

// Works on the edit dialog alone, without the main window. A test calls StartWithSites(), then
// LoadSite() with a record number, then RunModal(). LoadSite() fills the fields before the dialog
// is shown and settles which record a save replaces, so it has to come before every showing.
class EditDialogTest : public DialogTest {
protected:
    // The record files are written before Start(), so that the store finds the three sites when it
    // opens.
    void StartWithSites() {
        folder.Write("passwords.cvl", kLines);
        folder.Write("encoded.cvl", kCoded);
        Start(SettingsText(kCounters));
        edit = MakeEditDialog(Store());
    }
    QLineEdit* Edit(const char* name) { return Find<QLineEdit>(edit.get(), name); }
    QCheckBox* Check(const char* name) { return Find<QCheckBox>(edit.get(), name); }
    QLabel* Label(const char* name) { return Find<QLabel>(edit.get(), name); }
    const std::string today = TTbfunc().TodayText();
    std::unique_ptr<TovixEdit> edit;
};

TEST_F(EditDialogTest, SavingUnchangedStampsTodayAndKeepsNumberAndDateAdded) {
    StartWithSites();
    // Taken before the save, so that the comparison further down covers what the save changed and
    // nothing else.
    const std::string settingsBefore = folder.Read("settings.cvl");
    ASSERT_TRUE(edit->LoadSite("0"));
    RunModal(edit.get(), [&] { PressKey(Edit("Edit2"), Qt::Key_Return); });
    EXPECT_EQ(folder.Read("passwords.cvl"),
              "0|Zeta|http://zeta.example|zed|z@zeta.example|0|01.02.2003|" + today + "\r\n" +
                  kLines.substr(kLines.find("4|")));
    // No counter or setting changes; only the records a sync needs.
    const auto withoutSyncRecords = [](const std::string& settings) {
        std::string kept;
        bool skipping = false;
        // Takes the text apart line by line. end points past the line break, so kept lines retain
        // theirs, and a last line without one runs to the end of the text.
        for (std::size_t start = 0, end; start < settings.size(); start = end) {
            end = settings.find('\n', start);
            end = end == std::string::npos ? settings.size() : end + 1;
            const std::string line = settings.substr(start, end - start);
            // Only a section header changes the skipping state. From "[edited]" on, the header and
            // its entries are dropped, until a header such as "[index]" switches copying on again.
            if (line.starts_with("["))
                skipping = line.starts_with("[pair]") || line.starts_with("[edited]") || line.starts_with("[deleted]");
            if (!skipping) kept += line;
        }
        return kept;
    };
    EXPECT_EQ(withoutSyncRecords(folder.Read("settings.cvl")), withoutSyncRecords(settingsBefore));
    // The filter above removes this section from both sides, so a save that recorded no edit would
    // go unnoticed without this check.
    EXPECT_NE(folder.Read("settings.cvl").find("[edited]"), std::string::npos);
}

TEST_F(EditDialogTest, NewsletterBoxRoundTripsAndKeepsItsStateOnEnter) {
    StartWithSites();
    ASSERT_TRUE(edit->LoadSite("4"));
    RunModal(edit.get(), [&] {
        EXPECT_TRUE(Check("CheckBox1")->isChecked());
        Check("CheckBox1")->setChecked(false);
        PressKey(Check("CheckBox1"), Qt::Key_Enter);
        // Enter has saved the site by now. The box can still be read because the fixture owns the
        // dialog, shown or not.
        EXPECT_FALSE(Check("CheckBox1")->isChecked());
    });
    EXPECT_EQ(Store().SiteLines()[1], "4|Alpha|http://alpha.example|al|a@alpha.example|0|11.12.2013|" + today);

    // Loads the record again, so the second run starts from the stored 0 and goes back to -1, this
    // time saved with the button.
    ASSERT_TRUE(edit->LoadSite("4"));
    RunModal(edit.get(), [&] {
        EXPECT_FALSE(Check("CheckBox1")->isChecked());
        Check("CheckBox1")->setChecked(true);
        Find<QPushButton>(edit.get(), "SpeedButton1")->click();
    });
    EXPECT_EQ(Store().SiteLines()[1], "4|Alpha|http://alpha.example|al|a@alpha.example|-1|11.12.2013|" + today);
}

TEST_F(EditDialogTest, CancelEscAndCloseBoxStoreNothing) {
    StartWithSites();
    const std::function<void()> closers[] = {
        [this] { Find<QPushButton>(edit.get(), "SpeedButton2")->click(); },
        [this] { PressKey(Edit("Edit1"), Qt::Key_Escape); },
        [this] { PressKey(Check("CheckBox1"), Qt::Key_Escape); },
        [this] { edit->close(); },
    };
    for (const auto& close : closers) {
        // Loaded anew for each way of closing; otherwise the "changed" typed in the pass before
        // would still be in the field.
        ASSERT_TRUE(edit->LoadSite("7"));
        const int result = RunModal(edit.get(), [&] {
            Edit("Edit1")->setText("changed");
            close();
        });
        EXPECT_EQ(result, QDialog::Rejected);
    }
    EXPECT_EQ(folder.Read("passwords.cvl"), kLines);
}

TEST_F(EditDialogTest, RefusesIncompleteInputAndBreakingCharacters) {
    StartWithSites();
    ASSERT_TRUE(edit->LoadSite("7"));
    MessageBoxAnswerer answerer;
    RunModal(edit.get(), [&] {
        // An empty password trips the check for missing input. It is filled again below so that
        // the next attempt gets as far as the check for forbidden characters.
        Edit("Edit4")->clear();
        Find<QPushButton>(edit.get(), "SpeedButton1")->click();
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.Last().text, "Insufficent data entered. Please fill the needed data.");
        Edit("Edit4")->setText("pw");
        Edit("Edit3")->setText("m|o");
        PressKey(Edit("Edit3"), Qt::Key_Return);
        ASSERT_EQ(answerer.Count(), 2);
        EXPECT_EQ(answerer.Last().caption, "Error");
        EXPECT_EQ(answerer.Last().text, "The Username must not contain the character \"|\" or a line break.");
        EXPECT_TRUE(edit->isVisible());
        edit->reject();
    });
    EXPECT_EQ(folder.Read("passwords.cvl"), kLines);
}

TEST_F(EditDialogTest, ASiteNoLongerStoredOrADamagedLineIsNotLoaded) {
    // Record 3 has "maybe" where -1 or 0 belongs. Record 7 loads although its dates are just "d",
    // so a date's form is not checked on loading.
    folder.Write("passwords.cvl", "3|Broken|a|u|e|maybe|01.01.2020|01.01.2020\r\n7|Mid|a|u|e|0|d|d\r\n");
    folder.Write("encoded.cvl", EncodedPassword("pw") + "\r\n" + EncodedPassword("mpw") + "\r\n");
    Start(SettingsText("[index]\r\nnext=8\r\ntotal=2\r\n"));
    edit = MakeEditDialog(Store());
    ASSERT_TRUE(edit->LoadSite("7"));
    // The two failures differ: a number that is not stored returns false, while a damaged line
    // throws StoreError. A caller has to deal with both.
    EXPECT_FALSE(edit->LoadSite("4"));
    EXPECT_THAT([&] { edit->LoadSite("3"); },
                testing::ThrowsMessage<StoreError>("'maybe' is not a valid boolean value"));
    // The refused loads left the site loaded before.
    EXPECT_EQ(Edit("Edit1")->text(), "Mid");
}

TEST_F(EditDialogTest, ASiteWrittenOnWindowsIsShownAndSavedAsUtf8KeepingTheBytesOfItsDateAdded) {
    // Windows-1252 throughout: e acute, e grave, a umlaut, and a masculine ordinal in the date.
    folder.Write("passwords.cvl", "2|Caf\xe9 Cr\xe8me|http://caf\xe9.example|Jos\xe9|jos\xe9@mail.example|-1|"
                                  "1\xba.01.2020|02.01.2020\r\n");
    folder.Write("encoded.cvl", EncodedPassword("p\xe4ss") + "\r\n");
    Start(SettingsText("[index]\r\nnext=3\r\ntotal=1\r\n"));
    edit = MakeEditDialog(Store());
    ASSERT_TRUE(edit->LoadSite("2"));
    RunModal(edit.get(), [&] {
        EXPECT_EQ(Edit("Edit1")->text(), QString::fromUtf8("Caf\xc3\xa9 Cr\xc3\xa8me"));
        EXPECT_EQ(Edit("Edit2")->text(), QString::fromUtf8("http://caf\xc3\xa9.example"));
        EXPECT_EQ(Edit("Edit3")->text(), QString::fromUtf8("Jos\xc3\xa9"));
        EXPECT_EQ(Edit("Edit4")->text(), QString::fromUtf8("p\xc3\xa4ss"));
        EXPECT_EQ(Edit("Edit5")->text(), QString::fromUtf8("jos\xc3\xa9@mail.example"));
        // The label shows the byte BA converted to C2 BA, yet the line saved below has the single
        // byte. So the stored date is not taken back from the label.
        EXPECT_EQ(Label("Label7")->text(), QString::fromUtf8("1\xc2\xba.01.2020"));
        EXPECT_TRUE(Check("CheckBox1")->isChecked());
        // Just the user name is edited. The name, the address and the email are untouched and
        // still come out as UTF-8, because a save writes back what the fields hold.
        Edit("Edit3")->setText(Edit("Edit3")->text() + " Luis");
        Find<QPushButton>(edit.get(), "SpeedButton1")->click();
    });
    // What went through the dialog is stored as UTF-8; the date added keeps its own bytes.
    EXPECT_EQ(folder.Read("passwords.cvl"),
              "2|Caf\xc3\xa9 Cr\xc3\xa8me|http://caf\xc3\xa9.example|Jos\xc3\xa9 Luis|jos\xc3\xa9@mail.example|-1|"
              "1\xba.01.2020|" + today + "\r\n");
    // The password was not edited either, but its encoded form changes, since E4 has become C3 A4.
    EXPECT_EQ(folder.Read("encoded.cvl"), EncodedPassword("p\xc3\xa4ss") + "\r\n");
}

// --- The main window's Edit command ---

class EditCommandTest : public MainWindowsTest {
protected:
    // Here the settings are written as a file too, because StartOnFolder() opens the main window
    // on whatever the folder holds.
    void StartWithSites() {
        folder.Write("passwords.cvl", kLines);
        folder.Write("encoded.cvl", kCoded);
        folder.Write("settings.cvl", SettingsText(kCounters));
        StartOnFolder();
    }
    // The main window keeps this dialog, so the helpers below work only after StartOnFolder().
    TovixEdit* EditDialog() const { return Main()->EditDialog(); }
    QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(EditDialog(), name); }
    QCheckBox* Check(const char* name) const { return Find<QCheckBox>(EditDialog(), name); }
    QLabel* DialogLabel(const char* name) const { return Find<QLabel>(EditDialog(), name); }
    // Runs the Edit command, which must not open the dialog.
    void EditExpectingNoShowing() const {
        // Counts showings because a dialog that opened and closed again would be invisible at the
        // end and pass the second check.
        ShowCounter showings(EditDialog());
        MainButton("SpeedButton9")->click();
        Settle();
        EXPECT_EQ(showings.shown, 0);
        EXPECT_FALSE(EditDialog()->isVisible());
    }
    const std::string today = TTbfunc().TodayText();
};

TEST_F(EditCommandTest, LoadsAndReplacesTheSelectedSiteByItsNumberAfterSortingAndDeleting) {
    StartWithSites();
    Main()->ListView1ColumnClick(1);  // sorted by name: Alpha, Mid, Zeta
    // Moves Mid from the third stored line to the second while its number stays 7, so a place
    // remembered from before would now be wrong.
    ASSERT_TRUE(Store().DeleteSite("0"));
    Main()->FillList();
    ASSERT_TRUE(SelectMainRow(Main(), "7"));
    ASSERT_EQ(Main()->SelectedNumber(), std::optional<std::string>("7"));

    MessageBoxAnswerer answerer;
    // The expectations in the callback count for nothing if it is never called; this flag makes
    // that case fail, and also the case of another dialog opening.
    bool ran = false;
    // Has to be arranged before the click on SpeedButton9, which does not return until the
    // callback has closed the dialog.
    WhenModalShown([&](QWidget* dialog) {
        ran = dialog == EditDialog();
        EXPECT_EQ(Edit("Edit1")->text(), "Mid");
        EXPECT_EQ(Edit("Edit2")->text(), "http://mid.example");
        EXPECT_EQ(Edit("Edit3")->text(), "mo");
        EXPECT_EQ(Edit("Edit4")->text(), "mpw");
        EXPECT_EQ(Edit("Edit5")->text(), "m@mid.example");
        EXPECT_FALSE(Check("CheckBox1")->isChecked());
        EXPECT_EQ(DialogLabel("Label7")->text(), "21.01.2021");
        EXPECT_EQ(DialogLabel("Label8")->text(), "22.01.2021");
        Edit("Edit1")->setText("Middle");
        Edit("Edit4")->setText("new pw");
        Find<QPushButton>(EditDialog(), "SpeedButton1")->click();
    });
    MainButton("SpeedButton9")->click();
    EXPECT_TRUE(ran);
    EXPECT_EQ(EditDialog()->result(), QDialog::Accepted);
    EXPECT_EQ(answerer.Count(), 0);
    EXPECT_EQ(folder.Read("passwords.cvl"),
              "4|Alpha|http://alpha.example|al|a@alpha.example|-1|11.12.2013|14.12.2013\r\n"
              "7|Middle|http://mid.example|mo|m@mid.example|0|21.01.2021|" + today + "\r\n");
    EXPECT_EQ(folder.Read("encoded.cvl"), EncodedPassword("apw") + "\r\n" + EncodedPassword("new pw") + "\r\n");
    // An edit uses no new number, and the deletion does not give 0 back: next stays at 8 while the
    // total has dropped from 3 to 2.
    EXPECT_EQ(Store().NextNumber(), 8);
    EXPECT_EQ(Store().SiteTotal(), 2);
    // The main window refilled its lists with the saved site.
    EXPECT_EQ(Column(1), QStringList({"Alpha", "Middle"}));
}

TEST_F(EditCommandTest, DoesNotOpenWithoutASiteToShow) {
    StartWithSites();
    MessageBoxAnswerer answerer;
    ClearMainSelection(Main());
    ASSERT_EQ(Main()->SelectedNumber(), std::nullopt);
    EditExpectingNoShowing();
    // A row whose site is gone from the store.
    ASSERT_TRUE(SelectMainRow(Main(), "4"));
    // The list is not refilled, so row 4 stays selected although its site is gone.
    ASSERT_TRUE(Store().DeleteSite("4"));
    // Read after the deletion, so that the comparison shows whether the Edit command wrote
    // anything.
    const std::string stored = folder.Read("passwords.cvl");
    EditExpectingNoShowing();
    EXPECT_EQ(answerer.Count(), 0);
    EXPECT_EQ(folder.Read("passwords.cvl"), stored);
}

TEST_F(EditCommandTest, ADamagedLineIsReportedAndTheDialogDoesNotOpen) {
    folder.Write("passwords.cvl", "3|Broken|a|u|e|maybe|01.01.2020|01.01.2020\r\n");
    folder.Write("encoded.cvl", EncodedPassword("pw") + "\r\n");
    folder.Write("settings.cvl", SettingsText("[index]\r\nnext=4\r\ntotal=1\r\n"));
    // Set up before the start, so that a box shown while the window opens is answered as well.
    // boxesBefore keeps such boxes out of the count.
    MessageBoxAnswerer answerer;
    StartOnFolder();
    ASSERT_TRUE(SelectMainRow(Main(), "3"));
    const int boxesBefore = answerer.Count();
    EditExpectingNoShowing();
    ASSERT_EQ(answerer.Count(), boxesBefore + 1);
    EXPECT_EQ(answerer.Last().caption, "Corvalen");
    // The text thrown by LoadSite() has no full stop; the main window's box shows it with one.
    EXPECT_EQ(answerer.Last().text, "'maybe' is not a valid boolean value.");
}

// What another program gets from the X primary selection (empty when it
// gets nothing). This program answers the request, so it keeps handling
// events meanwhile.
QString PrimarySelectionForOthers() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")});
    EXPECT_TRUE(xclip.waitForStarted(5000)) << "xclip is needed";
    // qWaitFor runs the event loop while it waits. QProcess::waitForFinished() would block it, and
    // the request from xclip would stay unanswered until the time ran out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 5000));
    // A failed run of xclip counts as nothing offered, the same as an empty selection.
    return xclip.exitCode() == 0 ? QString::fromUtf8(xclip.readAllStandardOutput()) : QString();
}

// Runs under an X server: the offscreen platform has no primary selection.
using PrimarySelectionOnADesktop = EditDialogTest;

TEST_F(PrimarySelectionOnADesktop, APasswordSelectedInTheFieldNeverReachesIt) {
    StartWithSites();
    ASSERT_TRUE(edit->LoadSite("4"));
    // Without a primary selection the password cases would pass for the wrong reason, as nothing
    // could ever reach it.
    ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection());
    struct Case {
        const char* field;
        const char* how;
        std::function<void(QLineEdit*)> select;
        QString othersGet;
    };
    const auto allByKeys = [](QLineEdit* field) { QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier); };
    const auto toTheStart = [](QLineEdit* field) {
        // Puts the cursor at the end without marking, so that Shift+Home selects the whole text.
        field->end(false);
        QTest::keyClick(field, Qt::Key_Home, Qt::ShiftModifier);
    };
    const auto drag = [](QLineEdit* field) {
        // Starts and ends 4 pixels inside the field, so the drag passes over all of its text.
        QTest::mousePress(field, Qt::LeftButton, {}, QPoint(4, 10));
        QTest::mouseMove(field, QPoint(field->width() - 4, 10));
        QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(field->width() - 4, 10));
    };
    const Case cases[] = {
        {"Edit4", "Ctrl+A", allByKeys, ""},
        {"Edit4", "Shift+Home", toTheStart, ""},
        {"Edit4", "drag", drag, ""},
        // Any other field offers its text as usual.
        {"Edit3", "Ctrl+A", allByKeys, "al"},
        {"Edit3", "drag", drag, "al"},
    };
    RunModal(edit.get(), [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.field) + " by " + c.how);
            QLineEdit* field = Edit(c.field);
            // Three cases in a row use Edit4; a selection left by one could otherwise hide that
            // the next selects nothing.
            field->deselect();
            c.select(field);
            // An empty answer from the primary selection means something only if text really is
            // selected in the field.
            ASSERT_TRUE(field->hasSelectedText()) << "the selection stays in the field";
            EXPECT_EQ(PrimarySelectionForOthers(), c.othersGet);
        }
        // Still copied on purpose.
        QTest::keyClick(Edit("Edit4"), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Edit("Edit4"), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "apw");
        edit->reject();
    });
}

}  // namespace

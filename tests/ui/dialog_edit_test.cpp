// Editing the site of the main list's selected row: found by its record
// number, saved with its number and date added kept and today's date stamped.
#include <QDir>

#include "dialog_test_support.h"
#include "store/Coders.h"
#include "store/safe_write.h"
#include "store/tb_functions.h"
#include "ui/ovix_unit_edit.h"
#include "ui/ovix_unit_main.h"

namespace {

// Three sites numbered 0, 4 and 7 (three deleted in between), stored out of name order.
const std::string kLines =
    "0|Zeta|http://zeta.example|zed|z@zeta.example|0|01.02.2003|04.05.2006\r\n"
    "4|Alpha|http://alpha.example|al|a@alpha.example|-1|11.12.2013|14.12.2013\r\n"
    "7|Mid|http://mid.example|mo|m@mid.example|0|21.01.2021|22.01.2021\r\n";

class EditDialogTest : public DialogTest {
protected:
    void StartWithSites() {
        folder.Write("passwords.cvl", kLines);
        folder.Write("encoded.cvl", EncodedPassword("zpw") + "\r\n" + EncodedPassword("apw") + "\r\n" + EncodedPassword("mpw") + "\r\n");
        Start(SettingsText("[index]\r\nnext=8\r\ntotal=3\r\n"));
        ovixMain->FillList();
    }
    QLineEdit* Edit(const char* name) { return Find<QLineEdit>(ovixEdit, name); }
    QCheckBox* Check(const char* name) { return Find<QCheckBox>(ovixEdit, name); }
    QLabel* Label(const char* name) { return Find<QLabel>(ovixEdit, name); }
    const std::string today = TTbfunc().TodayText();
};

TEST_F(EditDialogTest, LoadsAndReplacesTheSelectedSiteByItsNumberAfterSortingAndDeleting) {
    StartWithSites();
    ovixMain->ListView1ColumnClick(1);  // sorted by name: Alpha, Mid, Zeta
    ASSERT_TRUE(Store().DeleteSite("0"));
    ovixMain->FillList();
    ASSERT_TRUE(SelectMainRow("7"));
    ASSERT_EQ(ovixMain->SelectedNumber(), std::optional<std::string>("7"));

    MessageBoxAnswerer answerer;
    const int result = RunModal(ovixEdit, [&] {
        EXPECT_EQ(Edit("Edit1")->text(), "Mid");
        EXPECT_EQ(Edit("Edit2")->text(), "http://mid.example");
        EXPECT_EQ(Edit("Edit3")->text(), "mo");
        EXPECT_EQ(Edit("Edit4")->text(), "mpw");
        EXPECT_EQ(Edit("Edit5")->text(), "m@mid.example");
        EXPECT_FALSE(Check("CheckBox1")->isChecked());
        EXPECT_EQ(Label("Label7")->text(), "21.01.2021");
        EXPECT_EQ(Label("Label8")->text(), "22.01.2021");
        Edit("Edit1")->setText("Middle");
        Edit("Edit4")->setText("new pw");
        Find<QPushButton>(ovixEdit, "SpeedButton1")->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(answerer.Count(), 0);
    EXPECT_EQ(folder.Read("passwords.cvl"),
              "4|Alpha|http://alpha.example|al|a@alpha.example|-1|11.12.2013|14.12.2013\r\n"
              "7|Middle|http://mid.example|mo|m@mid.example|0|21.01.2021|" + today + "\r\n");
    EXPECT_EQ(folder.Read("encoded.cvl"), EncodedPassword("apw") + "\r\n" + EncodedPassword("new pw") + "\r\n");
    EXPECT_EQ(Store().NextNumber(), 8);
    EXPECT_EQ(Store().SiteTotal(), 2);
}

TEST_F(EditDialogTest, SavingUnchangedStampsTodayAndKeepsNumberAndDateAdded) {
    StartWithSites();
    const std::string settingsBefore = folder.Read("settings.cvl");
    ASSERT_TRUE(SelectMainRow("0"));
    RunModal(ovixEdit, [&] { PressKey(Edit("Edit2"), Qt::Key_Return); });
    EXPECT_EQ(folder.Read("passwords.cvl"),
              "0|Zeta|http://zeta.example|zed|z@zeta.example|0|01.02.2003|" + today + "\r\n" +
                  kLines.substr(kLines.find("4|")));
    EXPECT_EQ(folder.Read("settings.cvl"), settingsBefore);
}

TEST_F(EditDialogTest, NewsletterBoxRoundTripsAndKeepsItsStateOnEnter) {
    StartWithSites();
    ASSERT_TRUE(SelectMainRow("4"));
    RunModal(ovixEdit, [&] {
        EXPECT_TRUE(Check("CheckBox1")->isChecked());
        Check("CheckBox1")->setChecked(false);
        PressKey(Check("CheckBox1"), Qt::Key_Enter);
        EXPECT_FALSE(Check("CheckBox1")->isChecked());
    });
    EXPECT_EQ(Store().SiteLines()[1], "4|Alpha|http://alpha.example|al|a@alpha.example|0|11.12.2013|" + today);

    ASSERT_TRUE(SelectMainRow("4"));
    RunModal(ovixEdit, [&] {
        EXPECT_FALSE(Check("CheckBox1")->isChecked());
        Check("CheckBox1")->setChecked(true);
        Find<QPushButton>(ovixEdit, "SpeedButton1")->click();
    });
    EXPECT_EQ(Store().SiteLines()[1], "4|Alpha|http://alpha.example|al|a@alpha.example|-1|11.12.2013|" + today);
}

TEST_F(EditDialogTest, CancelEscAndCloseBoxStoreNothing) {
    StartWithSites();
    const std::function<void()> closers[] = {
        [this] { Find<QPushButton>(ovixEdit, "SpeedButton2")->click(); },
        [this] { PressKey(Edit("Edit1"), Qt::Key_Escape); },
        [this] { PressKey(Check("CheckBox1"), Qt::Key_Escape); },
        [] { ovixEdit->close(); },
    };
    for (const auto& close : closers) {
        ASSERT_TRUE(SelectMainRow("7"));
        const int result = RunModal(ovixEdit, [&] {
            Edit("Edit1")->setText("changed");
            close();
        });
        EXPECT_EQ(result, QDialog::Rejected);
    }
    EXPECT_EQ(folder.Read("passwords.cvl"), kLines);
}

TEST_F(EditDialogTest, RefusesIncompleteInputAndBreakingCharacters) {
    StartWithSites();
    ASSERT_TRUE(SelectMainRow("7"));
    MessageBoxAnswerer answerer;
    RunModal(ovixEdit, [&] {
        Edit("Edit4")->clear();
        Find<QPushButton>(ovixEdit, "SpeedButton1")->click();
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.Last().text, "Insufficent data entered. Please fill the needed data.");
        Edit("Edit4")->setText("pw");
        Edit("Edit3")->setText("m|o");
        PressKey(Edit("Edit3"), Qt::Key_Return);
        ASSERT_EQ(answerer.Count(), 2);
        EXPECT_EQ(answerer.Last().caption, "Error");
        EXPECT_EQ(answerer.Last().text, "The Username must not contain the character \"|\" or a line break.");
        EXPECT_TRUE(ovixEdit->isVisible());
        ovixEdit->reject();
    });
    EXPECT_EQ(folder.Read("passwords.cvl"), kLines);
}

TEST_F(EditDialogTest, DoesNotOpenWithoutASiteToShow) {
    StartWithSites();
    MessageBoxAnswerer answerer;
    ClearMainSelection();
    ASSERT_EQ(ovixMain->SelectedNumber(), std::nullopt);
    EXPECT_EQ(ExecExpectingNoShowing(ovixEdit), QDialog::Rejected);
    // A row whose site is gone from the store.
    ASSERT_TRUE(SelectMainRow("4"));
    ASSERT_TRUE(Store().DeleteSite("4"));
    const std::string stored = folder.Read("passwords.cvl");
    EXPECT_EQ(ExecExpectingNoShowing(ovixEdit), QDialog::Rejected);
    EXPECT_FALSE(ovixEdit->isVisible());
    EXPECT_EQ(answerer.Count(), 0);
    EXPECT_EQ(folder.Read("passwords.cvl"), stored);
}

TEST_F(EditDialogTest, ADamagedLineIsReportedAndTheDialogDoesNotOpen) {
    folder.Write("passwords.cvl", "3|Broken|a|u|e|maybe|01.01.2020|01.01.2020\r\n");
    folder.Write("encoded.cvl", EncodedPassword("pw") + "\r\n");
    MessageBoxAnswerer answerer;
    Start(SettingsText("[index]\r\nnext=4\r\ntotal=1\r\n"));
    ovixMain->FillList();
    ASSERT_TRUE(SelectMainRow("3"));
    const int boxesBefore = answerer.Count();
    EXPECT_EQ(ExecExpectingNoShowing(ovixEdit), QDialog::Rejected);
    ASSERT_EQ(answerer.Count(), boxesBefore + 1);
    EXPECT_EQ(answerer.Last().caption, "Corvalen");
    EXPECT_EQ(answerer.Last().text, "'maybe' is not a valid boolean value.");
    EXPECT_FALSE(ovixEdit->isVisible());
}

TEST_F(EditDialogTest, AFailedWriteIsReportedAndTheDialogStaysOpen) {
    StartWithSites();
    ASSERT_TRUE(QDir(folder.Path()).mkdir(QString::fromStdString(TempPathFor("encoded.cvl"))));
    ASSERT_TRUE(SelectMainRow("7"));
    MessageBoxAnswerer answerer;
    RunModal(ovixEdit, [&] {
        Edit("Edit1")->setText("Renamed");
        Find<QPushButton>(ovixEdit, "SpeedButton1")->click();
        EXPECT_TRUE(ovixEdit->isVisible());
        EXPECT_EQ(Edit("Edit1")->text(), "Renamed");
        ovixEdit->reject();
    });
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.Last().caption, "Corvalen");
    EXPECT_EQ(folder.Read("passwords.cvl"), kLines);
    EXPECT_EQ(Store().SiteLines()[2], "7|Mid|http://mid.example|mo|m@mid.example|0|21.01.2021|22.01.2021");
}

}  // namespace

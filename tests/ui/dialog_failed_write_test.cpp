// A write that fails in any dialog: the error report comes up, the dialog
// stays open with what the user typed, and the files and the store keep what
// they had; once the file can be written again, the same input goes through.
#include <QDir>
#include <functional>
#include <memory>

#include "dialog_test_support.h"
#include "store/safe_write.h"
#include "store/tb_functions.h"
#include "ui/ovix_uni_sett.h"
#include "ui/ovix_unit_add.h"
#include "ui/ovix_unit_edit.h"

namespace {

const std::string kOldLine = "0|Old|a|u|e|0|01.01.2020|01.01.2020\r\n";
const std::string kMidLine = "7|Mid|http://mid.example|mo|m@mid.example|0|21.01.2021|22.01.2021\r\n";

struct FailedWrite {
    const char* dialog;
    std::string passwords, encoded, settings;
    // The name in the folder that a directory blocks, so that no write there can succeed.
    std::string blocked;
    std::function<std::unique_ptr<QDialog>(SiteStore& store)> make;
    // What the user types; Edit1 keeps typed afterwards.
    QString typed;
    std::function<void(QDialog* dialog)> typeMore;
    // Checks of the store and files after the refusal, and after the retry (none: no retry).
    std::function<void(const SiteStore& store, const DataFolder& folder)> unchanged;
    std::function<void(QDialog* dialog, const SiteStore& store, const DataFolder& folder,
                       const MessageBoxAnswerer& answerer)>
        retried;
};

template <class Control>
Control* In(QDialog* dialog, const char* name) {
    return Find<Control>(dialog, name);
}

TEST(FailedWriteTest, IsReportedAndTheDialogStaysOpenWithWhatWasTyped) {
    const std::string today = TTbfunc().TodayText();
    const std::vector<FailedWrite> cases = {
        {"Add", kOldLine, EncodedPassword("old") + "\r\n", "[index]\r\nnext=1\r\ntotal=1\r\n", TempPathFor("encoded.cvl"),
         [](SiteStore& store) -> std::unique_ptr<QDialog> { return MakeAddDialog(store); }, "New",
         [](QDialog* dialog) {
             In<QLineEdit>(dialog, "Edit4")->setText("pw");
             In<QLineEdit>(dialog, "Edit3")->setText("me");
         },
         [](const SiteStore& store, const DataFolder& folder) {
             EXPECT_EQ(store.SiteLines().size(), 1u);
             EXPECT_EQ(store.CodedPasswords().size(), 1u);
             EXPECT_EQ(store.NextNumber(), 1);
             EXPECT_EQ(folder.Read("passwords.cvl"), kOldLine);
         },
         // Once the file can be written again the same site is stored under the next number.
         [today](QDialog* dialog, const SiteStore& store, const DataFolder& folder,
                 const MessageBoxAnswerer& answerer) {
             In<QCheckBox>(dialog, "CheckBox2")->setChecked(false);
             In<QPushButton>(dialog, "SpeedButton1")->click();
             ASSERT_EQ(answerer.Count(), 2);
             EXPECT_EQ(answerer.Last().caption, "New Website");
             EXPECT_EQ(folder.Read("passwords.cvl"), kOldLine + "1|New||me||0|" + today + "|" + today + "\r\n");
             EXPECT_EQ(folder.Read("encoded.cvl"),
                       EncodedPassword("old") + "\r\n" + EncodedPassword("pw") + "\r\n");
             EXPECT_EQ(store.NextNumber(), 2);
         }},
        {"Edit", kMidLine, EncodedPassword("mpw") + "\r\n", "[index]\r\nnext=8\r\ntotal=1\r\n", TempPathFor("encoded.cvl"),
         [](SiteStore& store) -> std::unique_ptr<QDialog> {
             std::unique_ptr<TovixEdit> edit = MakeEditDialog(store);
             EXPECT_TRUE(edit->LoadSite("7"));
             return edit;
         },
         "Renamed", {},
         [](const SiteStore& store, const DataFolder& folder) {
             EXPECT_EQ(folder.Read("passwords.cvl"), kMidLine);
             EXPECT_EQ(store.SiteLines()[0], kMidLine.substr(0, kMidLine.size() - 2));
         },
         {}},
        {"Settings", "", "", "[default]\r\nweb=http://\r\n", "settings.cvl",
         [](SiteStore& store) -> std::unique_ptr<QDialog> { return MakeSettingsDialog(store); }, "ftp://", {},
         // The values were taken before the write, as the program keeps them for the run.
         [](const SiteStore& store, const DataFolder&) { EXPECT_EQ(store.Settings().WebPrefix, "ftp://"); }, {}},
    };
    for (const FailedWrite& c : cases) {
        SCOPED_TRACE(c.dialog);
        DataFolder folder;
        if (!c.passwords.empty()) folder.Write("passwords.cvl", c.passwords);
        if (!c.encoded.empty()) folder.Write("encoded.cvl", c.encoded);
        folder.Write("settings.cvl", c.settings);
        SiteStore store(folder.PathBytes());
        store.LoadRegs();
        const std::unique_ptr<QDialog> dialog = c.make(store);
        // A folder where the new file belongs cannot be written, even by root.
        QFile::remove(folder.File(QString::fromStdString(c.blocked)));
        ASSERT_TRUE(QDir(folder.Path()).mkdir(QString::fromStdString(c.blocked)));

        MessageBoxAnswerer answerer;
        RunModal(dialog.get(), [&] {
            In<QLineEdit>(dialog.get(), "Edit1")->setText(c.typed);
            if (c.typeMore) c.typeMore(dialog.get());
            In<QPushButton>(dialog.get(), "SpeedButton1")->click();
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(In<QLineEdit>(dialog.get(), "Edit1")->text(), c.typed);
            ASSERT_EQ(answerer.Count(), 1);
            EXPECT_EQ(answerer.Last().caption, "Corvalen");
            EXPECT_EQ(answerer.Last().icon, QMessageBox::Critical);
            c.unchanged(store, folder);
            if (c.retried) {
                ASSERT_TRUE(QDir(folder.Path()).rmdir(QString::fromStdString(c.blocked)));
                c.retried(dialog.get(), store, folder, answerer);
            }
            if (dialog->isVisible()) dialog->reject();
        });
    }
}

}  // namespace

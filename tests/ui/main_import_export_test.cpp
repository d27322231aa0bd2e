// Import and Export from the main window: the site list's context menu and
// Ctrl+I / Ctrl+E, a file chosen in the file dialog, the user told what
// happens before anything is changed or written.
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "main_windows_test_support.h"
#include "store/csv_import.h"

namespace {

// The numbers 0 and 3 leave a gap that shows how an import numbers its rows. The outer spaces of
// the first password and the "|" in the second have to survive an export and the reading back;
// "-1" reads back as true, "0" as false.
const std::vector<TestSite> kSites = {
    {"0", "Technews", "http://technews.example", "tom", "tom@mail.example", "-1", " s3cret "},
    {"3", "Mailbox", "http://mail.example", "anna", "", "0", "p|w"},
};

const std::string kBitwarden =
    "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\n"
    ",,login,Bank,,,0,https://bank.example.com,alice,s3cr3t,\n"
    "Work,1,note,Shopping list,\"eggs, milk\",,0,,,,\n"
    ",,login,Shop,,,0,https://shop.example.net,bob,hunter2,\n";

class ImportExportTest : public MainWindowsTest {
protected:
    // Runs the command; the file dialog it opens picks path, or is cancelled
    // for an empty path.
    void RunWithFile(QAction* command, const QString& path) {
        // Set from inside the callback, so a command that opens no file dialog, or some other
        // modal window, fails the check at the end.
        bool chosen = false;
        // The callback has to be in place before the trigger: it refers to locals of this method,
        // and the check right after trigger() expects the dialog to have come and gone.
        WhenModalShown([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            chosen = true;
            if (path.isEmpty()) return dialog->reject();
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it, not its override
        });
        command->trigger();
        EXPECT_TRUE(chosen);
    }
};

TEST_F(ImportExportTest, ImportAddsTheRowsItReadAfterTellingWhatItLeavesOut) {
    Start(kSites);
    folder.Write("bitwarden.csv", kBitwarden);
    MessageBoxAnswerer answerer(QMessageBox::Yes);
    RunWithFile(Item("ImportSites1"), folder.File("bitwarden.csv"));
    // An assertion that ends the test, because the next lines index both boxes: first the
    // question, then the result.
    ASSERT_EQ(answerer.Count(), 2);
    EXPECT_EQ(answerer.Boxes()[0].text, "Import 2 sites from this Bitwarden export?\n\n1 row left out:\n"
                                        "line 3: it is a Bitwarden \"note\" item, not a login");
    EXPECT_EQ(answerer.Boxes()[1].text, "2 sites imported.");
    EXPECT_EQ(Column(1), QStringList({"Technews", "Mailbox", "Bank", "Shop"}));
    // The highest number in use is 3, so the new sites get 4 and 5. Counting rows would have given
    // 2 and then 3, which Mailbox already holds.
    EXPECT_EQ(Column(0), QStringList({"0", "3", "4", "5"}));
    // The coded passwords form a list of their own; its last entry has to belong to Shop, the last
    // row.
    EXPECT_EQ(Store().CodedPasswords().back(), EncodedPassword("hunter2"));
}

TEST_F(ImportExportTest, ImportChangesNothingWhenRefusedCancelledOrNoCsv) {
    Start(kSites);
    folder.Write("bitwarden.csv", kBitwarden);
    folder.Write("notes.csv", "\"notes, never closed\n");
    // The header is recognised, but the row has a password and neither name, address nor user, so
    // it yields no site.
    folder.Write("logins.csv", "name,url,username,password\n,,,pw\n");
    struct Case {
        const char* name;
        QString file;
        QStringList boxes;
    };
    const Case cases[] = {
        {"answered No", "bitwarden.csv", {"Import 2 sites from this Bitwarden export?"}},
        {"file dialog cancelled", "", {}},
        {"not CSV", "notes.csv", {"This is not a CSV file: the quoted field that starts on line 1 is never closed."}},
        {"no site", "logins.csv", {"This Chromium export holds no site that can be imported."}},
    };
    // Read once, ahead of all cases, and compared byte for byte after each one.
    const std::string before = folder.Read("passwords.cvl");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxAnswerer answerer(QMessageBox::No);
        // An empty file name goes on as an empty path, which tells RunWithFile to cancel, without
        // passing through folder.File.
        RunWithFile(Item("ImportSites1"), c.file.isEmpty() ? QString() : folder.File(c.file));
        QStringList shown;
        // Just the first line of each box is compared, so the list of left out rows under the
        // question plays no part here.
        for (const auto& box : answerer.Boxes()) shown << box.text.section('\n', 0, 0);
        EXPECT_EQ(shown, c.boxes);
        EXPECT_EQ(folder.Read("passwords.cvl"), before);
        EXPECT_EQ(List()->model()->rowCount(), 2);
    }
}

TEST_F(ImportExportTest, ExportWarnsThenWritesAFileForTheOwnerOnlyThatReadsBackAsTheSites) {
    Start(kSites);
    {
        MessageBoxAnswerer answerer(QMessageBox::Cancel);
        // A file dialog that comes up all the same is closed and noted.
        bool fileChosen = false;
        QTimer watch;
        // The timer also fires in the event loop of a modal dialog, so trigger() can return even
        // if a file dialog opens. RunWithFile would not do here, since it demands one.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                fileChosen = true;
                dialog->close();
            }
        });
        watch.start(5);
        Item("ExportSites1")->trigger();
        EXPECT_FALSE(fileChosen) << "no file is chosen once the user cancelled";
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.Last().icon, QMessageBox::Warning);
        EXPECT_TRUE(answerer.Last().text.contains("every password in the clear")) << answerer.Last().text.toStdString();
    }
    // The block above has ended the first answerer and the watch, so nothing cancels the warning
    // or closes the file dialog this time.
    MessageBoxAnswerer answerer(QMessageBox::Ok);
    RunWithFile(Item("ExportSites1"), folder.File("out.csv"));
    ASSERT_EQ(answerer.Count(), 2);
    EXPECT_EQ(answerer.Last().text, "2 sites exported to " + folder.File("out.csv") + ".");
    struct stat info {};
    ASSERT_EQ(::stat(folder.File("out.csv").toLocal8Bit().constData(), &info), 0);
    // The mask drops the file type and keeps all permission bits: 0600 is read and write for the
    // owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // The import's own reader takes the file apart, so the comparison covers every field of a site
    // and ties the two formats together.
    const CsvSiteImport readBack = ReadCsvSiteImport(folder.Read("out.csv"));
    const std::vector<SiteEntry> sites = {
        {"Technews", "http://technews.example", "tom", "tom@mail.example", " s3cret ", true},
        {"Mailbox", "http://mail.example", "anna", "", "p|w", false}};
    EXPECT_EQ(readBack.sites, sites);
}

TEST_F(ImportExportTest, FileDialogsStartAtHomeThenWhereTheLastFileWasAndExportProposesAName) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray userHome = qgetenv("HOME");
    // Set before Start, so that the program comes up with the temporary home; the last line of the
    // test puts the old value back.
    qputenv("HOME", QFile::encodeName(home.path()));
    Start(kSites);
    // Resolves symbolic links, through which a temporary folder may be reached, so both sides of
    // the comparison name the folder alike.
    const auto canonical = [](const QString& path) { return QFileInfo(path).canonicalFilePath(); };
    struct Step {
        const char* command;
        QString pick;  // empty: the dialog is cancelled
        QString startsIn, proposed;
    };
    // The steps build on each other and their order matters: the second picks a file in the data
    // folder, so the third and fourth start there, whichever command runs.
    const Step steps[] = {
        {"ImportSites1", "", home.path(), ""},  // a cancelled dialog leaves the folder as it was
        {"ExportSites1", folder.File("out.csv"), home.path(), "corvalen-sites.csv"},
        {"ImportSites1", "", folder.Path(), ""},
        {"ExportSites1", "", folder.Path(), "corvalen-sites.csv"},
    };
    MessageBoxAnswerer answerer(QMessageBox::Ok);
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.command) + " picking " + step.pick.toStdString());
        bool shown = false;
        WhenModalShown([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            shown = true;
            EXPECT_EQ(canonical(dialog->directory().absolutePath()), canonical(step.startsIn));
            const QStringList selected = dialog->selectedFiles();
            const QString proposed = selected.isEmpty() ? QString() : QFileInfo(selected.first()).fileName();
            // In an open dialog with nothing selected, Qt may report the folder itself as the
            // selection, so the name is compared for saving only.
            if (dialog->acceptMode() == QFileDialog::AcceptSave) {
                EXPECT_EQ(proposed, step.proposed);
            }
            if (step.pick.isEmpty()) return dialog->reject();
            dialog->selectFile(step.pick);
            static_cast<QDialog*>(dialog)->accept();
        });
        Item(step.command)->trigger();
        EXPECT_TRUE(shown);
    }
    EXPECT_TRUE(QFileInfo::exists(folder.File("out.csv")));
    qputenv("HOME", userHome);
}

TEST_F(ImportExportTest, TheSiteListsMenuAndKeysReachBoth) {
    Start(kSites);
    QMenu* popup = Main()->findChild<QMenu*>("Popup");
    for (const auto& [name, key] : {std::pair{"ImportSites1", Qt::Key_I}, std::pair{"ExportSites1", Qt::Key_E}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(popup->actions().contains(Item(name)));
        // Export warns first; Ok lets it go on to the file dialog.
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        bool opened = false;
        WhenModalShown([&](QWidget* modal) {
            // Whatever window came up is closed, so the key press returns even when it was not a
            // file dialog.
            opened = qobject_cast<QFileDialog*>(modal) != nullptr;
            modal->close();
        });
        QApplication::setActiveWindow(Main());  // the keys belong to the main window
        QTest::keyClick(Main(), key, Qt::ControlModifier);
        EXPECT_TRUE(opened);
    }
}

}  // namespace

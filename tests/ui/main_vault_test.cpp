// The main window on a vault: it starts locked behind the unlock view, opens
// with the right master password only, and locks again from the tray, by
// Ctrl+L, after idle time and when the desktop's screen locks, closing what
// is open without saving and taking our password off the clipboard.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include "main_windows_test_support.h"
#include "platform/clipboard_guard.h"
#include "platform/idle_watch.h"
#include "platform/screen_lock_watch.h"
#include "store/vault_file.h"

namespace {

const std::vector<TestSite> kSites = {
    {"0", "Technews", "http://technews.example", "tom", "tom@mail.example", "-1", "s3cret"},
    {"1", "Mailbox", "http://mail.example", "anna", "anna@mail.example", "0", "pw"},
};
const std::string kMaster = "correct horse battery";

// Processes events until done says so; false when it never did within a few seconds.
bool WaitUntil(const std::function<bool()>& done) {
    for (int waited = 0; waited < 5000; waited += 10) {
        if (done()) return true;
        QTest::qWait(10);
    }
    return done();
}

// Sites whose every text is found again by a word of it, wherever it was left;
// the first one's texts are longer than the detail panel's labels, which then
// carry them whole as tool tip and description.
const std::vector<TestSite> kTracedSites = {
    {"0", "Quillborough Antiquarian Booksellers Guild of the North",
     "http://quillborough-antiquarian.example/members/sign-in/with/a/long/path", "quillborough_member_account",
     "quillborough.member.account@postbox.example", "-1", "Wq9#Zr4!Lp2$Xk7&Vm5*Tn8^Hb3@Jd6%Yc1"},
    {"1", "Marrowfield", "http://marrowfield.example", "marrowuser", "marrow@post.example", "0", "Pz4!marrowpw"},
};
// Master passwords typed into the Master Password dialog before an idle lock.
const std::string kTracedNewMaster = "Garnet otter 4471 lantern";
// A word of each text above, looked for without regard to case.
const QStringList kTracedWords = {"quillborough", "Wq9#Zr4", "marrow", "Pz4!", "correct horse", "garnet otter"};

// Every text of the program's windows that a user or a screen reader can
// reach, and what the fields' undo would bring back.
QStringList EveryTextOfTheWindows() {
    QStringList texts;
    const auto add = [&texts](const QString& text) {
        if (!text.isEmpty()) texts << text;
    };
    const int roles[] = {Qt::DisplayRole, Qt::ToolTipRole, Qt::StatusTipRole, Qt::WhatsThisRole, Qt::AccessibleTextRole,
                         Qt::AccessibleDescriptionRole, Qt::EditRole};
    for (QWidget* widget : QApplication::allWidgets()) {
        for (const QString& text : {widget->toolTip(), widget->accessibleName(), widget->accessibleDescription(),
                                    widget->windowTitle(), widget->statusTip(), widget->whatsThis()})
            add(text);
        if (auto* label = qobject_cast<QLabel*>(widget)) add(label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(button->text());
        if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            add(field->text());
            add(field->placeholderText());
            for (int step = 0; step < 1000 && field->isUndoAvailable(); ++step) {
                field->undo();
                add(field->text());
            }
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
            const QAbstractItemModel* model = view->model();
            for (int row = 0; row < model->rowCount(); ++row)
                for (int column = 0; column < model->columnCount(); ++column)
                    for (const int role : roles) add(model->index(row, column).data(role).toString());
        }
        for (const QAction* action : widget->actions()) {
            add(action->text());
            add(action->toolTip());
        }
    }
    return texts;
}

QStringList TextsWithTracedWords() {
    QStringList found;
    for (const QString& text : EveryTextOfTheWindows())
        for (const QString& word : kTracedWords)
            if (text.contains(word, Qt::CaseInsensitive)) found << text;
    return found;
}

class VaultWindowTest : public MainWindowsTest {
protected:
    // The sites behind a master password, then the program started anew on them.
    void StartOnVault(const std::vector<TestSite>& sites = kSites) {
        Start(sites);
        Store().TurnOnVault(kMaster, kMinimumVaultKdf);
        Stop();
        StartOnFolder();
    }

    QWidget* UnlockView() const { return Main()->findChild<QWidget*>("UnlockView"); }
    QString UnlockMessage() const { return Label("Label18"); }
    void TypeAndUnlock(const std::string& password) const {
        auto* field = Main()->findChild<QLineEdit*>("MasterPassword");
        field->setText(QString::fromStdString(password));
        Main()->findChild<QPushButton*>("Unlock")->click();
    }
    // What the window shows of the sites: the list's names and the detail panel's name.
    QStringList Shown() const { return Column(1) << Label("Label2") << CompactNames(); }
    void ExpectLocked() const {
        EXPECT_TRUE(Store().Locked());
        EXPECT_TRUE(UnlockView()->isVisible());
        EXPECT_FALSE(List()->isVisible());
        EXPECT_EQ(Shown(), QStringList{""});
        EXPECT_FALSE(Main()->findChild<QWidget*>("GroupBox1")->isEnabled());
        for (const char* button : {"ToolButton1", "ToolButton3", "ToolButton13", "SpeedButton9", "SpeedButton10"})
            EXPECT_FALSE(MainButton(button)->isEnabled()) << button;
        EXPECT_FALSE(Item("ExportSites1")->isEnabled());
        EXPECT_FALSE(Item("Lock1")->isEnabled());
    }
    void ExpectOpenOn(const std::vector<TestSite>& sites) const {
        EXPECT_FALSE(Store().Locked());
        QStringList names;
        for (const TestSite& site : sites) names << QString::fromStdString(site.name);
        EXPECT_EQ(Column(1), names);
    }
    void ExpectOpen() const {
        EXPECT_FALSE(Store().Locked());
        EXPECT_FALSE(UnlockView()->isVisible());
        EXPECT_EQ(Column(1), (QStringList{"Technews", "Mailbox"}));
        EXPECT_EQ(Label("Label2"), "Technews");
        EXPECT_TRUE(MainButton("ToolButton3")->isEnabled());
        EXPECT_TRUE(Item("Lock1")->isVisible());
        EXPECT_TRUE(Item("Lock1")->isEnabled());
    }
};

TEST_F(VaultWindowTest, StartsLockedAndOpensWithTheRightMasterPasswordOnly) {
    StartOnVault();
    ExpectLocked();
    const std::string vault = folder.Read(kVaultFileName);
    const QStringList filesBefore = QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden);

    TypeAndUnlock("wrong one");
    ExpectLocked();
    EXPECT_EQ(UnlockMessage(), QString::fromLatin1(kWrongMasterPassword));
    // The field is emptied for the next try.
    EXPECT_EQ(Main()->findChild<QLineEdit*>("MasterPassword")->text(), "");
    EXPECT_EQ(folder.Read(kVaultFileName), vault);
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden), filesBefore);

    TypeAndUnlock(kMaster);
    ExpectOpen();
    EXPECT_EQ(UnlockMessage(), "");
}

// Unlocked by keyboard, the keys go on in the list, on the row selected before
// the lock (the first one at the start); nothing typed waits in the hidden
// field for the next unlock.
TEST_F(VaultWindowTest, AnUnlockGivesTheListTheFocusOnTheRowSelectedBeforeTheLock) {
    StartOnVault();
    QApplication::setActiveWindow(Main());
    auto* field = Main()->findChild<QLineEdit*>("MasterPassword");
    ASSERT_EQ(QApplication::focusWidget(), field);
    // No command that needs the sites answers its key while they are locked.
    ShowCounter addShown(Main()->AddDialog());
    QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(addShown.shown, 0);
    const auto typeAndEnter = [field] {
        QTest::keyClicks(field, QString::fromStdString(kMaster));
        QTest::keyClick(field, Qt::Key_Return);
    };
    typeAndEnter();
    ASSERT_FALSE(Store().Locked());
    EXPECT_EQ(QApplication::focusWidget(), List());
    EXPECT_EQ(SelectedRow(), 0);
    QTest::keyClick(List(), Qt::Key_Down);
    EXPECT_EQ(SelectedRow(), 1);

    field->setText("typed while hidden");
    QTest::keyClick(List(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(Store().Locked());
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), field);
    typeAndEnter();
    ASSERT_FALSE(Store().Locked());
    EXPECT_EQ(QApplication::focusWidget(), List());
    EXPECT_EQ(SelectedRow(), 1);
    EXPECT_EQ(Label("Label2"), "Mailbox");
    QTest::keyClick(List(), Qt::Key_Up);
    EXPECT_EQ(SelectedRow(), 0);
}

// The locked view looks like the list it stands in for, white, and a refusal
// shows as an error, told to screen readers with the field.
TEST_F(VaultWindowTest, TheUnlockViewIsWhiteAndARefusalShowsAsAnError) {
    StartOnVault();
    const QColor white = List()->palette().color(QPalette::Base);
    const QImage view = UnlockView()->grab().toImage();
    EXPECT_EQ(view.pixelColor(4, 4), white);
    // The flat button has no face of its own.
    auto* unlock = Main()->findChild<QPushButton*>("Unlock");
    EXPECT_EQ(view.pixelColor(unlock->x() + 3, unlock->y() + unlock->height() / 2), white);

    TypeAndUnlock("wrong one");
    auto* failure = Main()->findChild<QLabel*>("Label18");
    const QImage said = failure->grab().toImage();
    int red = 0;
    for (int y = 0; y < said.height(); ++y)
        for (int x = 0; x < said.width(); ++x) {
            const QColor ink = said.pixelColor(x, y);
            if (ink.red() > 150 && ink.green() < 100 && ink.blue() < 100) ++red;
        }
    EXPECT_GT(red, 20);
    EXPECT_EQ(Main()->findChild<QLineEdit*>("MasterPassword")->accessibleDescription(),
              QString::fromLatin1(kWrongMasterPassword));
    TypeAndUnlock(kMaster);
    EXPECT_EQ(Main()->findChild<QLineEdit*>("MasterPassword")->accessibleDescription(), "");
}

TEST_F(VaultWindowTest, ADamagedVaultSaysWhyAndWritesNothing) {
    StartOnVault();
    std::string vault = folder.Read(kVaultFileName);
    vault[vault.size() / 2] = char(vault[vault.size() / 2] ^ 0x40);
    folder.Write(kVaultFileName, vault);
    TypeAndUnlock(kMaster);
    ExpectLocked();
    EXPECT_FALSE(UnlockMessage().isEmpty());
    EXPECT_NE(UnlockMessage(), QString::fromLatin1(kWrongMasterPassword));
    EXPECT_EQ(folder.Read(kVaultFileName), vault);
}

// After a session that showed the sites everywhere they show (detail panel,
// compact panel, search results, Add and Edit dialogs) and typed master
// passwords, an idle lock over the Master Password dialog leaves none of
// their texts in any window, shown, hidden, in a model or in an undo history.
TEST_F(VaultWindowTest, ALockLeavesNoSiteTextAndNoMasterPasswordInAnyWindow) {
    StartOnVault(kTracedSites);
    TypeAndUnlock(kMaster);
    ASSERT_FALSE(Store().Locked());
    ClickRow(1);
    ClickRow(0);
    ASSERT_FALSE(Main()->findChild<QLabel*>("Label7")->toolTip().isEmpty()) << "the password label is not shortened";
    InPanel([this] { EXPECT_FALSE(Panel()->DetailLines().isEmpty()); });
    WhenModalShown([](QWidget* search) {
        search->findChild<QLineEdit*>("Edit1")->setText("Quillborough");
        search->findChild<QPushButton*>("SpeedButton1")->click();
    });
    MainButton("ToolButton13")->click();
    ASSERT_EQ(Column(1).size(), 1);
    WhenModalShown([](QWidget* add) {
        add->findChild<QLineEdit*>("Edit1")->setText("Marrowfield Two");
        add->findChild<QLineEdit*>("Edit4")->setText("Pz4!another");
        add->findChild<QLineEdit*>("Edit4")->setText("Pz4!typed over");
        add->close();
    });
    MainButton("ToolButton3")->click();
    WhenModalShown([](QWidget* edit) { edit->close(); });
    MainButton("SpeedButton9")->click();
    Main()->ClipboardGuard()->CopyPassword(QString::fromStdString(kTracedSites[0].password));

    bool closedByLock = false;
    WhenModalShown([&](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("Edit1")->setText(QString::fromStdString(kMaster));
        dialog->findChild<QLineEdit*>("Edit2")->setText(QString::fromStdString(kTracedNewMaster));
        dialog->findChild<QLineEdit*>("Edit3")->setText(QString::fromStdString(kTracedNewMaster));
        Main()->IdleWatch()->SetDelay([] { return std::chrono::milliseconds(150); });
        Main()->IdleWatch()->Start();
        // A lock replaces the dialog with a new one: the old one may be gone.
        const QPointer<QWidget> shown(dialog);
        closedByLock = WaitUntil([shown] { return !shown || !shown->isVisible(); });
        if (!closedByLock) shown->close();
    });
    Item("MasterPassword1")->trigger();
    ASSERT_TRUE(closedByLock);
    ASSERT_TRUE(Store().Locked());
    Settle();
    EXPECT_EQ(TextsWithTracedWords(), QStringList{});

    // The dialogs made afresh work as before.
    TypeAndUnlock(kMaster);
    ExpectOpenOn(kTracedSites);
    bool loaded = false;
    WhenModalShown([&](QWidget* edit) {
        loaded = edit == Main()->EditDialog() &&
                 edit->findChild<QLineEdit*>("Edit4")->text() == QString::fromStdString(kTracedSites[0].password);
        edit->close();
    });
    MainButton("SpeedButton9")->click();
    EXPECT_TRUE(loaded);
}

// Each way of locking, with the Edit dialog open on a changed name and our
// password on the clipboard: the dialog closes unsaved, the password leaves
// the clipboard, the sites are gone from the window and the store.
TEST_F(VaultWindowTest, EveryWayOfLockingClosesDialogsUnsavedAndClearsTheClipboard) {
    StartOnVault();
    TypeAndUnlock(kMaster);
    ASSERT_FALSE(Store().Locked());
    struct Way {
        const char* name;
        const char* opener;          // the button that opens the window locking closes
        std::function<void()> lock;  // run while that window is up
    };
    const Way ways[] = {
        {"tray item", "SpeedButton9", [this] { Item("Lock1")->trigger(); }},
        {"idle time", "SpeedButton9",
         [this] {
             Main()->IdleWatch()->SetDelay([] { return std::chrono::milliseconds(150); });
             Main()->IdleWatch()->Start();
         }},
        {"tray item over the compact panel", "ToolButton1", [this] { Item("Lock1")->trigger(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (Store().Locked()) TypeAndUnlock(kMaster);
        ASSERT_FALSE(Store().Locked());
        Main()->IdleWatch()->SetDelay([] { return std::chrono::milliseconds(0); });
        Main()->IdleWatch()->Start();
        Main()->ClipboardGuard()->CopyPassword("s3cret");
        bool closedByLock = false;
        WhenModalShown([&](QWidget* modal) {
            if (auto* name = modal->findChild<QLineEdit*>("Edit1")) name->setText("Renamed");
            way.lock();
            // A lock replaces the dialog with a new one: the old one may be gone.
            const QPointer<QWidget> shown(modal);
            closedByLock = WaitUntil([shown] { return !shown || !shown->isVisible(); });
            if (!closedByLock) shown->close();  // so the test goes on to fail, not hang
        });
        MainButton(way.opener)->click();
        EXPECT_TRUE(closedByLock);
        ExpectLocked();
        EXPECT_EQ(ClipboardText(), "");
        TypeAndUnlock(kMaster);
        ExpectOpen();  // "Technews" kept its name
    }
}

TEST_F(VaultWindowTest, CtrlLLocksAndIdleTimeZeroNeverDoes) {
    StartOnVault();
    TypeAndUnlock(kMaster);
    Main()->IdleWatch()->SetDelay([] { return std::chrono::milliseconds(0); });
    Main()->IdleWatch()->Start();
    QTest::qWait(200);
    EXPECT_FALSE(Store().Locked());
    QApplication::setActiveWindow(Main());
    QTest::keyClick(Main(), Qt::Key_L, Qt::ControlModifier);
    ExpectLocked();
}

TEST_F(VaultWindowTest, InputKeepsTheIdleLockAway) {
    StartOnVault();
    TypeAndUnlock(kMaster);
    Main()->IdleWatch()->SetDelay([] { return std::chrono::milliseconds(300); });
    Main()->IdleWatch()->Start();
    for (int k = 0; k < 8; ++k) {
        QTest::qWait(100);
        QTest::mouseMove(List()->viewport(), QPoint(10 + k, 10));
        QTest::keyClick(List(), Qt::Key_Down);
    }
    EXPECT_FALSE(Store().Locked());
    EXPECT_TRUE(WaitUntil([this] { return Store().Locked(); }));
    ExpectLocked();
}

TEST_F(VaultWindowTest, TheDesktopsScreenLockLocks) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) GTEST_SKIP() << "no dbus-daemon for a private session bus";
    QProcess bus;
    bus.start(daemon, {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    StartOnVault();
    TypeAndUnlock(kMaster);
    {
        QDBusConnection program = QDBusConnection::connectToBus(address, QStringLiteral("program"));
        QDBusConnection desktop = QDBusConnection::connectToBus(address, QStringLiteral("desktop"));
        ASSERT_TRUE(Main()->ScreenLockWatch()->Listen(program));
        const auto send = [&](bool active) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                             QStringLiteral("org.freedesktop.ScreenSaver"),
                                                             QStringLiteral("ActiveChanged"));
            signal << active;
            ASSERT_TRUE(desktop.send(signal));
        };
        // The screen saver going off locks nothing.
        send(false);
        QTest::qWait(300);
        EXPECT_FALSE(Store().Locked());
        send(true);
        EXPECT_TRUE(WaitUntil([this] { return Store().Locked(); }));
        ExpectLocked();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("program"));
    QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    bus.kill();
    bus.waitForFinished();
}

// Another writer of the same folder: a change is read with the key kept in
// memory; a new master password set elsewhere locks, and that one opens it.
TEST_F(VaultWindowTest, AChangeOnDiskIsShownAndANewMasterPasswordLocks) {
    StartOnVault();
    TypeAndUnlock(kMaster);
    SiteStore other(folder.PathBytes());
    other.LoadRegs();
    other.Unlock(kMaster);
    other.AddSite(SiteEntry{"Forum", "http://forum.example", "ed", "ed@mail.example", "pw3", false});
    // Seen by the window's watch of the files, with no help from the test.
    EXPECT_TRUE(WaitUntil([this] { return List()->model()->rowCount() == 3; }));
    EXPECT_EQ(Column(1), (QStringList{"Technews", "Mailbox", "Forum"}));

    Main()->ClipboardGuard()->CopyPassword("s3cret");
    other.ChangeMasterPassword(kMaster, "new master", kMinimumVaultKdf);
    Main()->CheckFilesOnDisk();
    ExpectLocked();
    EXPECT_EQ(ClipboardText(), "");
    TypeAndUnlock(kMaster);
    EXPECT_EQ(UnlockMessage(), QString::fromLatin1(kWrongMasterPassword));
    TypeAndUnlock("new master");
    EXPECT_EQ(Column(1), (QStringList{"Technews", "Mailbox", "Forum"}));
}

// A sync tool's conflicting copy of the vault, under the same master password,
// is merged at the unlock and said so.
TEST_F(VaultWindowTest, AConflictingCopyIsMergedAtTheUnlockAndSaidSo) {
    Start(kSites);
    Store().TurnOnVault(kMaster, kMinimumVaultKdf);
    const std::string common = folder.Read(kVaultFileName);
    Store().AddSite(SiteEntry{"Forum", "http://forum.example", "ed", "ed@mail.example", "pw3", false});
    const std::string theirs = folder.Read(kVaultFileName);
    Stop();
    folder.Write(kVaultFileName, common);
    folder.Write("sites.sync-conflict-20261216-101010-ABCDEFG.cvault", theirs);
    StartOnFolder();
    ExpectLocked();
    MessageBoxAnswerer answerer;
    TypeAndUnlock(kMaster);
    EXPECT_EQ(Column(1), (QStringList{"Technews", "Mailbox", "Forum"}));
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.Last().icon, QMessageBox::Information);
    EXPECT_TRUE(answerer.Last().text.startsWith("Corvalen merged 1 conflicting copy of its files that a sync program "
                                                "left beside them: 1 site came in."))
        << answerer.Last().text.toStdString();
}

// Settings' button and the tray item open the one Master Password dialog over
// what is open, able to take the keys.
TEST_F(VaultWindowTest, SettingsAndTheTrayOpenTheMasterPasswordDialog) {
    Start(kSites);
    bool fromSettings = false;
    WhenModalShown([&](QWidget* settings) {
        WhenModalShown([&](QWidget* dialog) {
            fromSettings = dialog == Main()->MasterPasswordDialog() && QApplication::activeModalWidget() == dialog;
            dialog->close();
        });
        settings->findChild<QPushButton*>("SpeedButton4")->click();
        settings->close();
    });
    MainButton("ToolButton2")->click();
    EXPECT_TRUE(fromSettings);

    bool fromTray = false;
    WhenModalShown([&](QWidget* dialog) {
        fromTray = dialog == Main()->MasterPasswordDialog();
        dialog->close();
    });
    Item("MasterPassword1")->trigger();
    EXPECT_TRUE(fromTray);
    // Without a master password there is nothing to lock.
    EXPECT_FALSE(Item("Lock1")->isVisible());
}

TEST_F(VaultWindowTest, ExportAsksForTheMasterPasswordAgain) {
    StartOnVault();
    TypeAndUnlock(kMaster);
    struct Case {
        std::string typed;
        QString firstBox;
    } cases[] = {
        {"wrong one", QString::fromLatin1(kWrongMasterPassword)},
        {kMaster, "The export file will hold every password in the clear"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MessageBoxAnswerer answerer(QMessageBox::Cancel);
        bool asked = false;
        WhenModalShown([&](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            asked = true;
            EXPECT_EQ(dialog->textEchoMode(), QLineEdit::Password);
            dialog->setTextValue(QString::fromStdString(c.typed));
            dialog->accept();
        });
        Item("ExportSites1")->trigger();
        EXPECT_TRUE(asked);
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_TRUE(answerer.Last().text.startsWith(c.firstBox)) << answerer.Last().text.toStdString();
    }
}

}  // namespace

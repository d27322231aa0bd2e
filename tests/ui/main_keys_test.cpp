// The main window from the keyboard: every command has a key, named in its
// button's hint and in the site list's menu; the site commands act on the
// row the keyboard selected.
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "main_windows_test_support.h"

namespace {

const std::vector<TestSite> kSites = {
    {"0", "Technews", "http://technews.example", "tom", "tom@mail.example", "-1", "s3cret"},
    {"1", "Mailbox", "http://mail.example", "anna", "anna@mail.example", "0", "pw"},
};

class MainKeysTest : public MainWindowsTest {
protected:
    void StartWithFocusOnTheList() {
        Start(kSites);
        QApplication::setActiveWindow(Main());
        List()->setFocus();
    }
    // The key pressed where the focus is, as the user presses it.
    void Press(const QKeySequence& key) const {
        const QKeyCombination combination = key[0];
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Main();
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    }
};

// Each key opens its window; the button's hint names it after the hint of its own.
TEST_F(MainKeysTest, EachToolBarKeyOpensItsWindowAndIsNamedInTheHint) {
    StartWithFocusOnTheList();
    struct Case {
        const char* button;
        QString hint;
        QKeySequence key;
        QWidget* window;
    };
    const Case cases[] = {
        {"ToolButton3", "Add New Site", QKeySequence(Qt::CTRL | Qt::Key_N), Main()->AddDialog()},
        {"ToolButton2", "Program Settings", QKeySequence(Qt::CTRL | Qt::Key_Comma), Main()->SettingsDialog()},
        {"ToolButton13", "Find Web", QKeySequence(Qt::CTRL | Qt::Key_F), Main()->SearchDialog()},
        {"ToolButton9", "About", QKeySequence(Qt::CTRL | Qt::Key_F1), Main()->AboutWindow()},
        {"ToolButton10", "Internet Links", QKeySequence(Qt::CTRL | Qt::Key_K), Main()->LinksWindow()},
        {"ToolButton1", "Show Small Panel", QKeySequence(Qt::CTRL | Qt::Key_M), Panel()},
        {"SpeedButton9", "Edit WebSite", QKeySequence(Qt::Key_F2), Main()->EditDialog()},
        {"SpeedButton3", "Edit WebSite", QKeySequence(Qt::Key_F2), Main()->EditDialog()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        EXPECT_EQ(MainButton(c.button)->toolTip(), c.hint + " (" + c.key.toString(QKeySequence::NativeText) + ")");
        QWidget* opened = nullptr;
        WhenModalShown([&](QWidget* modal) {
            opened = modal;
            modal->close();
        });
        Press(c.key);
        EXPECT_EQ(opened, c.window);
        QApplication::setActiveWindow(Main());
        List()->setFocus();
    }
}

// After the keyboard moved the selection, the keys act on the selected row,
// not on the site the detail panel showed before: the list's menu, which
// shows the keys, does the same when opened on the row.
TEST_F(MainKeysTest, SiteKeysActOnTheRowTheKeyboardSelected) {
    StartWithFocusOnTheList();
    EXPECT_EQ(Item("CopyUsername1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_EQ(Item("CopyPassword1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(Item("EditWebSite1")->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(Item("DeleteWebSite1")->shortcut(), QKeySequence(Qt::Key_Delete));

    QTest::keyClick(List(), Qt::Key_Down);
    ASSERT_EQ(SelectedRow(), 1);
    Press(QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_EQ(ClipboardText(), "anna");
    // The password goes through the guard that takes it off the clipboard again.
    Press(QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(ClipboardText(), "pw");
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("x-kde-passwordManagerHint"));
    EXPECT_EQ(Label("Label2"), "Mailbox");
    {
        ShellOpenRecorder opened;
        Press(QKeySequence(Qt::CTRL | Qt::Key_O));
        EXPECT_EQ(opened.Targets(), QStringList{"http://mail.example"});
    }
    // Enter on the row edits it.
    for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        QString loaded;
        WhenModalShown([&](QWidget* modal) {
            loaded = modal->findChild<QLineEdit*>("Edit1")->text();
            modal->close();
        });
        QApplication::setActiveWindow(Main());
        List()->setFocus();
        QTest::keyClick(List(), enter);
        EXPECT_EQ(loaded, "Mailbox");
    }
    // Delete asks first; No keeps the site.
    MessageBoxAnswerer answerer(QMessageBox::No);
    QApplication::setActiveWindow(Main());
    List()->setFocus();
    Press(QKeySequence(Qt::Key_Delete));
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.Last().text, "Are you sure that you want to delete this WebSite?");
    answerer.SetAnswer(QMessageBox::Yes);
    QApplication::setActiveWindow(Main());
    Press(QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(Column(1), QStringList{"Technews"});
}

}  // namespace

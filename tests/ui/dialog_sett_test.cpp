// The settings dialog: filled from the values at every showing, "Save" takes
// and writes them, every other way out takes nothing.

#include <QSpinBox>

#include "store/vault_file.h"

#include "dialog_test_support.h"
#include "ui/clipboard_settings.h"
#include "ui/ovix_uni_sett.h"
#include "ui/ovix_unit_add.h"

namespace {

// The boxes are mixed, tray and splash off, exit and flat on, so a box that ignored the file would
// not go unnoticed. There is no clearclipboard key, which the first rows of the delay test count
// on.
const std::string kSettings =
    "[index]\r\nnext=12\r\ntotal=5\r\n"
    "[default]\r\nweb=http://\r\nuser=jdoe\r\nemail=jdoe@mail.example\r\n"
    "[main]\r\ntray=0\r\nexit=1\r\n"
    "[visual]\r\nsplash=0\r\nflat=1\r\n";

class SettingsDialogTest : public DialogTest {
protected:
    // Hides the base's Start() and builds the dialog on the store started there. A test may call
    // it again with other settings; the earlier dialog is then destroyed, so pointers to its
    // children have to be fetched anew.
    void Start(const std::string& settings) {
        DialogTest::Start(settings);
        sett = MakeSettingsDialog(Store());
    }
    QLineEdit* Edit(const char* name) { return Find<QLineEdit>(sett.get(), name); }
    QCheckBox* Check(const char* name) { return Find<QCheckBox>(sett.get(), name); }
    // The seven values as the controls show them.
    std::vector<std::string> Shown() {
        // The order is web, user, email, then tray, exit, splash and flat, whose boxes are
        // CheckBox1, 2, 6 and 3. Entry 3 is therefore tray.
        std::vector<std::string> shown;
        for (const char* edit : {"Edit1", "Edit2", "Edit3"}) shown.push_back(Edit(edit)->text().toStdString());
        for (const char* box : {"CheckBox1", "CheckBox2", "CheckBox6", "CheckBox3"})
            shown.push_back(Check(box)->isChecked() ? "on" : "off");
        return shown;
    }
    // Each value differs from the one in kSettings, so every one of the seven shows whether it was
    // saved or dropped.
    void ChangeEverything() {
        Edit("Edit1")->setText("https://");
        Edit("Edit2")->setText("");
        Edit("Edit3")->setText("me @example");
        Check("CheckBox1")->setChecked(true);
        Check("CheckBox2")->setChecked(false);
        Check("CheckBox6")->setChecked(true);
        Check("CheckBox3")->setChecked(false);
    }
    std::unique_ptr<TovixSett> sett;
};

TEST_F(SettingsDialogTest, ShowsTheValuesAndSavesWhatTheUserSet) {
    Start(kSettings);
    const int result = RunModal(sett.get(), [&] {
        EXPECT_EQ(Shown(), (std::vector<std::string>{"http://", "jdoe", "jdoe@mail.example", "off", "on", "off", "on"}));
        ChangeEverything();
        Find<QPushButton>(sett.get(), "SpeedButton1")->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);

    // A second store reading the folder afresh sees what was saved, counters untouched.
    SiteStore reread(folder.PathBytes());
    reread.LoadRegs();
    EXPECT_EQ(reread.Settings().WebPrefix, "https://");
    EXPECT_EQ(reread.Settings().DefaultUser, "");
    EXPECT_EQ(reread.Settings().DefaultEmail, "me @example");
    EXPECT_TRUE(reread.Settings().MinimizeToTray);
    EXPECT_FALSE(reread.Settings().ConfirmExit);
    EXPECT_TRUE(reread.Settings().ShowSplash);
    EXPECT_FALSE(reread.Settings().FlatButtons);
    EXPECT_EQ(reread.NextNumber(), 12);
    EXPECT_EQ(reread.SiteTotal(), 5);
    // The running store has to take the values as well as the file, since the Add dialog below is
    // filled from it.
    EXPECT_EQ(Store().Settings().WebPrefix, "https://");
    EXPECT_FALSE(Store().Settings().FlatButtons);

    // New sites start with the new defaults.
    const std::unique_ptr<TovixAdd> add = MakeAddDialog(Store());
    RunModal(add.get(), [&] {
        EXPECT_EQ(Find<QLineEdit>(add.get(), "Edit2")->text(), "https://");
        EXPECT_EQ(Find<QLineEdit>(add.get(), "Edit3")->text(), "");
        EXPECT_EQ(Find<QLineEdit>(add.get(), "Edit5")->text(), "me @example");
        add->reject();
    });
}

TEST_F(SettingsDialogTest, ALongDefaultAddressKeepsItsLastCharacterWhole) {
    // Cut at 2,047 bytes, the text would end in C3, the first half of the letter, and no longer be
    // valid UTF-8.
    const std::string address = std::string(2046, 'a') + "\xc3\xa9";  // 2047 characters, 2048 bytes
    Start(SettingsText("[default]\r\nweb=" + address + "\r\n"));
    const QString shown = QString(2046, 'a') + QString::fromUtf8("\xc3\xa9");
    RunModal(sett.get(), [&] {
        EXPECT_EQ(Find<QLineEdit>(sett.get(), "Edit1")->text(), shown);
        sett.get()->close();
    });
    const std::unique_ptr<TovixAdd> add = MakeAddDialog(Store());
    RunModal(add.get(), [&] {
        EXPECT_EQ(Find<QLineEdit>(add.get(), "Edit2")->text(), shown) << "a new site starts with it";
        add->close();
    });
}

TEST_F(SettingsDialogTest, SavingUnchangedWritesAllSevenKeys) {
    // None of the seven keys is in this file, so the dialog shows what a missing key stands for:
    // an empty text or a checked box.
    Start("[index]\r\nnext=3\r\ntotal=2\r\n");
    RunModal(sett.get(), [&] {
        EXPECT_EQ(Shown(), (std::vector<std::string>{"", "", "", "on", "on", "on", "on"}));
        Find<QPushButton>(sett.get(), "SpeedButton1")->click();
    });
    // Values equal to the defaults are written out too, and both counters are kept.
    const std::string written = folder.Read("settings.cvl");
    for (const char* key : {"email=", "user=", "web=", "tray=1", "exit=1", "splash=1", "flat=1", "next=3", "total=2"})
        EXPECT_NE(written.find(key), std::string::npos) << key << " in " << written;
}

// The delay has a dialog of its own, opened from Settings: its "Save" writes
// the delay alone, and the Settings dialog's "Save" leaves the delay alone.
TEST_F(SettingsDialogTest, TheClipboardDialogSavesTheDelayAloneUnderAKeyOfItsOwn) {
    const std::string main = "[main]\r\ntray=0\r\nexit=1\r\n";
    // Cuts kSettings behind the exit line and puts the new key there, at the end of [main] and
    // before [visual]. The % holds the place of the value.
    const std::string withKey = kSettings.substr(0, kSettings.find(main) + main.size()) + "clearclipboard=%\r\n" +
                                kSettings.substr(kSettings.find(main) + main.size());
    // Works on a copy of withKey, so it can be called for any number of values: keyed("10") turns
    // clearclipboard=% into clearclipboard=10.
    const auto keyed = [&](const std::string& value) {
        std::string text = withKey;
        return text.replace(text.find('%'), 1, value);
    };
    // Here shown is the delay expected in the spin box, set the one entered, and saved the whole
    // file expected afterwards.
    struct Case {
        std::string file;
        int shown, set;
        bool save;
        std::string saved;
    };
    // A missing key reads as 30, and 99999 as 3600, the top of the range. Whether a saved 30 is
    // written depends on the key being in the file already, as the first and fourth rows show.
    const Case cases[] = {
        {kSettings, 30, 30, true, kSettings},          // never set: no key is added
        {kSettings, 30, 10, true, keyed("10")},        // set: its own key in [main]
        {keyed("5"), 5, 0, true, keyed("0")},          // 0 switches the clearing off
        {keyed("30"), 30, 30, true, keyed("30")},      // a key once written stays
        {keyed("99999"), 3600, 45, true, keyed("45")}, // read within its range
        {keyed("5"), 5, 45, false, keyed("5")},        // closed: nothing taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " set to " + std::to_string(c.set));
        Start(c.file);
        auto* clipboard = sett->findChild<TovixClipboard*>();
        ASSERT_NE(clipboard, nullptr);
        RunModal(sett.get(), [&] {
            // The other settings changed here are not what the delay's Save saves.
            ChangeEverything();
            // Stays false when no modal window came up or when it was a different one.
            bool shown = false;
            // Registered before the button is clicked, for that click does not return until the
            // clipboard dialog is closed.
            WhenModalShown([&](QWidget* modal) {
                shown = modal == clipboard;
                auto* delay = Find<QSpinBox>(clipboard, "SpinBox1");
                EXPECT_EQ(delay->value(), c.shown);
                delay->setValue(c.set);
                Find<QPushButton>(clipboard, c.save ? "SpeedButton1" : "SpeedButton2")->click();
            });
            Find<QPushButton>(sett.get(), "SpeedButton3")->click();
            EXPECT_TRUE(shown);
            EXPECT_FALSE(clipboard->isVisible());
            EXPECT_TRUE(sett->isVisible());
            // Leaves Settings without saving, so of the changes made in this round only the delay
            // may reach the file.
            sett->reject();
        });
        // Comparing the whole file also shows that no value from ChangeEverything() slipped in.
        EXPECT_EQ(folder.Read("settings.cvl"), c.saved);
        // After a save the store has the delay entered; after closing, the one it had read.
        EXPECT_EQ(Store().Settings().ClearClipboardSeconds, c.save ? c.set : c.shown);
        EXPECT_EQ(Store().Settings().WebPrefix, "http://");
    }

    // Settings' own Save writes what it shows and keeps the delay as it is.
    Start(keyed("5"));
    RunModal(sett.get(), [&] {
        Edit("Edit1")->setText("https://");
        Find<QPushButton>(sett.get(), "SpeedButton1")->click();
    });
    std::string expected = keyed("5");
    expected.replace(expected.find("web=http://"), 11, "web=https://");
    EXPECT_EQ(folder.Read("settings.cvl"), expected);
    EXPECT_EQ(Store().Settings().ClearClipboardSeconds, 5);
}

TEST_F(SettingsDialogTest, TheClipboardDialogIsReachedAndSavedFromTheKeyboard) {
    Start(kSettings);
    auto* clipboard = sett->findChild<TovixClipboard*>();
    RunModal(sett.get(), [&] {
        bool shown = false;
        WhenModalShown([&](QWidget* modal) {
            shown = modal == clipboard;
            auto* delay = Find<QSpinBox>(clipboard, "SpinBox1");
            delay->setValue(12);
            // Enter in the spin box saves, unlike Enter in the Settings dialog itself, which does
            // nothing.
            PressKey(delay, Qt::Key_Return);
        });
        // Alt+L, its mnemonic, or Space once Tab has reached it, clicks it.
        auto* button = Find<QPushButton>(sett.get(), "SpeedButton3");
        EXPECT_EQ(button->shortcut(), QKeySequence(Qt::ALT | Qt::Key_L));
        button->click();
        EXPECT_TRUE(shown);
        EXPECT_FALSE(clipboard->isVisible());
        sett->reject();
    });
    EXPECT_EQ(Store().Settings().ClearClipboardSeconds, 12);
}

TEST_F(SettingsDialogTest, WhileLockedTheDefaultsKeptWithTheSitesShowAsLockedAndStayAsTheyAre) {
    Start(kSettings);
    // The order counts: the values are loaded, put into the vault and only then locked, so that
    // the jdoe defaults lie behind the lock.
    Store().LoadRegs();
    Store().TurnOnVault("violet kettle 42 sundial", kMinimumVaultKdf);
    Store().Lock();
    RunModal(sett.get(), [&] {
        for (const char* name : {"Edit2", "Edit3"}) {
            EXPECT_FALSE(Edit(name)->isEnabled()) << name;
            EXPECT_EQ(Edit(name)->text(), "") << name;
            EXPECT_EQ(Edit(name)->placeholderText(), "(locked)") << name;
        }
        EXPECT_FALSE(Find<QPushButton>(sett.get(), "SpeedButton4")->isEnabled());
        // The default address is not among the values locked with the sites, so it can be changed
        // and saved meanwhile.
        Edit("Edit1")->setText("https://");
        Find<QPushButton>(sett.get(), "SpeedButton1")->click();
    });
    // Unlocking brings the real defaults back. Had the empty, disabled fields been saved, both
    // would now be empty.
    Store().Unlock("violet kettle 42 sundial");
    EXPECT_EQ(Store().Settings().WebPrefix, "https://");
    EXPECT_EQ(Store().Settings().DefaultUser, "jdoe");
    EXPECT_EQ(Store().Settings().DefaultEmail, "jdoe@mail.example");
    // The same dialog, shown again, is filled afresh and enables what was locked.
    RunModal(sett.get(), [&] {
        EXPECT_TRUE(Edit("Edit2")->isEnabled());
        EXPECT_EQ(Edit("Edit2")->text(), "jdoe");
        EXPECT_TRUE(Find<QPushButton>(sett.get(), "SpeedButton4")->isEnabled());
        sett->reject();
    });
}

TEST_F(SettingsDialogTest, CloseEscAndCloseBoxTakeNothing) {
    Start(kSettings);
    const std::string fileBefore = folder.Read("settings.cvl");
    const std::function<void()> closers[] = {
        [this] { Find<QPushButton>(sett.get(), "SpeedButton2")->click(); },
        [this] { PressKey(Edit("Edit3"), Qt::Key_Escape); },
        [this] { PressKey(Check("CheckBox6"), Qt::Key_Escape); },
        [this] { sett->close(); },
    };
    // One dialog serves all four ways out, so the checks at the start of a round also show that
    // the changes of the round before are gone.
    for (const auto& close : closers) {
        const int result = RunModal(sett.get(), [&] {
            EXPECT_EQ(Shown()[0], "http://");
            EXPECT_EQ(Shown()[3], "off");
            ChangeEverything();
            close();
        });
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(Store().Settings().WebPrefix, "http://");
        EXPECT_FALSE(Store().Settings().MinimizeToTray);
        EXPECT_TRUE(Store().Settings().FlatButtons);
        EXPECT_EQ(folder.Read("settings.cvl"), fileBefore);
    }
}

TEST_F(SettingsDialogTest, EnterNeitherSavesNorCloses) {
    Start(kSettings);
    const std::string fileBefore = folder.Read("settings.cvl");
    RunModal(sett.get(), [&] {
        ChangeEverything();
        PressKey(Edit("Edit1"), Qt::Key_Return);
        // ChangeEverything() has just checked this box; if Enter toggled it, it would be off in
        // the check below.
        PressKey(Check("CheckBox1"), Qt::Key_Enter);
        EXPECT_TRUE(sett.get()->isVisible());
        EXPECT_TRUE(Check("CheckBox1")->isChecked());
        sett.get()->reject();
    });
    EXPECT_EQ(Store().Settings().WebPrefix, "http://");
    EXPECT_EQ(folder.Read("settings.cvl"), fileBefore);
}

TEST_F(SettingsDialogTest, FocusStartsAtMinimizeToTrayAndReturnsWhereItWasLeft) {
    Start(kSettings);
    RunModal(sett.get(), [&] {
        // focusWidget() names the widget that has the focus within its window even while that
        // window is not the active one.
        EXPECT_EQ(sett.get()->focusWidget(), Check("CheckBox1"));
        Edit("Edit2")->setFocus();
        sett.get()->reject();
    });
    RunModal(sett.get(), [&] {
        // The dialog is only hidden between showings, not rebuilt, so CheckBox1 gets the focus at
        // the first showing and not at each.
        EXPECT_EQ(sett.get()->focusWidget(), Edit("Edit2"));
        sett.get()->reject();
    });
}

TEST_F(SettingsDialogTest, RefusesDefaultsThatWouldBreakANewSitesLine) {
    Start(kSettings);
    const std::string fileBefore = folder.Read("settings.cvl");
    // Has to exist before Save is clicked, since the refusal opens its box inside click().
    MessageBoxAnswerer answerer;
    RunModal(sett.get(), [&] {
        // A valid change next to the bad one: the save is refused as a whole, so FlatButtons has
        // to stay on.
        Check("CheckBox3")->setChecked(false);
        // "|" separates the fields of a site's line, so the user a|b would be read as user a and
        // email b, with the later fields moved on by one.
        Edit("Edit2")->setText("a|b");
        Find<QPushButton>(sett.get(), "SpeedButton1")->click();
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.Last().caption, "Error");
        EXPECT_EQ(answerer.Last().icon, QMessageBox::Warning);
        EXPECT_EQ(answerer.Last().text,
                  "The default UserName must not contain the character \"|\" or a line break.");
        EXPECT_TRUE(sett.get()->isVisible());
        sett.get()->reject();
    });
    EXPECT_EQ(Store().Settings().DefaultUser, "jdoe");
    EXPECT_TRUE(Store().Settings().FlatButtons);
    EXPECT_EQ(folder.Read("settings.cvl"), fileBefore);
}

}  // namespace

// Adding sites: starting values from the settings, the input check, storing,
// staying open for more, keys and refused characters.

#include <QClipboard>
#include <QGuiApplication>

#include "dialog_test_support.h"
#include "store/Coders.h"
#include "store/tb_functions.h"
#include "ui/ovix_unit_add.h"

namespace {

// Runs the add dialog over a store and checks both what the user sees and the lines that end up in
// passwords.cvl and encoded.cvl. Each test calls Start() first, because it builds the store the
// dialog works on. RunModal() then runs a lambda while the dialog is open and returns the dialog's
// result. A MessageBoxAnswerer stands ready wherever a click stores or refuses a site, and it
// records the boxes. CheckBox2 decides how an add ends: checked, the dialog stays open for more;
// unchecked, it closes as accepted.
const std::string kDefaults = "[default]\r\nweb=http://www.\r\nuser=jdoe\r\nemail=jdoe@mail.example\r\n";

// The dialog is a member of this class, so it is destroyed before anything DialogTest holds.
class AddDialogTest : public DialogTest {
protected:
    // Hides DialogTest::Start() and calls it first, since the dialog can be made only once there
    // is a store to give it.
    void Start(const std::string& settings = SettingsText()) {
        DialogTest::Start(settings);
        add = MakeAddDialog(Store());
    }
    QLineEdit* Edit(const char* name) { return Find<QLineEdit>(add.get(), name); }
    QCheckBox* Check(const char* name) { return Find<QCheckBox>(add.get(), name); }
    void Click(const char* name) { Find<QPushButton>(add.get(), name)->click(); }
    // Sets the name and the password and leaves the other fields alone. With kDefaults in force
    // that makes a complete entry; without them the user name has to be set as well.
    void Fill(const QString& name, const QString& password) {
        Edit("Edit1")->setText(name);
        Edit("Edit4")->setText(password);
    }
    // Expected record lines use it twice, as a new site carries today's date both as date added
    // and as date changed.
    const std::string today = TTbfunc().TodayText();
    std::unique_ptr<TovixAdd> add;
};

TEST_F(AddDialogTest, StartsWithTheDefaultsAndStoresTheSiteAsTyped) {
    Start(SettingsText(kDefaults));
    MessageBoxAnswerer answerer;
    // Unchecked, so that the dialog closes after storing and RunModal() can return Accepted.
    Check("CheckBox2")->setChecked(false);
    const int result = RunModal(add.get(), [&] {
        EXPECT_EQ(Edit("Edit1")->text(), "");
        EXPECT_EQ(Edit("Edit2")->text(), "http://www.");
        EXPECT_EQ(Edit("Edit3")->text(), "jdoe");
        EXPECT_EQ(Edit("Edit4")->text(), "");
        EXPECT_EQ(Edit("Edit5")->text(), "jdoe@mail.example");
        EXPECT_FALSE(Check("CheckBox1")->isChecked());
        // The blanks around the name must survive, as names are not trimmed. The "|" is allowed in
        // a password because it is stored encoded in a file of its own, not in the record line
        // that "|" divides.
        Fill(" News  ", "s3cr|t pw");
        Edit("Edit2")->setText("http://www.news.example");
        Check("CheckBox1")->setChecked(true);
        Click("SpeedButton1");
    });
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.Last().caption, "New Website");
    EXPECT_EQ(answerer.Last().text, "Website succesfully added!");
    EXPECT_EQ(answerer.Last().icon, QMessageBox::Information);
    EXPECT_EQ(answerer.Last().buttons, QMessageBox::Ok);
    // The fields are number, name, address, user name, email, the state of CheckBox1 as -1 or 0,
    // date added and date changed.
    EXPECT_EQ(folder.Read("passwords.cvl"),
              "0| News  |http://www.news.example|jdoe|jdoe@mail.example|-1|" + today + "|" + today + "\r\n");
    EXPECT_EQ(folder.Read("encoded.cvl"), EncodedPassword("s3cr|t pw") + "\r\n");
    EXPECT_EQ(Store().NextNumber(), 1);
    EXPECT_EQ(Store().SiteTotal(), 1);
}

TEST_F(AddDialogTest, RefusesAnEmptyNameUserNameOrPasswordButTakesBlanks) {
    Start(SettingsText(kDefaults));
    struct Case {
        QString name, user, password;
        bool stored;
    };
    // The check is for empty, not for blank: one empty field among the three refuses the entry,
    // while three single blanks are stored.
    const Case cases[] = {
        {"", "u", "p", false}, {"n", "", "p", false}, {"n", "u", "", false},
        {"", "", "", false},   {" ", " ", " ", true},
    };
    MessageBoxAnswerer answerer;
    RunModal(add.get(), [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(("[" + c.name + "|" + c.user + "|" + c.password + "]").toStdString());
            // Store and answerer carry over from case to case, so each case is measured against
            // the counts before its click. Exactly one box appears whether the site is stored or
            // refused.
            const size_t linesBefore = Store().SiteLines().size();
            const int boxesBefore = answerer.Count();
            Fill(c.name, c.password);
            Edit("Edit3")->setText(c.user);
            // Address and email are empty in every case, also in the one that is stored, so
            // neither is required.
            Edit("Edit2")->setText("");
            Edit("Edit5")->setText("");
            Click("SpeedButton1");
            ASSERT_EQ(answerer.Count(), boxesBefore + 1);
            EXPECT_EQ(Store().SiteLines().size(), linesBefore + (c.stored ? 1 : 0));
            EXPECT_TRUE(add.get()->isVisible());
            EXPECT_EQ(Edit("Edit1")->text(), c.name);  // nothing cleared either way
            if (c.stored) {
                EXPECT_EQ(answerer.Last().caption, "New Website");
            } else {
                EXPECT_EQ(answerer.Last().caption, "Error");
                EXPECT_EQ(answerer.Last().text, "Insufficent data entered. Please fill the needed data.");
                EXPECT_EQ(answerer.Last().icon, QMessageBox::Warning);
                EXPECT_EQ(answerer.Last().buttons, QMessageBox::Ok);
            }
        }
        // CheckBox2 was left checked, so even the stored case keeps the dialog open, and the test
        // has to end the modal run itself.
        add.get()->reject();
    });
    // The stored site gets number 0, so the four refusals before it used up no number.
    EXPECT_EQ(folder.Read("passwords.cvl"), "0| || ||0|" + today + "|" + today + "\r\n");
}

TEST_F(AddDialogTest, StaysOpenForMoreSitesWithConsecutiveNumbers) {
    Start();
    MessageBoxAnswerer answerer;
    ASSERT_TRUE(Check("CheckBox2")->isChecked());
    RunModal(add.get(), [&] {
        Fill("Site", "pw");
        Edit("Edit3")->setText("me");
        Click("SpeedButton1");
        Click("SpeedButton1");
        EXPECT_TRUE(add.get()->isVisible());
        EXPECT_EQ(Edit("Edit1")->text(), "Site");  // kept for the next site
        add.get()->reject();
    });
    EXPECT_EQ(answerer.Count(), 2);
    // All of a line after its number. Address and email are empty between their bars because
    // Start() ran without kDefaults, and the two lines differ in nothing but the number.
    const std::string tail = "|Site||me||0|" + today + "|" + today + "\r\n";
    EXPECT_EQ(folder.Read("passwords.cvl"), "0" + tail + "1" + tail);
    EXPECT_EQ(folder.Read("encoded.cvl"), EncodedPassword("pw") + "\r\n" + EncodedPassword("pw") + "\r\n");
    EXPECT_EQ(Store().NextNumber(), 2);
}

TEST_F(AddDialogTest, EveryShowingAndClearFormStartAfreshButKeepOpenStays) {
    Start(SettingsText(kDefaults));
    RunModal(add.get(), [&] {
        Fill("typed", "typed");
        Edit("Edit2")->setText("typed");
        Check("CheckBox1")->setChecked(true);
        Check("CheckBox2")->setChecked(false);
        // SpeedButton2 closes the dialog without storing, so what was typed must be gone at the
        // next showing.
        Click("SpeedButton2");
    });
    // The defaults as they stand at the next showing.
    Store().Settings().WebPrefix = "https://";
    RunModal(add.get(), [&] {
        EXPECT_EQ(Edit("Edit1")->text(), "");
        EXPECT_EQ(Edit("Edit2")->text(), "https://");
        EXPECT_EQ(Edit("Edit4")->text(), "");
        EXPECT_FALSE(Check("CheckBox1")->isChecked());
        // CheckBox2 is the exception: it keeps the false from the first showing, and clearing the
        // form does not reset it either.
        EXPECT_FALSE(Check("CheckBox2")->isChecked());
        Fill("again", "again");
        Edit("Edit3")->setText("other");
        Check("CheckBox1")->setChecked(true);
        // Changed while the dialog is open, to show that SpeedButton3 reads the settings at the
        // click. "other" is replaced by "changed", not by the "jdoe" this showing began with.
        Store().Settings().DefaultUser = "changed";
        Click("SpeedButton3");
        EXPECT_EQ(Edit("Edit1")->text(), "");
        EXPECT_EQ(Edit("Edit3")->text(), "changed");
        EXPECT_EQ(Edit("Edit5")->text(), "jdoe@mail.example");
        EXPECT_FALSE(Check("CheckBox1")->isChecked());
        EXPECT_FALSE(Check("CheckBox2")->isChecked());
        add.get()->reject();
    });
    EXPECT_TRUE(Store().SiteLines().empty());
}

TEST_F(AddDialogTest, EscCancelsAndEnterAddsOnceWhereverTheFocusIs) {
    Start(SettingsText(kDefaults));
    MessageBoxAnswerer answerer;
    const int escaped = RunModal(add.get(), [&] {
        Fill("esc", "pw");
        PressKey(Edit("Edit1"), Qt::Key_Escape);
    });
    EXPECT_EQ(escaped, QDialog::Rejected);
    EXPECT_TRUE(Store().SiteLines().empty());

    // Keeps the dialog open after each Enter, so that three adds fit into one run.
    Check("CheckBox2")->setChecked(true);
    RunModal(add.get(), [&] {
        Fill("enter", "pw");
        PressKey(Edit("Edit4"), Qt::Key_Return);
        EXPECT_EQ(Store().SiteLines().size(), 1u);
        Check("CheckBox1")->setChecked(true);
        // With the focus on a check box, Enter must add the site and leave the box as it is. The
        // same is tried on CheckBox2, which would change how the dialog ends if it were toggled.
        PressKey(Check("CheckBox1"), Qt::Key_Enter);
        EXPECT_EQ(Store().SiteLines().size(), 2u);
        EXPECT_TRUE(Check("CheckBox1")->isChecked());
        Check("CheckBox1")->setChecked(false);
        PressKey(Check("CheckBox2"), Qt::Key_Return);
        EXPECT_TRUE(Check("CheckBox2")->isChecked());
        EXPECT_TRUE(add.get()->isVisible());
        add.get()->reject();
    });
    // One box for each of the three Enter presses; the run ended with Esc showed none.
    EXPECT_EQ(answerer.Count(), 3);
    ASSERT_EQ(Store().SiteLines().size(), 3u);
    // Record 1 was added while CheckBox1 was ticked, giving -1, and record 2 after it was
    // unticked, giving 0.
    EXPECT_EQ(Store().SiteLines()[1], "1|enter|http://www.|jdoe|jdoe@mail.example|-1|" + today + "|" + today);
    EXPECT_EQ(Store().SiteLines()[2], "2|enter|http://www.|jdoe|jdoe@mail.example|0|" + today + "|" + today);
}

TEST_F(AddDialogTest, RefusesFieldsThatWouldBreakTheRecordLine) {
    Start(SettingsText(kDefaults));
    struct Case {
        const char* edit;
        QString text;
        QString field;
    };
    // One bad character for each field of the record line; the password is absent because it may
    // contain a "|". The zero characters are appended as QChar, since a plain string literal would
    // end at them.
    const Case cases[] = {
        {"Edit1", "a|b", "Name"},
        {"Edit2", "http://x|y", "Address"},
        {"Edit3", QString("me") + QChar(u'\0'), "Username"},
        {"Edit5", QString("a") + QChar(u'\0') + "b", "Email"},
    };
    MessageBoxAnswerer answerer;
    RunModal(add.get(), [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.edit);
            // Puts the defaults back, so that the bad text of the case before cannot cause this
            // refusal.
            Click("SpeedButton3");
            Fill("name", "pw");
            Edit(c.edit)->setText(c.text);
            Click("SpeedButton1");
            // Last() needs a recorded box, so the test stops here if none was shown.
            ASSERT_GE(answerer.Count(), 1);
            EXPECT_EQ(answerer.Last().caption, "Error");
            EXPECT_EQ(answerer.Last().icon, QMessageBox::Warning);
            EXPECT_EQ(answerer.Last().text,
                      "The " + c.field + " must not contain the character \"|\" or a line break.");
            EXPECT_TRUE(Store().SiteLines().empty());
            EXPECT_TRUE(add.get()->isVisible());
            EXPECT_EQ(Edit(c.edit)->text(), c.text);
        }
        add.get()->reject();
    });
    EXPECT_EQ(answerer.Count(), 4);
    EXPECT_EQ(folder.Read("passwords.cvl"), "");
}

// A line break pasted into a one-line field would hide in it (and the line
// could not be stored): it becomes a blank, where it was pasted.
TEST_F(AddDialogTest, ALineBreakPastedIntoAOneLineFieldBecomesABlank) {
    Start(SettingsText(kDefaults));
    const char* const fields[] = {"Edit1", "Edit2", "Edit3", "Edit5"};
    struct Case {
        QString pasted, shown;
    };
    // A single \n or \r gives one blank, \r\n together also gives one, and \n\n gives two. So
    // "\rTwo\n\nLines" turns into a blank, "Two", two blanks and "Lines".
    const Case cases[] = {
        {"Two\nLines", "[Two Lines]"},
        {"Two\r\nLines\r\n", "[Two Lines ]"},
        {"\rTwo\n\nLines", "[ Two  Lines]"},
    };
    MessageBoxAnswerer answerer;
    Check("CheckBox2")->setChecked(false);
    RunModal(add.get(), [&] {
        for (const char* field : fields) {
            for (const Case& c : cases) {
                SCOPED_TRACE(field + (" " + c.shown).toStdString());
                QLineEdit* edit = Edit(field);
                edit->setText("[]");
                edit->setFocus();
                // Position 1 lies between the brackets, which makes leading and trailing blanks of
                // the pasted text visible.
                edit->setCursorPosition(1);
                QGuiApplication::clipboard()->setText(c.pasted);
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
                EXPECT_EQ(edit->text(), c.shown);
                // Typing goes on where the paste ended.
                QTest::keyClick(edit, Qt::Key_X);
                // The cursor must stand just before the closing bracket: "[Two Lines]" has 11
                // characters, so the x goes in at 10 and gives "[Two Linesx]".
                EXPECT_EQ(edit->text(), QString(c.shown).insert(c.shown.size() - 1, u'x'));
            }
        }
        // The user name still holds text from the loop, so a name and a password are all that is
        // needed for a complete entry.
        Edit("Edit1")->clear();
        Edit("Edit1")->setFocus();
        QGuiApplication::clipboard()->setText("Two\nLines");
        QTest::keyClick(Edit("Edit1"), Qt::Key_V, Qt::ControlModifier);
        Edit("Edit4")->setText("pw");
        Click("SpeedButton1");
    });
    EXPECT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.Last().caption, "New Website");
    ASSERT_EQ(Store().SiteLines().size(), 1u);
    // Index 0 is the record number, index 1 the name.
    EXPECT_EQ(TTbfunc().Split(std::string(Store().SiteLines()[0]), "|")[1], "Two Lines");
}

}  // namespace

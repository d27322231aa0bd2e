// The Master Password dialog: turning the master password on, changing it and
// turning it off through its fields, each refused when the fields disagree or
// the current password is wrong; and the idle time saved by its own "Save".
#include <QDir>
#include <QSpinBox>

#include "dialog_test_support.h"
#include "store/password_strength.h"
#include "store/vault_file.h"
#include "ui/master_password.h"

namespace {

// Each test starts with one site in the two plain files. The dialog works on the fixture's store,
// so what a button did is read back from Store() and from the folder.
class MasterPasswordDialogTest : public DialogTest {
protected:
    void SetUp() override {
        folder.Write("passwords.cvl", "0|Technews|http://technews.example|tom|tom@mail.example|-1|01.02.2020|03.04.2021\r\n");
        folder.Write("encoded.cvl", EncodedPassword("s3cret") + "\r\n");
        Start();
        Store().LoadRegs();
        dialog = std::make_unique<TovixMasterPassword>(
            Store(), [this](const ProgramSettings& values) { Store().SaveSettings(values); });
        // The lowest cost of deriving a key from a password, which keeps tests that turn the vault
        // on and change it several times quick.
        dialog->SetKdf(kMinimumVaultKdf);
    }
    QLineEdit* Edit(const char* name) { return Find<QLineEdit>(dialog.get(), name); }
    QPushButton* Button(const char* name) { return Find<QPushButton>(dialog.get(), name); }
    // Fills the three fields, presses the button and answers every box with
    // answer; returns the texts of the boxes that came up.
    QStringList Press(const char* button, const std::string& current, const std::string& typed,
                      const std::string& repeated, QMessageBox::StandardButton answer = QMessageBox::Yes) {
        // Has to exist before the dialog runs, because the boxes open inside click() and wait
        // there for an answer.
        MessageBoxAnswerer answerer(answer);
        RunModal(dialog.get(), [&] {
            EXPECT_TRUE(Button(button)->isVisible()) << button;
            // All three fields are set whether the button uses them or not: the steps that turn
            // the password on pass an empty current one, those that turn it off pass empty new
            // ones.
            Edit("Edit1")->setText(QString::fromStdString(current));
            Edit("Edit2")->setText(QString::fromStdString(typed));
            Edit("Edit3")->setText(QString::fromStdString(repeated));
            Button(button)->click();
            // click() comes back only when the command and its boxes are done, so this ends the
            // showing after a refusal as well as after a success.
            dialog->reject();
        });
        QStringList texts;
        for (const auto& box : answerer.Boxes()) texts << box.text;
        return texts;
    }
    bool PlainFilesThere() const {
        return QFile::exists(folder.File("passwords.cvl")) && QFile::exists(folder.File("encoded.cvl"));
    }
    // A member of the derived fixture, so it is destroyed before the base part whose Store() its
    // callback uses.
    std::unique_ptr<TovixMasterPassword> dialog;
};

TEST_F(MasterPasswordDialogTest, TurnsOnChangesAndTurnsOffRefusingWhatDisagrees) {
    const std::string plain = folder.Read("passwords.cvl");
    struct Step {
        const char* what;
        const char* button;
        std::string current, typed, repeated;
        QMessageBox::StandardButton answer;
        bool vaultAfter;
        std::string opensWith;  // a master password the vault takes afterwards
        QString firstBox;       // the start of the first box's text
    };
    // The steps share one store and build on each other: the third turns the vault on with the
    // blue whale password, the sixth changes that to the red fox one, and the seventh offers the
    // old one and must be refused. A step can't be moved or dropped without looking at those after
    // it.
    const Step steps[] = {
        {"on, mismatch", "SpeedButton3", "", "first try 1", "first try 2", QMessageBox::Ok, false, "",
         "The new master password and its repetition differ"},
        {"on, empty", "SpeedButton3", "", "", "", QMessageBox::Ok, false, "", "Please enter the new master password"},
        {"on", "SpeedButton3", "", "blue whale 7 harbour quilt", "blue whale 7 harbour quilt", QMessageBox::Ok, true, "blue whale 7 harbour quilt",
         "The sites are now stored encrypted"},
        {"change, wrong current", "SpeedButton4", "green", "red fox 9 zephyr trombone", "red fox 9 zephyr trombone", QMessageBox::Ok, true,
         "blue whale 7 harbour quilt", kWrongMasterPassword},
        {"change, mismatch", "SpeedButton4", "blue whale 7 harbour quilt", "red fox 9 zephyr trombone", "red fox 8 zephyr trombone", QMessageBox::Ok, true,
         "blue whale 7 harbour quilt", "The new master password and its repetition differ"},
        {"change", "SpeedButton4", "blue whale 7 harbour quilt", "red fox 9 zephyr trombone", "red fox 9 zephyr trombone", QMessageBox::Ok, true, "red fox 9 zephyr trombone",
         "The master password has been changed"},
        {"off, wrong current", "SpeedButton5", "blue whale 7 harbour quilt", "", "", QMessageBox::Yes, true, "red fox 9 zephyr trombone",
         kWrongMasterPassword},
        {"off, not confirmed", "SpeedButton5", "red fox 9 zephyr trombone", "", "", QMessageBox::No, true, "red fox 9 zephyr trombone",
         "Without the master password, the passwords will be stored readable again"},
        {"off", "SpeedButton5", "red fox 9 zephyr trombone", "", "", QMessageBox::Yes, false, "",
         "Without the master password, the passwords will be stored readable again"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const QStringList boxes = Press(step.button, step.current, step.typed, step.repeated, step.answer);
        // first() must not be called on an empty list, so the test stops here when no box came up.
        ASSERT_FALSE(boxes.isEmpty());
        // The first box also tells the order of the checks: when turning off with a wrong current
        // password, the complaint about it has to come before the question whether to store the
        // passwords readable.
        EXPECT_TRUE(boxes.first().startsWith(step.firstBox)) << boxes.first().toStdString();
        EXPECT_EQ(Store().HasVault(), step.vaultAfter);
        EXPECT_EQ(QFile::exists(folder.File(kVaultFileName)), step.vaultAfter);
        // The vault file takes the place of the plain pair, so the two conditions are opposites
        // after each step.
        EXPECT_EQ(PlainFilesThere(), !step.vaultAfter);
        if (step.vaultAfter) {
            EXPECT_TRUE(Store().IsMasterPassword(step.opensWith));
        }
    }
    // Turning the vault on and off again gives back the site file byte for byte, although the
    // master password changed in between.
    EXPECT_EQ(folder.Read("passwords.cvl"), plain);
}

TEST_F(MasterPasswordDialogTest, ShowsTheStrengthOfTheNewPasswordAndSavesTheIdleTime) {
    RunModal(dialog.get(), [&] {
        auto* hint = Find<QLabel>(dialog.get(), "Label4");
        EXPECT_EQ(hint->text(), "");
        Edit("Edit2")->setText("password");
        const QString weak = hint->text();
        Edit("Edit2")->setText("Tr0mbone-quilt-harbour-57-zephyr");
        EXPECT_NE(hint->text(), weak);
        EXPECT_EQ(weak.toStdString(), EstimateStrength("password").text);
        auto* minutes = Find<QSpinBox>(dialog.get(), "SpinBox1");
        EXPECT_EQ(minutes->value(), 10);
        // setValue() works even though the box is disabled as long as there is no master password.
        minutes->setValue(3);
        Button("SpeedButton1")->click();
    });
    // A second store reads the folder, so the minutes must have reached the file and not just the
    // first store's memory.
    SiteStore reread(folder.PathBytes());
    reread.LoadRegs();
    EXPECT_EQ(reread.Settings().LockMinutes, 3);
}

}  // namespace

namespace {

TEST_F(MasterPasswordDialogTest, AWeakNewPasswordIsTakenOnlyWhenTheUserInsistsAndTurningOffDefaultsToNo) {
    struct Step {
        const char* what;
        const char* button;
        std::string current, typed;
        QMessageBox::StandardButton answer;
        bool vaultAfter;
        std::string opensWith;
    };
    // Here too a step starts from what the one before left: the first answer leaves no vault, the
    // second makes one that opens with abc, and the third must leave abc in force.
    const Step steps[] = {
        {"weak, not insisted", "SpeedButton3", "", "abc", QMessageBox::No, false, ""},
        {"weak, insisted", "SpeedButton3", "", "abc", QMessageBox::Yes, true, "abc"},
        {"change to a weak one, not insisted", "SpeedButton4", "abc", "1234", QMessageBox::No, true, "abc"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        MessageBoxAnswerer answerer(step.answer);
        RunModal(dialog.get(), [&] {
            Edit("Edit1")->setText(QString::fromStdString(step.current));
            Edit("Edit2")->setText(QString::fromStdString(step.typed));
            Edit("Edit3")->setText(QString::fromStdString(step.typed));
            Button(step.button)->click();
            dialog->reject();
        });
        ASSERT_FALSE(answerer.Boxes().isEmpty());
        // Only the first box is looked at, because a password taken after Yes brings up a further
        // message.
        const auto& question = answerer.Boxes().first();
        EXPECT_TRUE(question.text.startsWith("This master password is weak")) << question.text.toStdString();
        EXPECT_TRUE(question.text.endsWith("Use it anyway?"));
        EXPECT_EQ(question.defaultButton, QMessageBox::No);
        EXPECT_EQ(Store().HasVault(), step.vaultAfter);
        if (step.vaultAfter) {
            EXPECT_TRUE(Store().IsMasterPassword(step.opensWith));
        }
    }
    // Turning it off makes every password readable: Enter alone must not do it.
    MessageBoxAnswerer answerer(QMessageBox::No);
    // This relies on the vault the loop left behind, which still opens with abc.
    RunModal(dialog.get(), [&] {
        Edit("Edit1")->setText("abc");
        Button("SpeedButton5")->click();
        dialog->reject();
    });
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.Last().defaultButton, QMessageBox::No);
    EXPECT_TRUE(Store().HasVault());
}

TEST_F(MasterPasswordDialogTest, WorksFromTheKeyboardAlone) {
    RunModal(dialog.get(), [&] {
        // Tab reaches every button of the state shown, in the order they stand.
        QStringList chain;
        QWidget* w = Edit("Edit2");
        // Qt's focus chain is a ring through the window's widgets, so the walk ends where it
        // began. The condition is tested at the end because start and stop are the same widget.
        do {
            // Hidden, disabled and mouse-only widgets are in the ring too, though Tab passes them
            // by. Names starting with qt_ belong to Qt's inner widgets, such as the line edit
            // inside a spin box.
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
                !w->objectName().startsWith("qt_"))
                chain << w->objectName();
            w = w->nextInFocusChain();
        } while (w != Edit("Edit2"));
        // SpeedButton4 and SpeedButton5, which change the master password and turn it off, must be
        // missing while there is none.
        EXPECT_EQ(chain, (QStringList{"Edit2", "Edit3", "SpeedButton3", "SpeedButton2", "SpeedButton1"}));
        for (const char* name : {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4", "SpeedButton5"})
            EXPECT_TRUE(Button(name)->text().contains('&')) << name;
        // Idle locking means nothing without a master password.
        EXPECT_FALSE(Find<QSpinBox>(dialog.get(), "SpinBox1")->isEnabled());
        // Enter in the repeated field turns the master password on.
        Edit("Edit2")->setText("violet kettle 42 sundial");
        Edit("Edit3")->setText("violet kettle 42 sundial");
        Edit("Edit3")->setFocus();
        // Turning the password on ends with a message box, which needs its answer before the key
        // press can return.
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        PressKey(Edit("Edit3"), Qt::Key_Return);
        EXPECT_TRUE(Store().HasVault());
        // The open dialog follows the new state at once, without being shown again.
        EXPECT_TRUE(Find<QSpinBox>(dialog.get(), "SpinBox1")->isEnabled());
        dialog->reject();
    });
}

TEST_F(MasterPasswordDialogTest, ALongStrengthHintIsShownWholeAtAnyFontSize) {
    for (const int pixels : {11, 16}) {
        SCOPED_TRACE(pixels);
        QFont font = dialog->font();
        font.setPixelSize(pixels);
        dialog->setFont(font);
        RunModal(dialog.get(), [&] {
            auto* hint = Find<QLabel>(dialog.get(), "Label4");
            Edit("Edit2")->setText("abc");
            EXPECT_TRUE(hint->isVisible());
            // heightForWidth() is the height the wrapped text needs at the present width; with
            // less, its last lines would be cut off.
            EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
            // What stands below the hint moved down with it and stays in the window.
            EXPECT_GE(Button("SpeedButton3")->mapTo(dialog.get(), QPoint(0, 0)).y(),
                      hint->mapTo(dialog.get(), QPoint(0, hint->height())).y());
            EXPECT_LE(Button("SpeedButton1")->geometry().bottom(), dialog->height());
            // An empty field has no strength to tell, so the hint disappears instead of staying as
            // a blank gap.
            Edit("Edit2")->clear();
            EXPECT_FALSE(hint->isVisible());
            dialog->reject();
        });
    }
}

}  // namespace

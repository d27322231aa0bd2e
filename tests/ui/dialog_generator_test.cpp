// The password generator in the Add and Edit dialogs: reached from the
// password field's own context menu or Ctrl+G, its length and groups set
// there, the password going into the field alone.

#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QWidgetAction>

#include "dialog_test_support.h"
#include "ui/ovix_unit_add.h"
#include "ui/ovix_unit_edit.h"
#include "ui/password_generator_menu.h"

namespace {

// Which of the four groups a text draws on: capitals, small letters, digits, symbols.
QString GroupsOf(const QString& text) {
    bool upper = false, lower = false, digit = false, symbol = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        upper |= u >= 'A' && u <= 'Z';
        lower |= u >= 'a' && u <= 'z';
        digit |= u >= '0' && u <= '9';
        symbol |= u > 0x20 && u < 0x7F && !c.isLetterOrNumber();
    }
    return QString(upper ? "A" : "") + (lower ? "a" : "") + (digit ? "0" : "") + (symbol ? "!" : "");
}

class GeneratorTest : public DialogTest {
protected:
    void SetUp() override {
        Start();
        add = MakeAddDialog(Store());
        edit = MakeEditDialog(Store());
    }
    std::unique_ptr<TovixAdd> add;
    std::unique_ptr<TovixEdit> edit;
};

TEST_F(GeneratorTest, ThePasswordFieldsMenuMakesAPasswordOfTheChosenLengthAndGroups) {
    struct Case {
        int length;
        std::vector<const char*> groupsOff;
        QString groups;
    };
    const Case cases[] = {
        {20, {}, "Aa0!"},                              // the default: 20 from all four groups
        {8, {"UpperCase1", "Symbols1"}, "a0"},
        {64, {"LowerCase1", "Digits1", "Symbols1"}, "A"},
        {3, {"UpperCase1", "LowerCase1", "Digits1"}, "!"},
    };
    for (TovixAdd* dialog : {add.get(), static_cast<TovixAdd*>(edit.get())}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(dialog->windowTitle().toStdString() + " length " + std::to_string(c.length));
            QLineEdit* field = Find<QLineEdit>(dialog, "Edit4");
            field->setText("old");
            // Each showing of the menu starts from what was set the last time.
            {
                std::unique_ptr<QMenu> menu(dialog->Generator()->BuildMenu());
                for (const char* group : {"UpperCase1", "LowerCase1", "Digits1", "Symbols1"})
                    menu->findChild<QAction*>(group)->setChecked(true);
                menu->findChild<QSpinBox*>("PasswordLength1")->setValue(c.length);
                for (const char* group : c.groupsOff) menu->findChild<QAction*>(group)->setChecked(false);
            }
            std::unique_ptr<QMenu> menu(dialog->Generator()->BuildMenu());
            EXPECT_EQ(menu->findChild<QSpinBox*>("PasswordLength1")->value(), c.length);
            // The field's own commands stay in its menu.
            EXPECT_GT(menu->actions().size(), 4);
            menu->findChild<QAction*>("GeneratePassword1")->trigger();
            const QString password = field->text();
            EXPECT_EQ(password.size(), c.length);
            EXPECT_EQ(GroupsOf(password), c.groups) << password.toStdString();
            menu->findChild<QAction*>("GeneratePassword1")->trigger();
            EXPECT_NE(field->text(), password) << "each password is new";
        }
    }
}

TEST_F(GeneratorTest, CtrlGInThePasswordFieldMakesOneAndARecipeThatCannotBeMetIsRefused) {
    MessageBoxAnswerer answerer;
    struct Refused {
        PasswordRecipe recipe;
        QString text;
    };
    const Refused refusals[] = {
        {{20, false, false, false, false}, "Choose at least one group of characters for the password."},
        {{1, true, false, true, false}, "A password of 1 character cannot hold one of each of the 2 groups chosen."},
    };
    RunModal(add.get(), [&] {
        QLineEdit* field = Find<QLineEdit>(add.get(), "Edit4");
        // The key is the field's own, so the field needs the focus of an
        // active window first; on a busy machine activation comes late.
        const auto pressCtrlG = [&] {
            add->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(add.get()));
            field->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }));
            QTest::keyClick(field, Qt::Key_G, Qt::ControlModifier);
        };
        pressCtrlG();
        EXPECT_EQ(field->text().size(), 20);
        EXPECT_EQ(GroupsOf(field->text()), "Aa0!");

        const QString before = field->text();
        for (const Refused& refused : refusals) {
            add->Generator()->Recipe() = refused.recipe;
            pressCtrlG();
            EXPECT_EQ(field->text(), before);
        }
        add->reject();
    });
    // Refused as every other input is: caption "Error", a warning icon.
    ASSERT_EQ(answerer.Count(), int(std::size(refusals)));
    for (int k = 0; k < answerer.Count(); ++k) {
        EXPECT_EQ(answerer.Boxes()[k].text, refusals[k].text);
        EXPECT_EQ(answerer.Boxes()[k].caption, "Error");
        EXPECT_EQ(answerer.Boxes()[k].icon, QMessageBox::Warning);
    }
}

TEST_F(GeneratorTest, ANewPasswordIsOneStepThatUndoTakesBack) {
    for (TovixAdd* dialog : {add.get(), static_cast<TovixAdd*>(edit.get())}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        QLineEdit* field = Find<QLineEdit>(dialog, "Edit4");
        field->setText("stored");
        QTest::keyClicks(field, " and typed");
        const std::unique_ptr<QMenu> menu(dialog->Generator()->BuildMenu());
        menu->findChild<QAction*>("GeneratePassword1")->trigger();
        const QString generated = field->text();
        ASSERT_EQ(generated.size(), 20);
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(field->text(), "stored and typed") << "the typed text comes back whole";
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(field->text(), generated) << "and redo brings the password back";
    }
}

}  // namespace

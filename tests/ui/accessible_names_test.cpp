// What a screen reader says for each control: what the control does, never
// the caption of the group box around it.
#include <QAbstractButton>
#include <QAccessible>
#include <QGroupBox>
#include <QLineEdit>

#include "main_windows_test_support.h"
#include "ui/ovix_uni_sett.h"
#include "ui/ovix_unit_add.h"
#include "ui/ovix_unit_edit.h"
#include "ui/ovix_unit_search.h"
#include "ui/unit_about.h"
#include "ui/unit_internet.h"

namespace {

using AccessibleNamesTest = MainWindowsTest;

QString AccessibleName(QWidget* control) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

TEST_F(AccessibleNamesTest, ControlsAreNamedForWhatTheyDo) {
    Start({});
    struct Case {
        QWidget* window;
        const char* control;
        QString name;
    };
    const Case cases[] = {
        {Main(), "ToolButton1", "Show Small Panel"},  {Main(), "ToolButton3", "Add New Site"},
        {Main(), "ToolButton12", "Help"},             {Main(), "Exit", "Close Program"},
        {Main(), "SpeedButton9", "Edit WebSite"},     {Main(), "SpeedButton1", "Show Search Results"},
        {Main(), "SpeedButton8", "Copy Data"},        {Main(), "SpeedButton7", "Go to WebSite"},
        {Panel(), "SpeedButton3", "Show Full"},       {Panel(), "SpeedButton1", "Copy Data"},
        {Panel(), "SpeedButton2", "Close Program"},   {Panel(), "ListBox1", "Web Sites"},
        {Panel(), "ListBox2", "Web Site View"},       {Main()->AddDialog(), "Edit1", "Name:"},
        {Main()->AddDialog(), "Edit4", "Password:"},                {Main()->EditDialog(), "Edit5", "Email:"},
        {Main()->SettingsDialog(), "Edit1", "WebSite prefix:"},         {Main()->SettingsDialog(), "Edit3", "Email:"},
    };
    for (const Case& c : cases) {
        QWidget* control = c.window->findChild<QWidget*>(c.control);
        ASSERT_NE(control, nullptr) << c.control;
        EXPECT_EQ(AccessibleName(control), c.name) << c.window->objectName().toStdString() << " " << c.control;
    }
}

TEST_F(AccessibleNamesTest, NoButtonOrFieldIsNamedAfterItsGroup) {
    Start({});
    for (QWidget* window : std::initializer_list<QWidget*>{Main(), Panel(), Main()->SettingsDialog(), Main()->AddDialog(), Main()->EditDialog(), Main()->LinksWindow(),
                                                           Main()->AboutWindow(), Main()->SearchDialog()}) {
        QList<QWidget*> controls;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) controls << button;
        for (QLineEdit* edit : window->findChildren<QLineEdit*>()) controls << edit;
        for (QWidget* control : controls) {
            // Parts of Qt's own controls, and the other windows, which the main window owns.
            if (control->objectName().isEmpty() || control->window() != window) continue;
            const QString name = AccessibleName(control);
            const auto* group = qobject_cast<QGroupBox*>(control->parentWidget());
            const bool onlyInItsGroup = group && window != Main()->SearchDialog();  // the search text is what its group says
            EXPECT_FALSE(name.isEmpty()) << control->objectName().toStdString();
            if (onlyInItsGroup) {
                EXPECT_NE(name, group->title()) << control->objectName().toStdString();
            }
        }
    }
}

}  // namespace

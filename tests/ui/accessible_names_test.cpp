// What a screen reader says for each control: what the control does, never
// the caption of the group box around it.
#include <QAbstractButton>
#include <QAccessible>
#include <QGroupBox>
#include <QLineEdit>

#include "main_windows_test_support.h"
#include "ui/master_password.h"
#include "ui/ovix_uni_sett.h"
#include "ui/ovix_unit_add.h"
#include "ui/ovix_unit_edit.h"
#include "ui/ovix_unit_search.h"
#include "ui/unit_about.h"
#include "ui/program_info.h"
#include "ui/unit_internet.h"

namespace {

using AccessibleNamesTest = MainWindowsTest;

QAccessible::Role Role(QWidget* control) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    return accessible ? accessible->role() : QAccessible::NoRole;
}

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
        {Panel(), "ListBox2", "Web Site View"},       {Main(), "ListView1", "Web Sites"},
        {Main()->AddDialog(), "Edit1", "Name:"},
        {Main()->AddDialog(), "Edit4", "Password:"},                {Main()->EditDialog(), "Edit5", "Email:"},
        {Main()->SettingsDialog(), "Edit1", "WebSite prefix:"},         {Main()->SettingsDialog(), "Edit3", "Email:"},
        {Main(), "MasterPassword", "The sites are locked. Master password:"},
        {Main()->MasterPasswordDialog(), "Edit2", "New password:"},
    };
    for (const Case& c : cases) {
        QWidget* control = c.window->findChild<QWidget*>(c.control);
        ASSERT_NE(control, nullptr) << c.control;
        EXPECT_EQ(AccessibleName(control), c.name) << c.window->objectName().toStdString() << " " << c.control;
    }
}

TEST_F(AccessibleNamesTest, NoControlIsNamedAfterItsGroup) {
    Start({});
    for (QWidget* window : std::initializer_list<QWidget*>{Main(), Panel(), Main()->SettingsDialog(), Main()->AddDialog(), Main()->EditDialog(), Main()->LinksWindow(),
                                                           Main()->AboutWindow(), Main()->SearchDialog()}) {
        for (QWidget* control : window->findChildren<QWidget*>()) {
            // Parts of Qt's own controls, the group boxes themselves, and the
            // other windows, which the main window owns.
            if (control->objectName().isEmpty() || control->objectName().startsWith("qt_") ||
                qobject_cast<QGroupBox*>(control) || control->window() != window)
                continue;
            const QString name = AccessibleName(control);
            const auto* group = qobject_cast<QGroupBox*>(control->parentWidget());
            const bool onlyInItsGroup = group && window != Main()->SearchDialog();  // the search text is what its group says
            // A line that sets parts apart has nothing to say.
            if (control->objectName().startsWith("Shape")) {
                EXPECT_EQ(Role(control), QAccessible::Separator) << control->objectName().toStdString();
                EXPECT_TRUE(name.isEmpty()) << control->objectName().toStdString();
                continue;
            }
            // Labels, lists and tables are named by what they show.
            if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control)) {
                EXPECT_FALSE(name.isEmpty()) << control->objectName().toStdString();
            }
            if (onlyInItsGroup) {
                EXPECT_NE(name, group->title()) << control->objectName().toStdString() << " in " << window->objectName().toStdString();
            }
        }
    }
}

TEST_F(AccessibleNamesTest, LinksAreLinksThatScreenReadersCanOpen) {
    Start({});
    ShellOpenRecorder shell;
    QStringList names;
    for (const char* link : {"LnkLabel1", "LnkLabel4"}) {
        QWidget* label = Main()->LinksWindow()->findChild<QWidget*>(link);
        ASSERT_NE(label, nullptr);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        EXPECT_EQ(accessible->role(), QAccessible::Link);
        EXPECT_TRUE(accessible->state().focusable);
        names << accessible->text(QAccessible::Name);
        ASSERT_NE(accessible->actionInterface(), nullptr);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_EQ(names, QStringList({program_info::kHomePage, program_info::kBugReportMail}));
    EXPECT_EQ(shell.Targets(), QStringList({program_info::kHomePage, "mailto:" + program_info::kBugReportMail}));
}

}  // namespace

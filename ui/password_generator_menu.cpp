/*
 * Puts a password generator behind a line edit's context menu and Ctrl+G. Both ways lead to the
 * same handler, which reads one recipe. The spin box and the checkable items write into that
 * recipe as they change, so a menu can be thrown away on closing and the next one is filled from
 * the recipe again. The object is a child of the field it serves and goes with it.
 */
#include "ui/password_generator_menu.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QSpinBox>
#include <QWidgetAction>

#include "platform/error_report.h"
#include "ui/field_check.h"

TPasswordGeneratorMenu::TPasswordGeneratorMenu(QLineEdit* field) : QObject(field), field_(field) {
    // With this policy a right click emits the signal connected below and the line edit's own menu
    // does not open.
    field_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(field_, &QWidget::customContextMenuRequested, this, &TPasswordGeneratorMenu::ShowMenu);
    // Widget scope lets the keys work just while this field has the focus, so two password fields
    // in one window can both use Ctrl+G without the shortcut becoming ambiguous.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), field_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, &TPasswordGeneratorMenu::Generate);
}

void TPasswordGeneratorMenu::Generate() {
    // A recipe that cannot be met is refused like any other input.
    if (const std::optional<std::string> refusal = RecipeRefusal(recipe_)) {
        ShowRefusal(field_->window(), QString::fromStdString(*refusal));
        return;
    }
    Guarded([this] {
        std::string password = GeneratePassword(recipe_);
        // Typed over the whole text rather than set, so that one undo brings
        // the earlier text back.
        field_->selectAll();
        field_->insert(QString::fromStdString(password));
        std::fill(password.begin(), password.end(), '\0');
    });
}

// Extends a fresh standard menu and hands it to the caller, who has to see to its deletion; the
// submenu goes with it.
QMenu* TPasswordGeneratorMenu::BuildMenu() {
    QMenu* menu = field_->createStandardContextMenu();
    menu->setObjectName(QStringLiteral("PasswordMenu"));
    menu->addSeparator();
    QAction* generate = menu->addAction(QStringLiteral("Generate Password"), this, &TPasswordGeneratorMenu::Generate);
    generate->setObjectName(QStringLiteral("GeneratePassword1"));
    generate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    generate->setEnabled(!field_->isReadOnly());

    QMenu* options = menu->addMenu(QStringLiteral("Password Generator"));
    options->setObjectName(QStringLiteral("PasswordGenerator1"));
    // The length in a spin box inside the menu.
    auto* lengthRow = new QWidget(options);
    auto* layout = new QHBoxLayout(lengthRow);
    layout->setContentsMargins(8, 2, 8, 2);
    auto* label = new QLabel(QStringLiteral("Length:"), lengthRow);
    auto* length = new QSpinBox(lengthRow);
    length->setObjectName(QStringLiteral("PasswordLength1"));
    // The range comes before the value, because a new spin box stops at 99 and would cut a longer
    // length. The value in turn comes before the connection, so filling the box does not write to
    // the recipe.
    length->setRange(1, kLongestGeneratedPassword);
    length->setValue(recipe_.length);
    label->setBuddy(length);
    layout->addWidget(label);
    layout->addWidget(length);
    connect(length, &QSpinBox::valueChanged, this, [this](int value) { recipe_.length = value; });
    auto* lengthAction = new QWidgetAction(options);
    lengthAction->setDefaultWidget(lengthRow);
    options->addAction(lengthAction);
    options->addSeparator();

    // The doubled ampersand shows as a single one; alone it would mark an access key.
    const std::tuple<const char*, const char*, bool PasswordRecipe::*> groups[] = {
        {"UpperCase1", "Capital letters A-Z", &PasswordRecipe::upperCase},
        {"LowerCase1", "Small letters a-z", &PasswordRecipe::lowerCase},
        {"Digits1", "Digits 0-9", &PasswordRecipe::digits},
        {"Symbols1", "Symbols !\"#$%&&'()*+,-./:;<=>?@[\\]^_`{|}~", &PasswordRecipe::symbols},
    };
    for (const auto& [name, text, group] : groups) {
        QAction* action = options->addAction(QString::fromUtf8(text));
        action->setObjectName(QString::fromUtf8(name));
        action->setCheckable(true);
        action->setChecked(recipe_.*group);
        connect(action, &QAction::toggled, this, [this, group = group](bool on) { recipe_.*group = on; });
    }
    return menu;
}

void TPasswordGeneratorMenu::ShowMenu(const QPoint& at) {
    QMenu* menu = BuildMenu();
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(field_->mapToGlobal(at));
}

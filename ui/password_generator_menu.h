// A password field's own context menu with the generator: the field's usual
// commands, then "Generate Password" (also Ctrl+G in the field) and the
// length and character groups of the next password. The new password goes
// into the field and nowhere else.
#pragma once

#include <QObject>

#include "store/password_generator.h"

class QLineEdit;
class QMenu;
class QPoint;

class TPasswordGeneratorMenu : public QObject {
    Q_OBJECT
public:
    // Serves field for as long as it exists.
    explicit TPasswordGeneratorMenu(QLineEdit* field);

    // Replaces the field's text with a new password made by the recipe;
    // a recipe that cannot be met is reported and the text stays.
    void Generate();
    PasswordRecipe& Recipe() { return recipe_; }
    // The menu as a right click shows it, built anew each time.
    QMenu* BuildMenu();

private:
    void ShowMenu(const QPoint& at);

    QLineEdit* field_;
    // Kept for the run, so that the next password is made the same way.
    PasswordRecipe recipe_;
};

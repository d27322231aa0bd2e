// Checks on what the user typed before it goes into the store. A record line
// has no escape for its field separator or for a line end, so a text holding
// one of them would store a line that no reader can read back.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

// One text field of a dialog, with the name the user knows it by.
struct TypedField {
    QString name;
    QString text;
};

// True when text holds "|", CR, LF or NUL.
bool HoldsUnstorableCharacter(const QString& text);

// The refusal for the first field that cannot be stored, if any.
std::optional<QString> UnstorableFieldMessage(const std::vector<TypedField>& fields);

// Shows a refusal of what the user asked for, as every refusal looks: the
// caption "Error", a warning icon and an OK button.
void ShowRefusal(QWidget* dialog, const QString& text);

// Shows the refusal for the first field that cannot be stored and returns
// true; returns false when every field can be stored.
bool RefuseUnstorableFields(QWidget* dialog, const std::vector<TypedField>& fields);

// The site dialogs' own refusal: name, user name and password must each hold at
// least one character (blanks count). Shows the "Error" box and returns false
// when one of them is empty.
bool CheckSiteInput(QWidget* dialog, const QString& name, const QString& userName, const QString& password);

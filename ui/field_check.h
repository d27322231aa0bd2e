// Checks on what the user typed before it goes into the store, shown as the
// dialogs show a refusal; the rules and their texts are the store's
// (store/site_check.h).
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "store/site_entry.h"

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

// The labels a dialog shows its site fields under.
struct SiteFieldLabels {
    QString name, address, userName, email, password;
};

// The site dialogs' check of a site (ValidateSite): true when it can be
// stored; otherwise shows the "Error" box and returns false. A site without a
// name, user name or password gets the dialogs' own text; a field at fault is
// named by its label.
bool CheckSite(QWidget* dialog, const SiteEntry& site, const SiteFieldLabels& labels);

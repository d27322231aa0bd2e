// Wiping what held a secret or a site's data in the windows: Qt's storage of
// a text is overwritten in place before it is let go, and a typed master
// password is taken as bytes that are wiped after use.
#pragma once

#include <QString>

#include "platform/text_wipe.h"
#include <string>

class QLabel;
class QLineEdit;
struct SiteDetails;

// Empties a field, its undo history included, overwriting its text and what
// it drew from it first.
void WipeLineEdit(QLineEdit* field);
// Empties a label's text, tool tip and accessible name and description,
// overwriting them first.
void WipeLabel(QLabel* label);
// Every text of the site overwritten and emptied.
void WipeSiteDetails(SiteDetails& site);

// A typed secret as the UTF-8 bytes the store takes, wiped with the object.
class TypedSecret {
public:
    // The field's text, which the field keeps.
    explicit TypedSecret(const QLineEdit* field);
    // A text whose storage is overwritten once taken: every copy sharing it
    // reads zeros then.
    explicit TypedSecret(QString&& text);
    ~TypedSecret();
    TypedSecret(const TypedSecret&) = delete;
    TypedSecret& operator=(const TypedSecret&) = delete;

    const std::string& Bytes() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }

private:
    std::string bytes_;
};

// The Edit Site dialog: the Add dialog's form showing the site of the main
// list's selected row; "Save" replaces that site, keeping its number and the
// date it was added.
#pragma once

#include <string>

#include "ui/ovix_unit_add.h"

class QFrame;
class QLabel;

class TovixEdit : public TovixAdd {
    Q_OBJECT
public:
    explicit TovixEdit(QWidget* parent = nullptr);

    // Loads the selected site before showing: with no row selected, no stored
    // site of that number, or a line that cannot be read (reported), the
    // dialog does not open and returns Rejected.
    int exec() override;

protected:
    void FormShow() override;
    void SpeedButton1Click() override;

private:
    // Fills the controls from the selected row's site; false when there is none.
    // Throws StoreError for a damaged line, before any control is changed.
    bool LoadSelectedSite();

    QFrame* Shape1;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;

    // The shown site, kept from showing until the dialog closes.
    std::string number_;
    int position_ = -1;
    std::string dateAdded_;
};

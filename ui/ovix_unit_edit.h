// The Edit Site dialog: the Add dialog's form showing the site of a record
// number; "Save" hands what the user entered back to the owner of the site
// list, which replaces that site, keeping its number and the date it was added.
#pragma once

#include <functional>
#include <string>

#include "ui/ovix_unit_add.h"

class QFrame;
class QLabel;

class TovixEdit : public TovixAdd {
    Q_OBJECT
public:
    // Replaces the site of this number with what the user entered, keeping
    // its date added; throws StoreError when it cannot.
    using SaveSite =
        std::function<void(const std::string& number, const std::string& dateAdded, const SiteEntry& site)>;

    TovixEdit(const SiteStore& store, SaveSite saveSite, QWidget* parent = nullptr);

    // Fills the controls with the stored site of this record number, for the
    // next showing; false when no stored site has it. Throws StoreError for a
    // line that cannot be read, before any control is changed.
    bool LoadSite(const std::string& number);
    // The fields and dates overwritten and emptied; no site is loaded then.
    void WipeForm() override;

protected:
    // Every showing: the site was loaded before
    void FormShow() override;
    // "Save" button
    void SpeedButton1Click() override;

private:
    SaveSite saveSite_;
    QFrame* Shape1;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;

    // The loaded site, kept until the next one is loaded.
    std::string number_;
    bool loaded_ = false;
    std::string dateAdded_;
};

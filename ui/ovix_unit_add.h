// The Add New Site dialog: a new site starts with the default address, user
// name and e-mail of the settings; "Add New Site" hands what the user entered
// to the owner of the site list, which stores it, and may keep the dialog open
// for the next one.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "store/site_entry.h"
#include "ui/field_check.h"

namespace Ui {
class TovixAdd;
}
class QShowEvent;
class SiteStore;
class TClipboardGuard;
class TPasswordGeneratorMenu;

class TovixAdd : public QDialog {
    Q_OBJECT
public:
    // Stores a site the user entered; throws StoreError when it cannot.
    using StoreSite = std::function<void(const SiteEntry& site)>;

    // store gives the defaults of a new site, read at every showing.
    TovixAdd(const SiteStore& store, StoreSite storeSite, QWidget* parent = nullptr);
    ~TovixAdd() override;

    // Sets the controls to a new site's starting values; "keep open" stays as it is.
    void ClearForm();
    // Overwrites and empties every field, undo history included.
    virtual void WipeForm();
    // The password field's generator, shared by Add and Edit.
    TPasswordGeneratorMenu* Generator() const { return generator_; }
    // A password copied or cut from the password field goes through guard,
    // marked as secret and cleared after its delay like every copied password.
    void GuardPasswordCopies(TClipboardGuard& guard);

signals:
    // A site was stored and the user told so: the lists should show it now.
    void SitesChanged();

protected:
    void showEvent(QShowEvent* event) override;

    // Every showing: the form cleared
    virtual void FormShow();
    // Every key, before the control: Esc closes, Enter adds
    virtual void FormKeyDown(int key);
    // "Add New Site" button
    virtual void SpeedButton1Click();
    // "Cancel" button
    void SpeedButton2Click();
    // "Clear Form" button
    void SpeedButton3Click();

    // The site as the controls hold it; false, after the dialog's own
    // refusal, when it must not be stored.
    bool CheckedEntry(SiteEntry& site);

    const SiteStore& store_;
    // The form is shared with the Edit dialog, which adjusts it.
    std::unique_ptr<Ui::TovixAdd> ui;

private:
    // The site's fields, named as the user sees them.
    static SiteFieldLabels FieldLabels();

    StoreSite storeSite_;
    TPasswordGeneratorMenu* generator_ = nullptr;
};

// The Add New Site dialog: a new site starts with the default address, user
// name and e-mail of the settings; "Add New Site" stores it and may keep the
// dialog open for the next one.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "ui/field_check.h"

namespace Ui {
class TovixAdd;
}
class QShowEvent;

class TovixAdd : public QDialog {
    Q_OBJECT
public:
    explicit TovixAdd(QWidget* parent = nullptr);
    ~TovixAdd() override;

    // Sets the controls to a new site's starting values; "keep open" stays as it is.
    void ClearForm();

protected:
    void showEvent(QShowEvent* event) override;

    virtual void FormShow();
    virtual void FormKeyDown(int key);
    virtual void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();

    // The four text fields that go into the record line, named as the user sees them.
    std::vector<TypedField> LineFields() const;

    // The form is shared with the Edit dialog, which adjusts it.
    std::unique_ptr<Ui::TovixAdd> ui;
};

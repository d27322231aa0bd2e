// The Settings dialog: the three defaults of a new site and the four switches
// of the main window, filled from the store at every showing; "Save" hands
// them back to the main window, which saves them. "Clipboard..." opens the
// dialog of the clipboard delay, "Master Password..." the main window's
// Master Password dialog.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "store/sitestore.h"

namespace Ui {
class TovixSett;
}
class QHideEvent;
class QShowEvent;
class TovixClipboard;

class TovixSett : public QDialog {
    Q_OBJECT
public:
    // Takes the values for the run and saves them; throws StoreError when the
    // file cannot be written.
    using SaveSettings = std::function<void(const ProgramSettings& values)>;

    TovixSett(const SiteStore& store, SaveSettings saveSettings, QWidget* parent = nullptr);
    ~TovixSett() override;

    // What "Master Password..." runs: the main window opens its dialog.
    void SetMasterPasswordCommand(std::function<void()> command) { masterPassword_ = std::move(command); }
    // "Browsers..." opens the Browsers dialog; the button shows only once set.
    void SetBrowsersCommand(std::function<void()> command);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // Every showing: the controls filled from the settings
    void FormShow();
    // Every key, before the control: Esc closes
    void FormKeyDown(int key);
    // "Save" button
    void SpeedButton1Click();
    // "Close" button
    void SpeedButton2Click();
    // "Clipboard..." button
    void SpeedButton3Click();
    // "Master Password..." button
    void SpeedButton4Click();

private:
    const SiteStore& store_;
    SaveSettings saveSettings_;
    std::unique_ptr<Ui::TovixSett> ui;
    // The control that had the focus when the dialog last closed.
    QPointer<QWidget> lastFocus_;
    TovixClipboard* clipboard_ = nullptr;
    std::function<void()> masterPassword_;
    std::function<void()> browsers_;
};

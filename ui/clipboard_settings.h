// The Clipboard dialog, reached from Settings: how long a copied password
// stays on the clipboard. Its own "Save" saves that delay alone; the Settings
// dialog's "Save" saves the settings it shows.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "store/sitestore.h"

namespace Ui {
class TovixClipboard;
}
class QShowEvent;

class TovixClipboard : public QDialog {
    Q_OBJECT
public:
    // Takes the values for the run and saves them; throws StoreError when the
    // file cannot be written.
    using SaveSettings = std::function<void(const ProgramSettings& values)>;

    TovixClipboard(const SiteStore& store, SaveSettings saveSettings, QWidget* parent = nullptr);
    ~TovixClipboard() override;

protected:
    void showEvent(QShowEvent* event) override;

    // Every showing: the delay filled from the settings
    void FormShow();
    // Every key, before the control: Esc closes, Enter saves (or presses the focused button)
    void FormKeyDown(int key);
    // "Save" button
    void SpeedButton1Click();
    // "Close" button
    void SpeedButton2Click();

private:
    const SiteStore& store_;
    SaveSettings saveSettings_;
    std::unique_ptr<Ui::TovixClipboard> ui;
};

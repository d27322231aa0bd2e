// The Master Password dialog, reached from Settings, the tray menu and the
// site list's menu: turns the master password on (the new one twice, with a
// hint of its strength), changes it (the current one, then the new one
// twice) or turns it off (the current one and a confirmation), and sets the
// idle time after which the program locks, saved by its own "Save".
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "store/sitestore.h"
#include "store/vault_file.h"

namespace Ui {
class TovixMasterPassword;
}
class QShowEvent;

class TovixMasterPassword : public QDialog {
    Q_OBJECT
public:
    // Takes the values for the run and saves them; throws StoreError when the
    // file cannot be written.
    using SaveSettings = std::function<void(const ProgramSettings& values)>;

    TovixMasterPassword(SiteStore& store, SaveSettings saveSettings, QWidget* parent = nullptr);
    ~TovixMasterPassword() override;

    // The cost of the key of a new master password; unset, it is tuned to
    // take about a second on this machine.
    void SetKdf(std::optional<VaultKdf> kdf) { kdf_ = kdf; }

signals:
    // The master password was turned on, changed or turned off.
    void VaultChanged();

protected:
    void showEvent(QShowEvent* event) override;

    // Every showing: the buttons of the vault's state, the fields empty, the idle time from the settings
    void FormShow();
    // Every key, before the control: Esc closes; Enter presses the focused
    // button, or the one that fits what was typed
    void FormKeyDown(int key);
    // "Save" button: the idle time
    void SpeedButton1Click();
    // "Close" button
    void SpeedButton2Click();
    // "Turn On" button
    void SpeedButton3Click();
    // "Change" button
    void SpeedButton4Click();
    // "Turn Off" button
    void SpeedButton5Click();

private:
    // The new password typed twice alike and not empty; else refused, with false.
    bool NewPasswordAgreed();
    // Runs a store call that takes a while under the wait cursor; a refusal
    // is shown. True when it succeeded.
    bool RunVaultChange(const std::function<void()>& change, const QString& done);
    void ShowStrength();
    // Makes room below the strength hint for as many lines as its text takes.
    void FitStrengthHint();
    // Asks once more before a weak new master password is taken; true to go on.
    bool WeakPasswordAccepted(const std::string& password);
    void ClearFields();

    SiteStore& store_;
    SaveSettings saveSettings_;
    std::optional<VaultKdf> kdf_;
    std::unique_ptr<Ui::TovixMasterPassword> ui;
    // The hint's height as laid out, and the places of what stands below it.
    int hintHeight_ = 0;
    QList<QPair<QWidget*, QRect>> belowHint_;
    QSize laidOut_;
};

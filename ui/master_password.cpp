/*
 * Runs the dialog that turns the vault on, changes its password or turns it off. FormShow sets the
 * controls to the store's state, then a click, or Enter by way of FormKeyDown, starts one of the
 * button handlers. The three password handlers check the input first and hand the store call to
 * RunVaultChange, which reports the outcome and calls FormShow again, as the state may have
 * changed. The idle time takes its own path through saveSettings_. Typing in Edit2 updates the
 * strength hint, which resizes the dialog.
 */
#include "ui/master_password.h"

#include <QApplication>
#include <QLineEdit>
#include <QShowEvent>
#include <algorithm>

#include "platform/error_report.h"
#include "store/password_strength.h"
#include "ui/key_preview.h"
#include "ui/message_box.h"
#include "ui/secret_text.h"
#include "ui/wait_cursor.h"
#include "ui/window_style.h"
#include "ui_master_password.h"

namespace {

const QString kRefusalCaption = QStringLiteral("Error");
const QString kCaption = QStringLiteral("Master Password");

}  // namespace

TovixMasterPassword::TovixMasterPassword(SiteStore& store, SaveSettings saveSettings, QWidget* parent)
    : QDialog(parent), store_(store), saveSettings_(std::move(saveSettings)),
      ui(std::make_unique<Ui::TovixMasterPassword>()) {
    ui->setupUi(this);
    setFont(ProgramFont(11));
    MakeToolWindow(this, 376, 231);
    PutCaptionsOnFrameLines(this);
    LiftTextLimits(this);
    for (const auto& [label, edit] : {std::pair{ui->Label1, ui->Edit1}, std::pair{ui->Label2, ui->Edit2},
                                      std::pair{ui->Label3, ui->Edit3}})
        label->setBuddy(edit);
    ui->Label5->setBuddy(ui->SpinBox1);
    // Set before FormShow fills in a value, because a spin box cuts values to its range and Qt's
    // default one ends at 99.
    ui->SpinBox1->setRange(0, kLongestLockMinutes);
    // The spin box's inner line edit is a widget of its own, so it gets the label's text as its
    // name too.
    if (auto* field = ui->SpinBox1->findChild<QLineEdit*>()) field->setAccessibleName(ui->Label5->text());
    connect(ui->Edit2, &QLineEdit::textChanged, this, [this] { ShowStrength(); });
    const std::pair<QPushButton*, void (TovixMasterPassword::*)()> buttons[] = {
        {ui->SpeedButton1, &TovixMasterPassword::SpeedButton1Click},
        {ui->SpeedButton2, &TovixMasterPassword::SpeedButton2Click},
        {ui->SpeedButton3, &TovixMasterPassword::SpeedButton3Click},
        {ui->SpeedButton4, &TovixMasterPassword::SpeedButton4Click},
        {ui->SpeedButton5, &TovixMasterPassword::SpeedButton5Click},
    };
    for (const auto& [button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    new TKeyPreview(this, [this](int key) { FormKeyDown(key); });
    // These measurements are the base for every later fit, so they are taken after the layout
    // calls above and before FitStrengthHint first moves anything.
    hintHeight_ = ui->Label4->height();
    laidOut_ = size();
    for (QWidget* below : {static_cast<QWidget*>(ui->SpeedButton3), static_cast<QWidget*>(ui->SpeedButton4),
                           static_cast<QWidget*>(ui->SpeedButton5), static_cast<QWidget*>(ui->GroupBox1),
                           static_cast<QWidget*>(ui->GroupBox2), static_cast<QWidget*>(ui->SpeedButton1),
                           static_cast<QWidget*>(ui->SpeedButton2)})
        belowHint_.append({below, below->geometry()});
    // An empty hint is no control for a screen reader to stop at.
    ui->Label4->setVisible(false);
}

// Defined here, where the Ui class is complete; the unique_ptr could not delete it from the
// header's forward declaration.
TovixMasterPassword::~TovixMasterPassword() = default;

// A spontaneous event comes from the window system, as when a minimised window is restored;
// resetting the form then would wipe what was being typed.
void TovixMasterPassword::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

// Also runs after each successful vault change: once the vault is turned on, SpeedButton3 gives
// way to SpeedButton4 and SpeedButton5, and Edit1 becomes usable. An idle time not yet saved goes
// back to the stored one.
void TovixMasterPassword::FormShow() {
    const bool on = store_.HasVault();
    // Only an existing master password is asked for.
    ui->Label1->setEnabled(on);
    ui->Edit1->setEnabled(on);
    ui->SpeedButton3->setVisible(!on);
    ui->SpeedButton4->setVisible(on);
    ui->SpeedButton5->setVisible(on);
    ClearFields();
    ui->SpinBox1->setValue(store_.Settings().LockMinutes);
    // Locking after idle time applies once there is a master password.
    for (QWidget* lock : {static_cast<QWidget*>(ui->Label5), static_cast<QWidget*>(ui->SpinBox1)}) lock->setEnabled(on);
    (on ? ui->Edit1 : ui->Edit2)->setFocus();
}

void TovixMasterPassword::ClearFields() {
    for (QLineEdit* edit : {ui->Edit1, ui->Edit2, ui->Edit3}) WipeLineEdit(edit);
    ui->Label4->clear();
    FitStrengthHint();
}

void TovixMasterPassword::ShowStrength() {
    const TypedSecret typed(ui->Edit2);
    ui->Label4->setText(typed.empty() ? QString() : QString::fromStdString(EstimateStrength(typed.Bytes()).text));
    FitStrengthHint();
}

// Computes everything from the recorded layout, not from the current positions, so repeated calls
// do not add up. If the hint was laid out 20 high and its text needs 52, extra is 32: GroupBox1
// grows by 32, the other widgets move down by 32 and the dialog gets 32 taller. A shorter text
// gives 0, which restores the original layout.
void TovixMasterPassword::FitStrengthHint() {
    QLabel* hint = ui->Label4;
    hint->setVisible(!hint->text().isEmpty());
    const int needed = hint->text().isEmpty() ? hintHeight_ : hint->heightForWidth(hint->width());
    const int extra = std::max(0, needed - hintHeight_);
    hint->resize(hint->width(), hintHeight_ + extra);
    for (const auto& [widget, laidOut] : belowHint_) {
        widget->setGeometry(widget == ui->GroupBox1 ? laidOut.adjusted(0, 0, 0, extra) : laidOut.translated(0, extra));
    }
    setFixedSize(laidOut_.width(), laidOut_.height() + extra);
}

void TovixMasterPassword::FormKeyDown(int key) {
    if (key == Qt::Key_Escape) reject();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        if (button->isVisible() && button->isEnabled()) button->click();
        return;
    }
    // Focus may be on the spin box itself or on the line edit inside it, so both are tested.
    if (focusWidget() == ui->SpinBox1 || ui->SpinBox1->isAncestorOf(focusWidget())) {
        ui->SpeedButton1->click();
        return;
    }
    // In the password fields: with a new password typed, the step that sets
    // it; with only the current one, turning it off (which asks first).
    const bool newTyped = !ui->Edit2->text().isEmpty() || !ui->Edit3->text().isEmpty();
    // Without a vault, Enter goes to SpeedButton3 even when the fields are empty, and
    // NewPasswordAgreed then says what is missing. With a vault and all three fields empty,
    // nothing is clicked.
    if (!store_.HasVault()) ui->SpeedButton3->click();
    else if (newTyped) ui->SpeedButton4->click();
    else if (!ui->Edit1->text().isEmpty()) ui->SpeedButton5->click();
}

bool TovixMasterPassword::NewPasswordAgreed() {
    QString refusal;
    // Tested first, because two empty fields are equal and would pass the comparison.
    if (ui->Edit2->text().isEmpty()) refusal = QStringLiteral("Please enter the new master password.");
    else if (ui->Edit2->text() != ui->Edit3->text())
        refusal = QStringLiteral("The new master password and its repetition differ.");
    if (refusal.isEmpty()) return true;
    ShowMessage(this, QMessageBox::Warning, kRefusalCaption, refusal);
    return false;
}

bool TovixMasterPassword::WeakPasswordAccepted(const std::string& password) {
    const PasswordStrength strength = EstimateStrength(password);
    // Scores 0 and 1 lead to the question; from 2 on the password is taken without one.
    if (strength.score >= 2) return true;
    return ShowMessage(this, QMessageBox::Question, kCaption,
                       QStringLiteral("This master password is weak: %1. Anyone who gets a copy of the data folder "
                                      "could guess it. Use it anyway?")
                           .arg(QString::fromStdString(strength.text)),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// The wait cursor object lives only inside the try block, so it is gone before either message box
// opens. Only StoreError is handled here; other exceptions pass on to the caller.
bool TovixMasterPassword::RunVaultChange(const std::function<void()>& change, const QString& done) {
    try {
        WaitCursor wait;
        change();
    } catch (const StoreError& error) {
        // The fields stay, so a mistyped password can be corrected.
        ShowMessage(this, QMessageBox::Warning, kRefusalCaption, ErrorReportText(QString::fromStdString(error.what())));
        return false;
    }
    // The passwords are wiped before the signal and the message box, so they do not sit in the
    // fields while the box waits for an answer.
    ClearFields();
    emit VaultChanged();
    ShowMessage(this, QMessageBox::Information, kCaption, done);
    FormShow();
    return true;
}

void TovixMasterPassword::SpeedButton1Click() {
    // Starts from a copy of the current settings, so the other values are saved unchanged. If
    // saveSettings_ throws, accept() is not reached.
    ProgramSettings values = store_.Settings();
    values.LockMinutes = ui->SpinBox1->value();
    saveSettings_(values);
    accept();
}

void TovixMasterPassword::SpeedButton2Click() { reject(); }

void TovixMasterPassword::SpeedButton3Click() {
    if (!NewPasswordAgreed()) return;
    const TypedSecret password(ui->Edit2);
    if (!WeakPasswordAccepted(password.Bytes())) return;
    // The lambda may capture by reference because RunVaultChange calls it before returning, while
    // password still exists; clearing the fields does not affect this copy.
    RunVaultChange([&] { store_.TurnOnVault(password.Bytes(), kdf_); },
                   QStringLiteral("The sites are now stored encrypted with the master password. "
                                  "Keep it safe: a forgotten master password cannot be recovered."));
}

void TovixMasterPassword::SpeedButton4Click() {
    if (!NewPasswordAgreed()) return;
    const TypedSecret current(ui->Edit1), password(ui->Edit2);
    if (!WeakPasswordAccepted(password.Bytes())) return;
    // The current password goes to the store without a check here; if the store refuses with a
    // StoreError, all the fields keep their text.
    RunVaultChange([&] { store_.ChangeMasterPassword(current.Bytes(), password.Bytes(), kdf_); },
                   QStringLiteral("The master password has been changed."));
}

void TovixMasterPassword::SpeedButton5Click() {
    const TypedSecret current(ui->Edit1);
    // Checked before the question, so nobody is asked to confirm a step that a wrong password
    // would stop.
    if (!store_.IsMasterPassword(current.Bytes())) {
        ShowMessage(this, QMessageBox::Warning, kRefusalCaption, QString::fromLatin1(kWrongMasterPassword));
        return;
    }
    if (ShowMessage(this, QMessageBox::Question, kCaption,
                    QStringLiteral("Without the master password, the passwords will be stored readable again: "
                                   "anyone who can read the data folder can read them. Turn it off?"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    RunVaultChange([&] { store_.TurnOffVault(current.Bytes()); },
                   QStringLiteral("The master password is off; the sites are stored without it."));
}

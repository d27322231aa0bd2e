#include "ui/master_password.h"

#include <QApplication>
#include <QLineEdit>
#include <QShowEvent>

#include "platform/error_report.h"
#include "store/password_strength.h"
#include "ui/key_preview.h"
#include "ui/message_box.h"
#include "ui/wait_cursor.h"
#include "ui/window_style.h"
#include "ui_master_password.h"

namespace {

const QString kRefusalCaption = QStringLiteral("Error");
const QString kCaption = QStringLiteral("Master Password");

// The text of a field as the store takes it. Typed passwords are Unicode;
// the vault keeps the UTF-8 bytes.
std::string Typed(const QLineEdit* edit) { return edit->text().toUtf8().toStdString(); }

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
    ui->SpinBox1->setRange(0, kLongestLockMinutes);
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
}

TovixMasterPassword::~TovixMasterPassword() = default;

void TovixMasterPassword::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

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
    (on ? ui->Edit1 : ui->Edit2)->setFocus();
}

void TovixMasterPassword::ClearFields() {
    for (QLineEdit* edit : {ui->Edit1, ui->Edit2, ui->Edit3}) edit->clear();
    ui->Label4->clear();
}

void TovixMasterPassword::ShowStrength() {
    const std::string typed = Typed(ui->Edit2);
    ui->Label4->setText(typed.empty() ? QString() : QString::fromStdString(EstimateStrength(typed).text));
}

void TovixMasterPassword::FormKeyDown(int key) {
    if (key == Qt::Key_Escape) reject();
}

bool TovixMasterPassword::NewPasswordAgreed() {
    QString refusal;
    if (ui->Edit2->text().isEmpty()) refusal = QStringLiteral("Please enter the new master password.");
    else if (ui->Edit2->text() != ui->Edit3->text())
        refusal = QStringLiteral("The new master password and its repetition differ.");
    if (refusal.isEmpty()) return true;
    ShowMessage(this, QMessageBox::Warning, kRefusalCaption, refusal);
    return false;
}

bool TovixMasterPassword::RunVaultChange(const std::function<void()>& change, const QString& done) {
    try {
        WaitCursor wait;
        change();
    } catch (const StoreError& error) {
        // The fields stay, so a mistyped password can be corrected.
        ShowMessage(this, QMessageBox::Warning, kRefusalCaption, ErrorReportText(QString::fromStdString(error.what())));
        return false;
    }
    ClearFields();
    emit VaultChanged();
    ShowMessage(this, QMessageBox::Information, kCaption, done);
    FormShow();
    return true;
}

void TovixMasterPassword::SpeedButton1Click() {
    ProgramSettings values = store_.Settings();
    values.LockMinutes = ui->SpinBox1->value();
    saveSettings_(values);
    accept();
}

void TovixMasterPassword::SpeedButton2Click() { reject(); }

void TovixMasterPassword::SpeedButton3Click() {
    if (!NewPasswordAgreed()) return;
    const std::string password = Typed(ui->Edit2);
    RunVaultChange([&] { store_.TurnOnVault(password, kdf_); },
                   QStringLiteral("The sites are now stored encrypted with the master password. "
                                  "Keep it safe: a forgotten master password cannot be recovered."));
}

void TovixMasterPassword::SpeedButton4Click() {
    if (!NewPasswordAgreed()) return;
    const std::string current = Typed(ui->Edit1), password = Typed(ui->Edit2);
    RunVaultChange([&] { store_.ChangeMasterPassword(current, password, kdf_); },
                   QStringLiteral("The master password has been changed."));
}

void TovixMasterPassword::SpeedButton5Click() {
    const std::string current = Typed(ui->Edit1);
    if (!store_.IsMasterPassword(current)) {
        ShowMessage(this, QMessageBox::Warning, kRefusalCaption, QString::fromLatin1(kWrongMasterPassword));
        return;
    }
    if (ShowMessage(this, QMessageBox::Question, kCaption,
                    QStringLiteral("Without the master password, the passwords will be stored readable again: "
                                   "anyone who can read the data folder can read them. Turn it off?"),
                    QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    RunVaultChange([&] { store_.TurnOffVault(current); },
                   QStringLiteral("The master password is off; the sites are stored without it."));
}

#include "ui/ovix_uni_sett.h"

#include <QHideEvent>
#include <QLineEdit>
#include <QShowEvent>

#include "platform/error_report.h"
#include "platform/text_codec.h"
#include "ui/clipboard_settings.h"
#include "ui/field_check.h"
#include "ui/key_preview.h"
#include "ui/modal_windows.h"
#include "ui/window_style.h"
#include "ui_ovix_uni_sett.h"

TovixSett::TovixSett(const SiteStore& store, SaveSettings saveSettings, QWidget* parent)
    : QDialog(parent), store_(store), saveSettings_(std::move(saveSettings)), ui(std::make_unique<Ui::TovixSett>()) {
    ui->setupUi(this);
    setFont(ProgramFont(11));
    MakeToolWindow(this, 376, 229);
    PutCaptionsOnFrameLines(this);
    // Screen readers name each field after its label.
    for (const auto& [label, edit] : {std::pair{ui->Label1, ui->Edit1}, std::pair{ui->Label2, ui->Edit2},
                                      std::pair{ui->Label3, ui->Edit3}})
        label->setBuddy(edit);
    LiftTextLimits(this);
    // The clipboard delay has a dialog of its own with its own "Save", so
    // that this dialog's "Save" plainly saves what this dialog shows.
    clipboard_ = new TovixClipboard(store_, saveSettings_, this);
    connect(ui->SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(ui->SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(ui->SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(ui->SpeedButton4, &QPushButton::clicked, this, [this] { SpeedButton4Click(); });
    ui->BrowsersButton->hide();
    connect(ui->BrowsersButton, &QPushButton::clicked, this, [this] {
        if (browsers_) Guarded(browsers_);
    });
    new TKeyPreview(this, [this](int key) { FormKeyDown(key); });
    lastFocus_ = ui->CheckBox1;
}

TovixSett::~TovixSett() = default;

void TovixSett::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        FormShow();
        // Each showing goes on where the user left off.
        if (lastFocus_) lastFocus_->setFocus();
    }
    QDialog::showEvent(event);
}

void TovixSett::hideEvent(QHideEvent* event) {
    if (!event->spontaneous() && focusWidget()) lastFocus_ = focusWidget();
    QDialog::hideEvent(event);
}

void TovixSett::FormShow() {
    const ProgramSettings values = store_.Settings();
    ui->Edit1->setText(StoreText(values.WebPrefix));
    ui->Edit2->setText(StoreText(values.DefaultUser));
    ui->Edit3->setText(StoreText(values.DefaultEmail));
    ui->CheckBox1->setChecked(values.MinimizeToTray);
    ui->CheckBox2->setChecked(values.ConfirmExit);
    ui->CheckBox3->setChecked(values.FlatButtons);
    ui->CheckBox6->setChecked(values.ShowSplash);
    // While the sites are locked, the default user name and e-mail (kept
    // with them) are not known: shown as locked, not as empty, and left as
    // they are by "Save"; the master password is changed once unlocked.
    const bool locked = store_.Locked();
    for (QLineEdit* edit : {ui->Edit2, ui->Edit3}) {
        edit->setEnabled(!locked);
        edit->setPlaceholderText(locked ? QStringLiteral("(locked)") : QString());
    }
    ui->SpeedButton4->setEnabled(!locked);
}

void TovixSett::FormKeyDown(int key) {
    // Enter is deliberately not handled: it neither saves nor closes.
    if (key == Qt::Key_Escape) reject();
}

void TovixSett::SpeedButton1Click() {
    // The defaults end up in new sites' record lines.
    if (RefuseUnstorableFields(this, {{QStringLiteral("WebSite prefix"), ui->Edit1->text()},
                                      {QStringLiteral("default UserName"), ui->Edit2->text()},
                                      {QStringLiteral("default Email"), ui->Edit3->text()}}))
        return;
    // What this dialog does not show goes back as it is stored.
    ProgramSettings values = store_.Settings();
    values.WebPrefix = ToStoreText(ui->Edit1->text());
    if (!store_.Locked()) {
        values.DefaultUser = ToStoreText(ui->Edit2->text());
        values.DefaultEmail = ToStoreText(ui->Edit3->text());
    }
    values.MinimizeToTray = ui->CheckBox1->isChecked();
    values.ConfirmExit = ui->CheckBox2->isChecked();
    values.FlatButtons = ui->CheckBox3->isChecked();
    values.ShowSplash = ui->CheckBox6->isChecked();
    Guarded([this, &values] {
        saveSettings_(values);
        accept();
    });
}

void TovixSett::SpeedButton2Click() {
    reject();
}

void TovixSett::SpeedButton3Click() {
    ShowModalOver(clipboard_, false);
}

void TovixSett::SetBrowsersCommand(std::function<void()> command) {
    browsers_ = std::move(command);
    ui->BrowsersButton->setVisible(bool(browsers_));
}

void TovixSett::SpeedButton4Click() {
    if (masterPassword_) Guarded(masterPassword_);
}

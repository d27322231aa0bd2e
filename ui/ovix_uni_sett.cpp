#include "ui/ovix_uni_sett.h"

#include <QHideEvent>
#include <QShowEvent>

#include "platform/error_report.h"
#include "platform/key_preview.h"
#include "platform/text_codec.h"
#include "ui/field_check.h"
#include "ui/ovix_unit_main.h"
#include "ui/program_windows.h"
#include "ui/window_style.h"
#include "ui_ovix_uni_sett.h"

TovixSett::TovixSett(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TovixSett>()) {
    ui->setupUi(this);
    setFont(ProgramFont(11));
    MakeToolWindow(this, 376, 204);
    PutCaptionsOnFrameLines(this);
    // Screen readers name each field after its label.
    for (const auto& [label, edit] : {std::pair{ui->Label1, ui->Edit1}, std::pair{ui->Label2, ui->Edit2},
                                      std::pair{ui->Label3, ui->Edit3}})
        label->setBuddy(edit);
    LiftTextLimits(this);
    connect(ui->SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(ui->SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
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
    const SiteStore& store = ovixMain->Store();
    ui->Edit1->setText(StoreText(store.WebPrefix));
    ui->Edit2->setText(StoreText(store.DefaultUser));
    ui->Edit3->setText(StoreText(store.DefaultEmail));
    ui->CheckBox1->setChecked(store.MinimizeToTray);
    ui->CheckBox2->setChecked(store.ConfirmExit);
    ui->CheckBox3->setChecked(store.FlatButtons);
    ui->CheckBox6->setChecked(store.ShowSplash);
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
    SiteStore& store = ovixMain->Store();
    store.WebPrefix = ToStoreText(ui->Edit1->text());
    store.DefaultUser = ToStoreText(ui->Edit2->text());
    store.DefaultEmail = ToStoreText(ui->Edit3->text());
    store.MinimizeToTray = ui->CheckBox1->isChecked();
    store.ConfirmExit = ui->CheckBox2->isChecked();
    store.FlatButtons = ui->CheckBox3->isChecked();
    store.ShowSplash = ui->CheckBox6->isChecked();
    Guarded([this, &store] {
        store.SaveSettings();
        accept();
    });
}

void TovixSett::SpeedButton2Click() {
    reject();
}

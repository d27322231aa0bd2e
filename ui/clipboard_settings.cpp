/*
 * Edits a single setting, the delay in seconds before the clipboard is cleared. A showing by the
 * program loads the stored value into the spin box, Save hands it to the callback within a full
 * set of settings, and Close or Esc rejects the dialog without saving.
 */
#include "ui/clipboard_settings.h"

#include <QLineEdit>
#include <QShowEvent>

#include "platform/error_report.h"
#include "ui/key_preview.h"
#include "ui/window_style.h"
#include "ui_clipboard_settings.h"

TovixClipboard::TovixClipboard(const SiteStore& store, SaveSettings saveSettings, QWidget* parent)
    : QDialog(parent), store_(store), saveSettings_(std::move(saveSettings)), ui(std::make_unique<Ui::TovixClipboard>()) {
    ui->setupUi(this);
    setFont(ProgramFont(11));
    MakeToolWindow(this, 376, 84);
    PutCaptionsOnFrameLines(this);
    ui->Label1->setBuddy(ui->SpinBox1);
    // The spin box's own text field is what a screen reader lands on.
    if (auto* field = ui->SpinBox1->findChild<QLineEdit*>()) field->setAccessibleName(ui->Label1->text());
    // A spin box clamps what it is given, so the range must stand before FormShow sets the stored
    // value.
    ui->SpinBox1->setRange(0, kLongestClearClipboardSeconds);
    connect(ui->SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(ui->SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    new TKeyPreview(this, [this](int key) { FormKeyDown(key); });
}

TovixClipboard::~TovixClipboard() = default;

void TovixClipboard::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, as on restoring a minimized window;
    // refilling then would discard a typed delay.
    if (!event->spontaneous()) {
        FormShow();
        ui->SpinBox1->setFocus();
    }
    QDialog::showEvent(event);
}

void TovixClipboard::FormShow() {
    ui->SpinBox1->setValue(store_.Settings().ClearClipboardSeconds);
}

void TovixClipboard::FormKeyDown(int key) {
    if (key == Qt::Key_Escape) reject();
    // Enter presses the focused button, and saves from the field.
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
    // With the Close button focused, Enter therefore closes without saving.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
    else SpeedButton1Click();
}

void TovixClipboard::SpeedButton1Click() {
    // Every other setting goes back as it is stored.
    ProgramSettings values = store_.Settings();
    values.ClearClipboardSeconds = ui->SpinBox1->value();
    Guarded([this, &values] {
        // Saving comes first, so a throw skips accept().
        saveSettings_(values);
        accept();
    });
}

void TovixClipboard::SpeedButton2Click() {
    reject();
}

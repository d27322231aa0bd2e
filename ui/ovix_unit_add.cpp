/*
 * Runs the form for entering a site, both for a new one and as the base of TovixEdit. Each showing
 * fills in the stored defaults; the add button or Enter gathers the controls into a SiteEntry, has
 * it checked and passes it to storeSite_. The constructor's connections call virtual methods, so
 * TovixEdit changes the steps by overriding FormShow and SpeedButton1Click.
 */
#include "ui/ovix_unit_add.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QShowEvent>
#include <QValidator>

#include "platform/clipboard.h"
#include "platform/clipboard_guard.h"
#include "platform/error_report.h"
#include "platform/text_codec.h"
#include "store/sitestore.h"
#include "ui/key_preview.h"
#include "ui/password_generator_menu.h"
#include "ui/secret_text.h"
#include "ui/window_style.h"
#include "ui_ovix_unit_add.h"

namespace {

// Keeps a one-line field on one line: a line break pasted or dropped into it
// becomes a blank, where it would otherwise hide inside the text.
class TOneLine : public QValidator {
public:
    using QValidator::QValidator;
    // Repairs the text instead of refusing it: each path returns Acceptable, so a paste with line
    // breaks still goes in.
    State validate(QString& input, int& cursor) const override {
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n]"));
        if (!input.contains(QLatin1Char('\r')) && !input.contains(QLatin1Char('\n'))) return Acceptable;
        // The cursor has to be worked out before input changes. For "ab\r\ncd" with the cursor at
        // 4, the part before it becomes "ab " and the cursor 3, because the pattern tries the pair
        // first and makes one blank of it.
        cursor = int(input.left(cursor).replace(lineBreak, QStringLiteral(" ")).size());
        input.replace(lineBreak, QStringLiteral(" "));
        return Acceptable;
    }
};

}  // namespace

TovixAdd::TovixAdd(const SiteStore& store, StoreSite storeSite, QWidget* parent)
    : QDialog(parent), store_(store), ui(std::make_unique<Ui::TovixAdd>()), storeSite_(std::move(storeSite)) {
    ui->setupUi(this);
    setFont(ProgramFont(11));
    MakeToolWindow(this, 439, 242);
    PutCaptionsOnFrameLines(this);
    // Screen readers name each field after its label.
    for (const auto& [label, edit] : {std::pair{ui->Label1, ui->Edit1}, std::pair{ui->Label2, ui->Edit2},
                                      std::pair{ui->Label3, ui->Edit3}, std::pair{ui->Label4, ui->Edit4},
                                      std::pair{ui->Label5, ui->Edit5}})
        label->setBuddy(edit);
    LiftTextLimits(this);
    // Edit4, the password field, is left out, so this validator does not alter a password. Each
    // validator belongs to its field, as setValidator takes no ownership.
    for (QLineEdit* oneLine : {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit5}) oneLine->setValidator(new TOneLine(oneLine));
    // The password field's context menu and Ctrl+G make a new password.
    generator_ = new TPasswordGeneratorMenu(ui->Edit4);
    // The password is shown openly, but selecting it must not hand it out.
    KeepOutOfPrimarySelection(ui->Edit4);
    connect(ui->SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(ui->SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(ui->SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    new TKeyPreview(this, [this](int key) { FormKeyDown(key); });
}

TovixAdd::~TovixAdd() = default;

void TovixAdd::GuardPasswordCopies(TClipboardGuard& guard) { guard.GuardCopiesFrom(ui->Edit4); }

// Also run by the "Clear Form" button, which therefore brings back the stored defaults rather than
// three empty fields.
void TovixAdd::ClearForm() {
    ui->Edit2->setText(StoreText(store_.Settings().WebPrefix));
    ui->Edit3->setText(StoreText(store_.Settings().DefaultUser));
    ui->Edit5->setText(StoreText(store_.Settings().DefaultEmail));
    ui->Edit1->clear();
    ui->Edit4->clear();
    ui->CheckBox1->setChecked(false);
}

void TovixAdd::WipeForm() {
    for (QLineEdit* field : {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5}) WipeLineEdit(field);
}

void TovixAdd::showEvent(QShowEvent* event) {
    // Only a real showing, not the window system restoring a minimised one.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TovixAdd::FormShow() {
    ClearForm();
    ui->Edit1->setFocus();
}

void TovixAdd::FormKeyDown(int key) {
    if (key == Qt::Key_Escape) reject();
    else if (key == Qt::Key_Return || key == Qt::Key_Enter) SpeedButton1Click();
}

SiteFieldLabels TovixAdd::FieldLabels() {
    return {QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Username"), QStringLiteral("Email"),
            QStringLiteral("Password")};
}

// Edit5 holds the email and Edit4 the password, so they stand here in the reverse of their
// numbers. The entry is filled even when the check fails.
bool TovixAdd::CheckedEntry(SiteEntry& site) {
    site = {ToStoreText(ui->Edit1->text()), ToStoreText(ui->Edit2->text()), ToStoreText(ui->Edit3->text()),
            ToStoreText(ui->Edit5->text()),  ToStoreText(ui->Edit4->text()), ui->CheckBox1->isChecked()};
    return CheckSite(this, site, FieldLabels());
}

void TovixAdd::SpeedButton1Click() {
    SiteEntry site;
    if (!CheckedEntry(site)) return;
    Guarded([this, &site] {
        // If storing throws, the message, the signal and accept() are all skipped, so the dialog
        // stays open with the input. TovixEdit passes an empty storeSite_ and must override this
        // method.
        storeSite_(site);
        QMessageBox::information(this, QStringLiteral("New Website"), QStringLiteral("Website succesfully added!"));
        emit SitesChanged();
        // With the box ticked the dialog stays up and the fields keep what was entered.
        if (!ui->CheckBox2->isChecked()) accept();
    });
}

void TovixAdd::SpeedButton2Click() {
    reject();
}

void TovixAdd::SpeedButton3Click() {
    ClearForm();
}

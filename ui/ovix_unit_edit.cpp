#include "ui/ovix_unit_edit.h"

#include <QFrame>
#include <QLabel>
#include <stdexcept>

#include "platform/error_report.h"
#include "platform/text_codec.h"
#include "store/site_details.h"
#include "store/tb_functions.h"
#include "ui/ovix_unit_main.h"
#include "ui/program_windows.h"
#include "ui/window_style.h"
#include "ui_ovix_unit_add.h"

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(left, top, 120, 13);
    // Set outright: a control added under a styled group box does not inherit the window's font.
    label->setFont(ProgramFont(11, bold));
    return label;
}

// A bold date whose right edge stays at 416 however long the text is.
QLabel* MakeDateLabel(QWidget* parent, const char* name, int top) {
    auto* label = MakeLabel(parent, name, QString(), 216, top, true);
    label->setGeometry(216, top, 200, 13);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

}  // namespace

TovixEdit::TovixEdit(QWidget* parent) : TovixAdd(parent) {
    setWindowTitle(QStringLiteral("Edit Site"));
    MakeToolWindow(this, 439, 265);

    ui->SpeedButton1->setText(QStringLiteral("Save"));
    ui->SpeedButton1->move(ui->SpeedButton1->x(), 240);
    ui->SpeedButton2->move(ui->SpeedButton2->x(), 239);
    for (QWidget* unused : {static_cast<QWidget*>(ui->SpeedButton3), static_cast<QWidget*>(ui->CheckBox2)}) {
        unused->hide();
        unused->setEnabled(false);
    }

    QWidget* group = ui->GroupBox2;
    group->resize(group->width(), 153);
    Shape1 = new QFrame(group);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameStyle(QFrame::HLine | QFrame::Plain);
    Shape1->setLineWidth(1);
    Shape1->setGeometry(8, 104, 409, 1);
    Label6 = MakeLabel(group, "Label6", QStringLiteral("Date Added:"), 8, 112);
    Label7 = MakeDateLabel(group, "Label7", 112);
    Label9 = MakeLabel(group, "Label9", QStringLiteral("Last Change Date:"), 8, 128);
    Label8 = MakeDateLabel(group, "Label8", 128);
}

int TovixEdit::exec() {
    bool loaded = false;
    Guarded([this, &loaded] { loaded = LoadSelectedSite(); });
    if (!loaded) return QDialog::Rejected;
    return TovixAdd::exec();
}

void TovixEdit::FormShow() {
    // The site was loaded before showing (exec); the Add dialog's ClearForm must not run here.
}

bool TovixEdit::LoadSelectedSite() {
    number_.clear();
    position_ = -1;
    const std::optional<std::string> number = ovixMain->SelectedNumber();
    if (!number) return false;
    const std::optional<SiteDetails> site = DetailsOf(ovixMain->Store(), *number);
    if (!site) return false;
    if (site->damage) throw *site->damage;

    ui->Edit1->setText(StoreText(site->siteName));
    ui->Edit2->setText(StoreText(site->siteAddress));
    ui->Edit3->setText(StoreText(site->userName));
    ui->Edit5->setText(StoreText(site->email));
    ui->CheckBox1->setChecked(site->subscribed.value_or(false));
    Label7->setText(StoreText(site->dateAdded));
    Label8->setText(StoreText(site->dateChanged));
    ui->Edit4->setText(StoreText(site->password));
    number_ = *number;
    position_ = site->position;
    dateAdded_ = site->dateAdded;
    return true;
}

void TovixEdit::SpeedButton1Click() {
    if (!CheckSiteInput(this, ui->Edit1->text(), ui->Edit3->text(), ui->Edit4->text())) return;
    if (RefuseUnstorableFields(this, LineFields())) return;
    if (position_ < 0) return;  // not loaded: there is no site to replace
    Guarded([this] {
        // The files may have been read again since the dialog opened (another
        // program changed them), so the site is looked up anew by its number.
        const int position = ovixMain->Store().FindSiteLine(number_);
        if (position < 0)
            throw std::runtime_error("The site numbered " + number_ + " is no longer in the files, so it was not saved");
        position_ = position;
        // The date added goes back as it was read, byte for byte.
        ovixMain->Store().UpdateSite(position_, number_, ToStoreText(ui->Edit1->text()),
                                     ToStoreText(ui->Edit2->text()), ToStoreText(ui->Edit3->text()),
                                     ToStoreText(ui->Edit5->text()), ui->CheckBox1->isChecked(), dateAdded_,
                                     TTbfunc().TodayText(), ToStoreText(ui->Edit4->text()));
        ovixMain->FillList();
        accept();
    });
}

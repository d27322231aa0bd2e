#include "ui/ovix_unit_edit.h"

#include <QFrame>
#include <QLabel>
#include <optional>

#include "platform/error_report.h"
#include "platform/text_codec.h"
#include "store/secret_memory.h"
#include "store/site_details.h"
#include "ui/secret_text.h"
#include "ui/shape.h"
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

TovixEdit::TovixEdit(const SiteStore& store, SaveSite saveSite, QWidget* parent)
    : TovixAdd(store, {}, parent), saveSite_(std::move(saveSite)) {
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
    Shape1 = new TShape(group);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameStyle(QFrame::HLine | QFrame::Plain);
    Shape1->setLineWidth(1);
    Shape1->setGeometry(8, 104, 409, 1);
    Label6 = MakeLabel(group, "Label6", QStringLiteral("Date Added:"), 8, 112);
    Label7 = MakeDateLabel(group, "Label7", 112);
    Label9 = MakeLabel(group, "Label9", QStringLiteral("Last Change Date:"), 8, 128);
    Label8 = MakeDateLabel(group, "Label8", 128);
    // Screen readers name each date by its caption.
    Label6->setBuddy(Label7);
    Label9->setBuddy(Label8);
}

void TovixEdit::FormShow() {
    // The site was loaded before showing (LoadSite); the Add dialog's ClearForm must not run here.
}

bool TovixEdit::LoadSite(const std::string& number) {
    const std::optional<SiteDetails> site = DetailsOf(store_, number);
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
    number_ = number;
    loaded_ = true;
    dateAdded_ = site->dateAdded;
    return true;
}

void TovixEdit::WipeForm() {
    TovixAdd::WipeForm();
    WipeLabel(Label7);
    WipeLabel(Label8);
    WipeText(number_);
    WipeText(dateAdded_);
    loaded_ = false;
}

void TovixEdit::SpeedButton1Click() {
    SiteEntry site;
    if (!CheckedEntry(site)) return;
    if (!loaded_) return;  // there is no site to replace
    Guarded([this, &site] {
        // The date added goes back as it was read, byte for byte.
        saveSite_(number_, dateAdded_, site);
        emit SitesChanged();
        accept();
    });
}

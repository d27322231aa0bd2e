/*
 * Fills a dialog with three web links and two mail links, taking their addresses from
 * program_info. The constructor sets captions and targets first, then fonts, sizes and Tab order;
 * showEvent puts the focus back on the first link. The button and Esc both close the dialog.
 */
#include "ui/unit_internet.h"

#include <QGroupBox>
#include <QShowEvent>

#include "ui/key_preview.h"
#include "ui/label_fit.h"
#include "ui/program_info.h"
#include "ui/window_style.h"
#include "ui_unit_internet.h"

namespace {
// For a web page the visible text and the link target are the same string.
void ShowWebLink(TLnkLabel* label, const QString& address) {
    label->setCaption(address);
    label->setLink(address);
}

// The label shows the bare address; the desktop gets it as a mail target.
void ShowMailLink(TLnkLabel* label, const QString& address) {
    label->setCaption(address);
    label->setLink(QStringLiteral("mailto:") + address);
}
}  // namespace

TovixNet::TovixNet(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TovixNet>()) {
    ui_->setupUi(this);
    MakeToolWindow(this, 336, 261);
    setFont(ProgramFont(11));
    // Reaches only group boxes that already exist, so it follows setupUi.
    PutCaptionsOnFrameLines(this);

    ShowWebLink(ui_->LnkLabel1, program_info::kHomePage);
    ShowWebLink(ui_->LnkLabel2, program_info::kSupportPage);
    ShowWebLink(ui_->LnkLabel7, program_info::kFaqPage);
    ShowMailLink(ui_->LnkLabel4, program_info::kBugReportMail);
    ShowMailLink(ui_->LnkLabel5, program_info::kOtherInfoMail);

    QFont linkFont = ProgramFont(11, true);
    linkFont.setUnderline(true);
    // Tab walks the links from top to bottom; the Close button takes no focus.
    TLnkLabel* previous = nullptr;
    // The list order is the Tab order, and it differs from the numbers in the names: 7 comes
    // before 4.
    for (TLnkLabel* link : {ui_->LnkLabel1, ui_->LnkLabel2, ui_->LnkLabel7, ui_->LnkLabel4, ui_->LnkLabel5}) {
        link->setFont(linkFont);
        FitLabelToText(link);
        // setTabOrder links one pair at a time, so five links take four calls and the first has no
        // predecessor.
        if (previous) setTabOrder(previous, link);
        previous = link;
    }
    for (QLabel* caption : {ui_->IN_Web_Home, ui_->IN_Web_Support, ui_->IN_Web_Faq, ui_->IN_Email_Bug, ui_->IN_Email_Act})
        FitLabelToText(caption);

    connect(ui_->SpeedButton1, &QPushButton::clicked, this, &TovixNet::SpeedButton1Click);
    new TKeyPreview(this, [this](int key) { FormKeyDown(key); });
}

// Needs the complete Ui::TovixNet, which the header only declares.
TovixNet::~TovixNet() = default;

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored; the focus then stays where it was.
void TovixNet::showEvent(QShowEvent* event) {
    // Each showing starts at the first link.
    if (!event->spontaneous()) ui_->LnkLabel1->setFocus();
    QDialog::showEvent(event);
}

void TovixNet::SpeedButton1Click() {
    close();
}

void TovixNet::FormKeyDown(int key) {
    if (key == Qt::Key_Escape) close();
}

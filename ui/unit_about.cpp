/*
 * Builds a small fixed-size dialog whose picture, version and maker lines are filled in once, by
 * the constructor. After that it only reacts: the button's click and the key preview lead to two
 * handlers, and both end in close().
 */
#include "ui/unit_about.h"

#include "ui/info_pictures.h"
#include "ui/key_preview.h"
#include "ui/label_fit.h"
#include "ui/program_info.h"
#include "ui/window_style.h"
#include "ui_unit_about.h"

TovixAbout::TovixAbout(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TovixAbout>()) {
    ui_->setupUi(this);
    MakeToolWindow(this, 473, 147);
    setFont(ProgramFont(11));

    // Rendered for the label's size and the screen's pixel ratio, so setupUi has to run first.
    ui_->Image1->setPixmap(RenderInfoPicture(kAboutPicture, ui_->Image1->size(), devicePixelRatioF()));
    ui_->Label1->setFont(ProgramFont(17, true));
    QPalette red = ui_->Label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    ui_->Label1->setPalette(red);
    ui_->Label2->setFont(ProgramFont(11, true));
    ui_->Label2->setText(program_info::kVersionText);
    ui_->Label3->setFont(ProgramFont(12, true));
    ui_->Label3->setText(program_info::kMakerLine);
    ui_->Label4->setText(program_info::kAuthorLine);
    ui_->Label5->setText(program_info::kRightsLine);
    // Comes after the fonts and texts are set, because the room a text needs depends on both.
    for (QLabel* line : {ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label4, ui_->Label5}) FitLabelToText(line);

    connect(ui_->SpeedButton1, &QPushButton::clicked, this, &TovixAbout::SpeedButton1Click);
    new TKeyPreview(this, [this](int key) { FormKeyDown(key); });
}

// Defined here, where Ui::TovixAbout is a complete type; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
TovixAbout::~TovixAbout() = default;

void TovixAbout::SpeedButton1Click() {
    close();
}

void TovixAbout::FormKeyDown(int key) {
    if (key == Qt::Key_Escape) close();
}

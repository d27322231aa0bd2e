#include "ui/ovix_unit_splash.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "ui/info_pictures.h"
#include "ui/label_fit.h"
#include "ui/program_info.h"
#include "ui/window_style.h"
#include "ui_ovix_unit_splash.h"

TovixSplash::TovixSplash(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TovixSplash>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(400, 250);
    setFont(ProgramFont(11));
    ui_->Image1->setPixmap(RenderInfoPicture(kSplashPicture, ui_->Image1->size(), devicePixelRatioF()));
    ui_->lbVer->setFont(ProgramFont(12, true));
    ui_->lbVer->setText(program_info::kVersionText);
    FitLabelToText(ui_->Label5);
    FitLabelToText(ui_->lbVer);

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(2000);
    connect(&Timer1, &QTimer::timeout, this, &TovixSplash::Timer1Timer);
    Timer1.start();
}

TovixSplash::~TovixSplash() = default;

void TovixSplash::Timer1Timer() {
    if (!isVisible()) return;
    timerCloses_ = true;
    done(QDialog::Accepted);
    timerCloses_ = false;
}

void TovixSplash::showEvent(QShowEvent* event) {
    // Centred on the screen, whether or not the main window is up yet.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

// Only the timer closes the splash: no key (Esc included) and no close request
// from the window manager does.
void TovixSplash::keyPressEvent(QKeyEvent* event) {
    event->accept();
}

void TovixSplash::closeEvent(QCloseEvent* event) {
    if (timerCloses_) event->accept();
    else event->ignore();
}

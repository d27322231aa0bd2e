#include "platform/clipboard_guard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>

#include "platform/clipboard.h"
#include "platform/text_wipe.h"

TClipboardGuard::TClipboardGuard(DelayFunction delay, QObject* parent)
    : QObject(parent), delay_(std::move(delay)), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &TClipboardGuard::ClearIfStillOurs);
    // A normal end of the program runs this before the windows go.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &TClipboardGuard::ClearIfStillOurs);
}

TClipboardGuard::~TClipboardGuard() { ClearIfStillOurs(); }

void TClipboardGuard::CopyPassword(const QString& password) {
    SetClipboardText(password, ClipboardKind::Secret);
    copied_ = password;
    holding_ = true;
    const std::chrono::milliseconds delay = delay_ ? delay_() : std::chrono::milliseconds(0);
    if (delay.count() > 0) {
        timer_->start(delay);
    } else {
        timer_->stop();
    }
}

void TClipboardGuard::ClearIfStillOurs() {
    timer_->stop();
    if (!holding_) return;
    holding_ = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool stillOurs = clipboard->text() == copied_;
    // The password is not kept here any longer than on the clipboard; while
    // the clipboard holds it, it shares this storage, which is overwritten
    // before the clipboard lets it go.
    WipeQString(copied_);
    if (stillOurs) clipboard->clear();
}

void TClipboardGuard::GuardCopiesFrom(QLineEdit* field) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The field sets the clipboard while its text is still selected (also
    // for a cut), and the change is told at once.
    connect(clipboard, &QClipboard::dataChanged, field, [this, field, clipboard] {
        if (!field->hasSelectedText()) return;
        const QMimeData* offered = clipboard->mimeData();
        if (!offered || offered->hasFormat(QStringLiteral("x-kde-passwordManagerHint"))) return;
        if (offered->text() == field->selectedText()) CopyPassword(offered->text());
    });
}

bool TClipboardGuard::Waiting() const { return timer_->isActive(); }

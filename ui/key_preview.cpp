/*
 * Filters events on two objects: the form, to learn when its native window appears or changes, and
 * that native window, to hand key presses to the handler first.
 */
#include "ui/key_preview.h"

#include <QEvent>
#include <QKeyEvent>

#include "platform/error_report.h"

TKeyPreview::TKeyPreview(QWidget* form, KeyHandler onKeyDown)
    : QObject(form), form_(form), onKeyDown_(std::move(onKeyDown)) {
    form->installEventFilter(this);
    WatchNativeWindow();
}

void TKeyPreview::WatchNativeWindow() {
    QWindow* window = form_->windowHandle();
    if (!window || window == nativeWindow_) return;
    nativeWindow_ = window;
    window->installEventFilter(this);
}

bool TKeyPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_) {
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) WatchNativeWindow();
        return false;
    }
    if (watched != nativeWindow_ || event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The handler may delete the form, and this object with it as its child, so only this local
    // pointer is read afterwards.
    const QPointer<QWidget> form = form_;
    Guarded([&] { onKeyDown_(key); });
    // A key that closed the window has done its work; passing it on would
    // close it a second time.
    return !form || !form->isVisible();
}

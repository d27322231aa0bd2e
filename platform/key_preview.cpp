#include "platform/key_preview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include "platform/error_report.h"

TKeyPreview::TKeyPreview(QWidget* form, KeyHandler onKeyDown)
    : QObject(form), form_(form), onKeyDown_(std::move(onKeyDown)) {
    qApp->installEventFilter(this);
}

TKeyPreview::~TKeyPreview() {
    qApp->removeEventFilter(this);
}

bool TKeyPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != form_ || !form_->isVisible()) return false;
    // A key that the focused control ignores travels up to its parents; the
    // window sees it once, at its first stop.
    QWidget* first = form_->focusWidget() ? form_->focusWidget() : form_;
    if (widget != first) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    const QPointer<QWidget> form = form_;
    Guarded([&] { onKeyDown_(key); });
    // A key that closed the window has done its work; passing it on would
    // close it a second time.
    return !form || !form->isVisible();
}

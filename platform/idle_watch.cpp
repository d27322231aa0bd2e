#include "platform/idle_watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace {

bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
        return true;
    default:
        return false;
    }
}

}  // namespace

TIdleWatch::TIdleWatch(DelayFunction delay, std::function<void()> onIdle, QObject* parent)
    : QObject(parent), delay_(std::move(delay)), onIdle_(std::move(onIdle)), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (watching_ && onIdle_) onIdle_();
    });
    // Input to any window counts, the dialogs' and the compact panel's included.
    QCoreApplication::instance()->installEventFilter(this);
}

TIdleWatch::~TIdleWatch() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void TIdleWatch::Start() {
    watching_ = true;
    Restart();
}

void TIdleWatch::Stop() {
    watching_ = false;
    timer_->stop();
}

void TIdleWatch::Restart() {
    const std::chrono::milliseconds delay = delay_ ? delay_() : std::chrono::milliseconds(0);
    if (delay.count() <= 0) {
        timer_->stop();
        return;
    }
    timer_->start(delay);
}

bool TIdleWatch::eventFilter(QObject* watched, QEvent* event) {
    // One event reaches the filter once per widget it passes through; the
    // timer restarts cheaply, so each pass may restart it.
    if (watching_ && IsUserInput(event->type())) Restart();
    return QObject::eventFilter(watched, event);
}

#include "platform/tray_icon.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include "platform/window_platform.h"

namespace {
std::function<bool()>& TrayAnswerForTests() {
    static std::function<bool()> answer;
    return answer;
}
}  // namespace

TTrayIcon::TTrayIcon(const QIcon& icon, QObject* parent) : QObject(parent), icon_(icon) {
    // No context menu of Qt's own: the right button is handled below like the others.
    connect(&icon_, &QSystemTrayIcon::activated, this, &TTrayIcon::Activate);
    icon_.show();
}

TTrayIcon::~TTrayIcon() {
    icon_.hide();
}

bool TTrayIcon::TrayAvailable() {
    if (TrayAnswerForTests()) return TrayAnswerForTests()();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::SetTrayAvailableForTests(std::function<bool()> answer) {
    TrayAnswerForTests() = std::move(answer);
}

void TTrayIcon::SetPopupMenu(QMenu* menu) {
    popupMenu_ = menu;
    if (RunsOnWayland()) icon_.setContextMenu(menu);
}

void TTrayIcon::Activate(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            if (onClick_) onClick_();
            break;
        case QSystemTrayIcon::DoubleClick:
            // The first press arrived as a click of its own; now the default item.
            if (popupMenu_ && popupMenu_->defaultAction()) popupMenu_->defaultAction()->trigger();
            break;
        case QSystemTrayIcon::Context:
            if (popupMenu_ && !icon_.contextMenu()) {
                popupMenu_->activateWindow();
                popupMenu_->popup(QCursor::pos());
            }
            break;
        default:
            break;
    }
}

void TTrayIcon::WatchWindow(QWidget* window) {
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
}

bool TTrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::WindowStateChange && window_->isMinimized() &&
        minimizeToTray_ && TrayAvailable()) {
        // Hidden once the minimise is done. The minimised state stays until the
        // window is shown again: clearing it now would make the X11 layer map
        // the hidden window again, unpainted.
        QPointer<QWidget> window = window_;
        QTimer::singleShot(0, this, [window] {
            if (window && window->isMinimized()) window->hide();
        });
    }
    return QObject::eventFilter(watched, event);
}

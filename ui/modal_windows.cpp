#include "ui/modal_windows.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {

// Watches an owner: each time it comes back, the modal window that blocks it
// comes back in front of it. Done once the window system has settled, since
// the window manager stacks and focuses the owner as it maps it.
class TModalKeeper : public QObject {
public:
    explicit TModalKeeper(QWidget* owner) : QObject(owner), owner_(owner) { owner->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != owner_) return false;
        const bool back = event->type() == QEvent::Show || event->type() == QEvent::WindowActivate ||
                          (event->type() == QEvent::WindowStateChange && !owner_->isMinimized());
        if (back) QTimer::singleShot(0, this, [] { BringModalWindowBack(); });
        return false;
    }

private:
    QWidget* owner_;
};

}  // namespace

void BringToFront(QWidget* window) {
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

void BringModalWindowBack() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    BringToFront(modal);
}

void KeepModalWindowsWithOwner(QWidget* owner) {
    new TModalKeeper(owner);
}

void ShowModalOver(QDialog* window, bool above) {
    window->setWindowModality(Qt::WindowModal);
    // Only a rise of this showing is taken back; a window that is always on
    // top keeps it.
    const bool raised = above && !(window->windowFlags() & Qt::WindowStaysOnTopHint);
    if (raised) window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const QPointer<QDialog> guard = window;
    // A window opened from the tray menu would otherwise leave the keys with
    // the window that had them before the menu.
    QTimer::singleShot(0, window, [guard] {
        if (guard && guard->isVisible()) BringToFront(guard);
    });
    window->exec();
    if (guard && raised) guard->setWindowFlag(Qt::WindowStaysOnTopHint, false);
}

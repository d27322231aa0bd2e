// The program's icon in the desktop's notification area, with its menu, its
// click and the choice to hide a minimised window behind it.
#pragma once

#include <QMenu>
#include <QObject>
#include <QWidget>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>


class TTrayIcon : public QObject {
    Q_OBJECT
public:
    TTrayIcon(const QIcon& icon, QObject* parent = nullptr);
    ~TTrayIcon() override;

    // The menu popped up at the cursor by the right button; its default
    // action is performed by a double click. On Wayland, where a program does
    // not know where the cursor is, the notification area shows it itself.
    void SetPopupMenu(QMenu* menu);
    QMenu* PopupMenu() const { return popupMenu_; }
    // Runs on a click with the left button.
    void SetOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }

    // While on, minimising the watched window hides it; only while the desktop
    // has a notification area, so the window can always be reached.
    void SetMinimizeToTray(bool on) { minimizeToTray_ = on; }
    bool MinimizeToTray() const { return minimizeToTray_; }
    void WatchWindow(QWidget* window);

    // Whether the desktop shows notification-area icons now.
    static bool TrayAvailable();
    // Tests replace the question above.
    static void SetTrayAvailableForTests(std::function<bool()> answer);

    // What the icon does for each kind of activation.
    void Activate(QSystemTrayIcon::ActivationReason reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSystemTrayIcon icon_;
    QPointer<QMenu> popupMenu_;
    QPointer<QWidget> window_;
    std::function<void()> onClick_;
    bool minimizeToTray_ = true;
};

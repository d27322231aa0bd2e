// Tells when the desktop locks its screen: the screen saver's ActiveChanged
// signal on the session bus (org.freedesktop.ScreenSaver, sent by GNOME,
// KDE, Xfce and others) and logind's Lock signal for this session on the
// system bus. Where there is no bus, nothing is ever told.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QDBusConnection;

class TScreenLockWatch : public QObject {
    Q_OBJECT
public:
    explicit TScreenLockWatch(std::function<void()> onLock, QObject* parent = nullptr);

    // Listens on the user's session bus and, where logind runs, for this session's lock.
    void ListenOnDesktop();
    // Listens for the screen saver's signal on one more bus; false when it is not connected.
    bool Listen(const QDBusConnection& bus);

private slots:
    void ScreenSaverActiveChanged(bool active);
    void SessionLock();

private:
    std::function<void()> onLock_;
};

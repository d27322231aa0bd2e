#include "platform/screen_lock_watch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kLogind = QStringLiteral("org.freedesktop.login1");
}  // namespace

TScreenLockWatch::TScreenLockWatch(std::function<void()> onLock, QObject* parent)
    : QObject(parent), onLock_(std::move(onLock)) {}

bool TScreenLockWatch::Listen(const QDBusConnection& bus) {
    if (!bus.isConnected()) return false;
    QDBusConnection connection(bus);
    // Any sender and any path: desktops send it from /ScreenSaver or from
    // /org/freedesktop/ScreenSaver, under names of their own.
    return connection.connect(QString(), QString(), kScreenSaverInterface, QStringLiteral("ActiveChanged"), this,
                              SLOT(ScreenSaverActiveChanged(bool)));
}

void TScreenLockWatch::ListenOnDesktop() {
    // Only a bus the session names: asked for without one, D-Bus would start
    // a bus of its own, and the tray icon would go looking for a watcher on it.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") ||
        (!runtime.isEmpty() && QFileInfo::exists(QFile::decodeName(runtime) + QStringLiteral("/bus"))))
        Listen(QDBusConnection::sessionBus());
    // logind names the session of this process; its Lock signal comes when
    // the screen locks through loginctl or the desktop's lock command.
    // Without a system bus there is no logind to ask (and a failed
    // connection would only cost time).
    if (!qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS") &&
        !QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")) &&
        !QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket")))
        return;
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected() || !system.interface()->isServiceRegistered(kLogind)) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kLogind, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("GetSessionByPID"));
    call << quint32(QCoreApplication::applicationPid());
    const QDBusReply<QDBusObjectPath> session = system.call(call, QDBus::Block, 1000);
    if (!session.isValid()) return;
    system.connect(kLogind, session.value().path(), QStringLiteral("org.freedesktop.login1.Session"),
                   QStringLiteral("Lock"), this, SLOT(SessionLock()));
}

void TScreenLockWatch::ScreenSaverActiveChanged(bool active) {
    if (active && onLock_) onLock_();
}

void TScreenLockWatch::SessionLock() {
    if (onLock_) onLock_();
}

#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMessageBox>
#include <QStandardPaths>
#include <QThread>
#include <unistd.h>

#include "platform/error_report.h"

namespace {

const QByteArray kShowRequest = "show\n";
const QByteArray kShownAnswer = "shown\n";
// A request is one short line. A client that sends more without a line break
// is dropped, so that no client can make the program keep what it sends.
constexpr qint64 kLongestRequest = 256;
// A socket path longer than this does not fit the system's socket address.
constexpr int kMaxSocketPath = 100;

}  // namespace

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            // Qt reads no more than this from the socket until it is taken.
            peer->setReadBufferSize(kLongestRequest);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (!peer->canReadLine()) {
                    if (peer->bytesAvailable() >= kLongestRequest) peer->abort();
                    return;
                }
                if (peer->readLine() != kShowRequest) {
                    peer->abort();
                    return;
                }
                peer->write(kShownAnswer);
                peer->flush();
                peer->disconnectFromServer();
                if (onShow_) onShow_();
            });
        }
    });
}

QString TSingleInstance::ServerName(const QString& folder) {
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QByteArray key = QFile::encodeName(canonical) + '\0' + QByteArray::number(qulonglong(::getuid()));
    const QString name = QStringLiteral("corvalen-%1-%2")
                             .arg(::getuid())
                             .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256)
                                                          .toHex()
                                                          .left(32)));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString path = QDir(runtime).filePath(name);
    // Without a runtime folder (or with one too deep) the name goes to Qt's own temporary folder.
    return runtime.isEmpty() || path.size() > kMaxSocketPath ? name : path;
}

bool TSingleInstance::Listen(const QString& folder, std::function<void()> onShow) {
    onShow_ = std::move(onShow);
    const QString name = ServerName(folder);
    if (server_.listen(name)) return true;
    if (server_.serverError() != QAbstractSocket::AddressInUseError) return false;
    QLocalServer::removeServer(name);
    return server_.listen(name);
}

bool TSingleInstance::AskRunningCopyToShow(const QString& folder, int timeoutMs) {
    const QString name = ServerName(folder);
    QElapsedTimer clock;
    clock.start();
    // The running copy may hold the folder but not answer yet while it starts.
    while (clock.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(int(std::max<qint64>(1, timeoutMs - clock.elapsed())))) {
            socket.write(kShowRequest);
            socket.flush();
            while (!socket.canReadLine() && clock.elapsed() < timeoutMs &&
                   socket.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - clock.elapsed())))) {
            }
            return socket.canReadLine() && socket.readLine() == kShownAnswer;
        }
        QThread::msleep(100);
    }
    return false;
}

void ReportAlreadyRunning(const QString& folder) {
    QMessageBox box(QMessageBox::Critical, kProgramTitle,
                    QStringLiteral("Corvalen is already running on the files in \"%1\", but it does not answer. "
                                   "Only one copy of Corvalen can work on these files at a time.")
                        .arg(QDir::toNativeSeparators(folder)),
                    QMessageBox::Ok);
    box.exec();
}

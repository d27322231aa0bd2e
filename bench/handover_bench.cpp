// The real program's memory while a client of its hand-over socket (the one
// a second copy uses) sends a long run of bytes without a line break:
// resident memory when idle, the most seen while the bytes go out, and after.
// Usage: handover_bench PROGRAM [MEGABYTES]
// PROGRAM is the Corvalen executable, run on the offscreen platform from a
// temporary folder of its own; MEGABYTES (1024 unless given) is how much the
// client tries to send.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/single_instance.h"

namespace {

// A line of /proc/PID/status in kB, -1 when missing.
long long StatusKb(qint64 pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Usage: handover_bench PROGRAM [MEGABYTES]\n");
        return 2;
    }
    const long long megabytes = argc > 2 ? std::stoll(argv[2]) : 1024;

    QTemporaryDir folder;
    const QString program = folder.path() + QStringLiteral("/Corvalen");
    QFile::copy(QString::fromLocal8Bit(argv[1]), program);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, {});
    const qint64 pid = process.processId();

    QString socketPath = TSingleInstance::ServerName(QFileInfo(program).absolutePath());
    if (!QFileInfo(socketPath).isAbsolute()) socketPath = QDir::tempPath() + QLatin1Char('/') + socketPath;
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(socketPath) && clock.elapsed() < 60000) QThread::msleep(50);
    if (!QFileInfo::exists(socketPath)) {
        std::fprintf(stderr, "The program does not listen on %s\n", qPrintable(socketPath));
        return 1;
    }
    QThread::msleep(2000);
    const long long idle = StatusKb(pid, "VmRSS");

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    std::copy(path.begin(), path.end(), address.sun_path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        return 1;
    }
    const std::string chunk(64 * 1024, 'x');
    const long long wanted = megabytes << 20;
    long long sent = 0, most = idle;
    bool dropped = false;
    clock.restart();
    while (sent < wanted) {
        const ssize_t written = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            dropped = true;
            break;
        }
        sent += written;
        if (sent % (16 << 20) < written) most = std::max(most, StatusKb(pid, "VmRSS"));
    }
    const double seconds = double(clock.elapsed()) / 1000;
    most = std::max(most, StatusKb(pid, "VmRSS"));
    ::close(fd);
    QThread::msleep(1000);
    const long long after = StatusKb(pid, "VmRSS"), peak = StatusKb(pid, "VmHWM");

    std::printf("idle: VmRSS %lld kB\n", idle);
    if (dropped) std::printf("sent: %lld bytes, then the program dropped the connection (%.1f s)\n", sent, seconds);
    else std::printf("sent: all %lld bytes without being dropped (%.1f s)\n", sent, seconds);
    std::printf("while sending: VmRSS at most %lld kB (%+lld kB from idle)\n", most, most - idle);
    std::printf("after: VmRSS %lld kB, VmHWM %lld kB\n", after, peak);

    ::kill(pid_t(pid), SIGTERM);
    if (!process.waitForFinished(10000)) process.kill();
    process.waitForFinished(10000);
    return 0;
}

// A second copy of the program finding the running one of the same folder.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <cerrno>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/single_instance.h"
#include "window_test_support.h"

namespace {

// Asks as a second copy would, from another thread, while this one answers.
bool AskWhileAnswering(const QString& folder, int timeoutMs) {
    auto asked = std::async(std::launch::async, [&] { return TSingleInstance::AskRunningCopyToShow(folder, timeoutMs); });
    while (asked.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return asked.get();
}

TEST(SingleInstance, TheNameFollowsTheFolderWhicheverPathLeadsThere) {
    DataFolder one, two;
    const QString viaLink = one.Path() + "-link";
    ASSERT_TRUE(QFile::link(one.Path(), viaLink));
    const QString name = TSingleInstance::ServerName(one.Path());
    EXPECT_EQ(TSingleInstance::ServerName(viaLink), name);
    EXPECT_EQ(TSingleInstance::ServerName(one.Path() + "/"), name);
    EXPECT_NE(TSingleInstance::ServerName(two.Path()), name);
    // Never beside the data files, and short enough for a socket address.
    EXPECT_FALSE(name.startsWith(one.Path()));
    EXPECT_LE(name.toLocal8Bit().size(), 100);
    EXPECT_TRUE(name.contains(QString::number(::getuid())));
    QFile::remove(viaLink);
}

TEST(SingleInstance, TheRunningCopyShowsItselfForASecondCopy) {
    DataFolder folder;
    int shown = 0;
    TSingleInstance running;
    ASSERT_TRUE(running.Listen(folder.Path(), [&] { ++shown; }));
    EXPECT_TRUE(AskWhileAnswering(folder.Path(), 5000));
    EXPECT_TRUE(AskWhileAnswering(folder.Path(), 5000));
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(QDir(folder.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
}

TEST(SingleInstance, NobodyAnsweringIsToldWithinTheTimeLimit) {
    DataFolder folder;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(AskWhileAnswering(folder.Path(), 600));
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST(SingleInstance, ASocketLeftByAKilledCopyIsTakenOver) {
    DataFolder folder;
    const QByteArray path = QFile::encodeName(TSingleInstance::ServerName(folder.Path()));
    ASSERT_TRUE(path.startsWith('/')) << "expects a runtime folder";
    // A bound socket nobody listens on, as a killed copy leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(QFile::decodeName(path)));

    int shown = 0;
    TSingleInstance running;
    ASSERT_TRUE(running.Listen(folder.Path(), [&] { ++shown; }));
    EXPECT_TRUE(AskWhileAnswering(folder.Path(), 5000));
    EXPECT_EQ(shown, 1);
}

// What a client that sends a long run of bytes without a line break met:
// how many went out before the other end let go, if it did.
struct Flood {
    std::size_t sent = 0;
    bool dropped = false;
};

Flood SendWithoutLineBreak(const QByteArray& socketPath, std::size_t most) {
    Flood flood;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return flood;
    }
    const std::string chunk(64 * 1024, 'x');
    while (flood.sent < most) {
        const ssize_t written = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            flood.dropped = true;
            break;
        }
        flood.sent += std::size_t(written);
    }
    ::close(fd);
    return flood;
}

TEST(SingleInstance, AClientSendingMoreThanARequestWithoutALineBreakIsDropped) {
    DataFolder folder;
    int shown = 0;
    TSingleInstance running;
    ASSERT_TRUE(running.Listen(folder.Path(), [&] { ++shown; }));
    // Far more than the socket's buffers hold: only a reader that keeps
    // taking the bytes lets all of them through.
    constexpr std::size_t kSent = 32 * 1024 * 1024;
    auto flooding = std::async(std::launch::async, SendWithoutLineBreak,
                               QFile::encodeName(running.FullServerName()), kSent);
    while (flooding.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const Flood flood = flooding.get();
    EXPECT_TRUE(flood.dropped);
    EXPECT_LT(flood.sent, kSent);
    EXPECT_EQ(shown, 0);
    // A real request still gets its answer.
    EXPECT_TRUE(AskWhileAnswering(folder.Path(), 5000));
    EXPECT_EQ(shown, 1);
}

}  // namespace

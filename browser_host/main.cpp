// corvalen-browser: the native messaging host the browser starts for the
// extension. It passes every message from its standard input to the running
// Corvalen of its own folder over that copy's local socket, and every answer
// back to its standard output, both framed as native messaging frames them.
// It keeps nothing and writes nothing else: the messages are sealed between
// the extension and the program anyway. When Corvalen is not running it
// answers {"type":"error","error":"not-running"}; asked {"type":"start"}, it
// starts Corvalen from its folder.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "browser_link/browser_channel.h"
#include "browser_link/link_protocol.h"
#include "store/data_lock.h"

namespace {

std::string OwnFolder() {
    char path[PATH_MAX] = {};
    const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe = size > 0 ? std::string(path, std::size_t(size)) : std::string(".");
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

int Connect(const std::string& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) {
        ::close(fd);
        return -1;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Only Corvalen run by this user: a socket another user put in the way
    // (in /tmp, where there is no runtime folder) gets no message.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Starts Corvalen from folder, on its own, not as a child the browser waits for.
bool StartProgram(const std::string& folder) {
    const std::string program = folder + "/Corvalen";
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setsid();
        if (::fork() != 0) ::_exit(0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return ::access(program.c_str(), X_OK) == 0;
}

std::string Notice(std::string_view type, std::string_view error = {}) {
    nlohmann::json message = {{"type", type}};
    if (!error.empty()) {
        message["error"] = error;
        message["message"] = error == "not-running" ? "Corvalen is not running." : "Corvalen could not be started.";
    }
    return FrameMessage(message.dump());
}

}  // namespace

int main() {
    ::signal(SIGPIPE, SIG_IGN);
    const std::string folder = OwnFolder();
    const std::string socketPath = BrowserSocketPath(RealDataFolder(folder));
    int program = Connect(socketPath);
    FrameReader fromBrowser, fromProgram;
    char buffer[16384];
    for (;;) {
        pollfd watched[2] = {{0, POLLIN, 0}, {program, POLLIN, 0}};
        const int count = program >= 0 ? 2 : 1;
        if (::poll(watched, nfds_t(count), -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::read(0, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return 0;  // the browser closed the port
            fromBrowser.Add(std::string_view(buffer, std::size_t(got)));
            while (std::optional<std::string> message = fromBrowser.Next()) {
                if (program < 0) program = Connect(socketPath);
                const nlohmann::json parsed = nlohmann::json::parse(*message, nullptr, false);
                const bool start = parsed.is_object() && parsed.value("type", "") == "start";
                if (start) {
                    if (program >= 0) {
                        WriteAll(1, Notice("started"));
                    } else {
                        WriteAll(1, StartProgram(folder) ? Notice("starting") : Notice("error", "cannot-start"));
                    }
                    continue;
                }
                if (program < 0 || !WriteAll(program, FrameMessage(*message))) {
                    if (program >= 0) ::close(program);
                    program = -1;
                    if (!WriteAll(1, Notice("error", "not-running"))) return 0;
                }
            }
            if (fromBrowser.Broken()) return 1;
        }
        if (program >= 0 && (watched[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::read(program, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ::close(program);
                program = -1;
                fromProgram = FrameReader();
                if (!WriteAll(1, Notice("disconnected"))) return 0;
                continue;
            }
            fromProgram.Add(std::string_view(buffer, std::size_t(got)));
            while (std::optional<std::string> message = fromProgram.Next())
                if (!WriteAll(1, FrameMessage(*message))) return 0;
            if (fromProgram.Broken()) {
                ::close(program);
                program = -1;
                fromProgram = FrameReader();
            }
        }
    }
}

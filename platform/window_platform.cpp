#include "platform/window_platform.h"

#include <QGuiApplication>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool ChosePlatform(const EnvironmentReader& environment, const std::vector<std::string>& arguments) {
    if (!environment("QT_QPA_PLATFORM").empty()) return true;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "-platform" || arguments[i] == "--platform") return true;
    }
    return false;
}
}  // namespace

const char* const kNoWindowSystemText =
    "Corvalen: there is no display to show its windows on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
    "start it from a desktop session, or under a virtual one with: xvfb-run -a Corvalen";

bool HasWindowSystem(const EnvironmentReader& environment, const std::vector<std::string>& arguments) {
    return ChosePlatform(environment, arguments) || !environment("DISPLAY").empty() ||
           !environment("WAYLAND_DISPLAY").empty();
}

void EnsureRuntimeFolder() {
    if (!ProcessEnvironment("XDG_RUNTIME_DIR").empty()) return;
    const std::string folder = "/tmp/runtime-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
    struct stat info {};
    // Only a folder of this user's that no one else may enter; otherwise Qt
    // says what is wrong with it.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 0077) != 0)
        return;
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 0);
}

std::string ChooseWindowPlatform(const EnvironmentReader& environment, const std::vector<std::string>& arguments) {
    if (ChosePlatform(environment, arguments)) return {};
    const bool waylandSession = environment("XDG_SESSION_TYPE") == "wayland" || !environment("WAYLAND_DISPLAY").empty();
    if (!waylandSession) return {};
    if (!environment("DISPLAY").empty()) return "xcb";
    return environment("WAYLAND_DISPLAY").empty() ? std::string() : "wayland";
}

std::string ProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

namespace {
std::function<bool()>& WaylandAnswerForTests() {
    static std::function<bool()> answer;
    return answer;
}
}  // namespace

bool RunsOnWayland() {
    if (WaylandAnswerForTests()) return WaylandAnswerForTests()();
    return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

void SetRunsOnWaylandForTests(std::function<bool()> answer) {
    WaylandAnswerForTests() = std::move(answer);
}

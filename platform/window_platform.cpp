#include "platform/window_platform.h"

#include <QGuiApplication>
#include <cstdlib>

std::string ChooseWindowPlatform(const EnvironmentReader& environment, const std::vector<std::string>& arguments) {
    if (!environment("QT_QPA_PLATFORM").empty()) return {};
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "-platform" || arguments[i] == "--platform") return {};
    }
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

// The window system the program runs on.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Reads one environment variable; empty when it is not set.
using EnvironmentReader = std::function<std::string(const char* name)>;

// The Qt platform to ask for at start-up when the user has not chosen one
// (with QT_QPA_PLATFORM or a -platform argument, which always stand): "xcb"
// in a Wayland session that also offers an X display, since keeping the
// compact panel on top, centring windows and hiding to the tray need X11;
// "wayland" in a Wayland session without an X display; otherwise empty, and
// Qt chooses. arguments are the program's command line, its name first.
std::string ChooseWindowPlatform(const EnvironmentReader& environment, const std::vector<std::string>& arguments);

// Whether the program has a window system to show its windows on: a display
// in the environment (X11 or Wayland), or a platform the user chose.
bool HasWindowSystem(const EnvironmentReader& environment, const std::vector<std::string>& arguments);
// The one line said instead of starting when there is none.
extern const char* const kNoWindowSystemText;

// Qt keeps its sockets in XDG_RUNTIME_DIR; where the session set none (a root
// shell, a service), the program makes the private one Qt would fall back on
// and names it, so that Qt has nothing to warn about.
void EnsureRuntimeFolder();

// The process's own environment.
std::string ProcessEnvironment(const char* name);

// True when the program runs natively on Wayland, where a window is never told
// that it was minimised and cannot place itself.
bool RunsOnWayland();
// Tests pretend to run on Wayland, or not; an empty function restores the truth.
void SetRunsOnWaylandForTests(std::function<bool()> answer);

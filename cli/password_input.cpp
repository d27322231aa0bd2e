#include "cli/password_input.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

#include "store/sitestore.h"

namespace {

termios terminalBeforePrompt{};

// Gives the terminal its echo back when the user breaks off at the prompt.
void RestoreTerminalAndStop(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalBeforePrompt);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::string ReadLine() {
    std::string line;
    for (;;) {
        char c;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw StoreError(std::string("Cannot read the password: ") + std::strerror(errno));
        if (got == 0 || c == '\n') break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

std::string ReadPasswordFromInput() {
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &terminalBeforePrompt) != 0) return ReadLine();

    termios quiet = terminalBeforePrompt;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (const int signal : stopSignals) std::signal(signal, RestoreTerminalAndStop);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    constexpr char kPrompt[] = "Password: ";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kPrompt, sizeof kPrompt - 1);

    std::string password;
    try {
        password = ReadLine();
    } catch (...) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalBeforePrompt);
        throw;
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalBeforePrompt);
    for (const int signal : stopSignals) std::signal(signal, SIG_DFL);
    return password;
}

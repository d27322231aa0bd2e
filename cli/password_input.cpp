#include "cli/password_input.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

#include "store/store_errors.h"

namespace {

termios terminalBeforePrompt{};

// Gives the terminal its echo back when the user breaks off at the prompt.
void RestoreTerminalAndStop(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalBeforePrompt);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Reads in blocks, so that a long password costs few system calls; what
// follows the line break is read and dropped, as nothing else reads the input.
std::string ReadLine() {
    std::string line;
    std::array<char, 64 * 1024> block;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int reason = errno;
            std::fill(line.begin(), line.end(), '\0');
            throw StoreError(std::string("Cannot read the password: ") + std::strerror(reason));
        }
        if (got == 0) break;
        const auto end = block.begin() + got;
        const auto lineEnd = std::find(block.begin(), end, '\n');
        line.append(block.begin(), lineEnd);
        if (lineEnd != end) break;
    }
    std::fill(block.begin(), block.end(), '\0');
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

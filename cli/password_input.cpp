/*
 * Reads passwords line by line from a descriptor, and on a terminal hides the typing meanwhile.
 * Both ways end in ReadLineFrom, which keeps the bytes read past a line break for that
 * descriptor's next call. While the echo is off, the saved terminal settings are put back on a
 * normal return, on an exception and on the handled stop signals.
 */
#include "cli/password_input.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <termios.h>
#include <unistd.h>

#include "store/store_errors.h"

namespace {

// Stands outside the functions because a signal handler gets only the signal's number; it must be
// filled before the handler is installed.
termios terminalBeforePrompt{};

// Gives the terminal its echo back when the user breaks off at the prompt.
void RestoreTerminalAndStop(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalBeforePrompt);
    // With the default action back, raising the signal again ends the process by that signal, as
    // its parent expects to see.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// What was read after the last line handed out, by descriptor.
std::map<int, std::string>& ReadAhead() {
    static std::map<int, std::string> kept;
    return kept;
}

}  // namespace

// Reads in blocks, so that a long password costs few system calls; what
// follows the line break waits for the next line.
std::string ReadLineFrom(int fd) {
    std::string& ahead = ReadAhead()[fd];
    std::string line;
    // Takes over the bytes kept by the last call and leaves the store empty; they may already hold
    // a whole line, so the loop searches before it reads.
    line.swap(ahead);
    std::size_t searched = 0;
    std::array<char, 64 * 1024> block;
    for (;;) {
        if (line.find('\n', searched) != std::string::npos) break;
        searched = line.size();
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Saved at once, since later calls may change errno.
            const int reason = errno;
            std::fill(line.begin(), line.end(), '\0');
            std::fill(block.begin(), block.end(), '\0');
            throw StoreError(std::string("Cannot read the password: ") + std::strerror(reason));
        }
        // At the end of input a last line without a break is still returned; with nothing left the
        // result is empty, just like an empty line.
        if (got == 0) break;
        line.append(block.data(), static_cast<std::size_t>(got));
    }
    std::fill(block.begin(), block.end(), '\0');
    if (const std::size_t end = line.find('\n'); end != std::string::npos) {
        // From "abc\r\nxyz\n" the break at 4 leaves "xyz\n" for the next call, and the line
        // becomes "abc" once its CR is dropped.
        ahead.assign(line, end + 1);
        std::fill(line.begin() + static_cast<std::ptrdiff_t>(end), line.end(), '\0');
        line.resize(end);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

namespace {

std::string ReadLine() { return ReadLineFrom(STDIN_FILENO); }

}  // namespace

std::string ReadPasswordFromInput(std::string_view prompt) {
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &terminalBeforePrompt) != 0) return ReadLine();

    termios quiet = terminalBeforePrompt;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Still echoes the line break, so that later output starts on a new line.
    quiet.c_lflag |= ECHONL;
    const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    // Installed before the echo goes off, so that none of these signals can end the program with
    // the terminal left silent.
    for (const int signal : stopSignals) std::signal(signal, RestoreTerminalAndStop);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, prompt.data(), prompt.size());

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

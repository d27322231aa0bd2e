/*
 * Starts the command-line program with its three standard streams on pipes, feeds it the input,
 * and gathers what it prints and how it ends. The order matters: the parent drops the child's pipe
 * ends after the spawn, writes the input and closes that pipe, drains both outputs to end of file,
 * and only then waits for the child. Both outputs are polled together, so the child cannot block
 * on one while the other is read.
 */
#include "cli_process.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int ends[2];
        // Close-on-exec keeps these descriptors out of the child, which gets only the copies made
        // by dup2. Otherwise it would hold the write end of its own input and never see end of
        // file.
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        read = ends[0];
        write = ends[1];
    }
};

}  // namespace

CliRun RunCli(const std::vector<std::string>& arguments, const std::string& input) {
    Pipe in, out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);

    std::vector<std::string> words = {CORVALEN_CLI_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into words, which must stay unchanged until the spawn is done.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    // While the parent holds a write end of the outputs, reading them never reaches end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in.read);
    ::close(out.write);
    ::close(err.write);
    if (spawned != 0) throw std::runtime_error("cannot start " + words[0]);

    // The input is small enough for the pipe; written before the output is read.
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t written = ::write(in.write, input.data() + done, input.size() - done);
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    ::close(in.write);

    CliRun run;
    pollfd outputs[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (::poll(outputs, 2, -1) < 0 && errno != EINTR) break;
        for (int k = 0; k < 2; ++k) {
            if (outputs[k].fd < 0 || outputs[k].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(outputs[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[k]->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(outputs[k].fd);
                // poll passes over an entry with a negative descriptor.
                outputs[k].fd = -1;
                --open;
            }
        }
    }
    // The system's count of the program's reads, taken while it is gone but not yet reaped.
    siginfo_t ended{};
    // WNOWAIT leaves the ended child as a zombie, so its /proc entry lasts until waitpid below.
    if (::waitid(P_PID, id_t(child), &ended, WEXITED | WNOWAIT) == 0) {
        std::ifstream io("/proc/" + std::to_string(child) + "/io");
        // From "syscr: 42" stoll takes 42, skipping the blank. If the file cannot be opened, the
        // loop does not run and readCalls stays -1.
        for (std::string line; std::getline(io, line);)
            if (line.rfind("syscr:", 0) == 0) run.readCalls = std::stoll(line.substr(6));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

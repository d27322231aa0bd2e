// corvalen-cli as a script runs it: `add` with a password of 1 or 10 MB on
// standard input, from starting the program until it has ended, in a fresh
// data folder each time (under /tmp, or $CORVALEN_BENCH_DIR).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Times complete runs of the command-line program, process start and exit included.
// BM_AddLongPassword builds the input once, then gives each pass a new folder and calls
// AddWithPassword, which starts the child, feeds it through a pipe and waits for it to end. A
// status other than 0 stops the benchmark with an error.
extern char** environ;

namespace {

std::string NewFolder() {
    const char* base = std::getenv("CORVALEN_BENCH_DIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/corvalen-cli-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Runs `corvalen-cli --folder folder add ...` with input on standard input;
// returns its exit status.
int AddWithPassword(const std::string& folder, const std::string& input) {
    int ends[2];
    // Close-on-exec keeps the write end out of the child, which would otherwise hold its own input
    // open and never see it end. The dup2 action below gives it the read end as standard input,
    // without that flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words = {CORVALEN_CLI_PROGRAM, "--folder", folder, "add", "--name", "Long",
                                      "--user", "me"};
    // The pointers lead into the strings of words, so words must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    if (spawned != 0) throw std::runtime_error("cannot start corvalen-cli");
    // A pipe holds far less than 1 MB, so write may take only part; the loop goes on from done.
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t written = ::write(ends[1], input.data() + done, input.size() - done);
        if (written <= 0) break;
        done += std::size_t(written);
    }
    ::close(ends[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which the caller also counts as failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_AddLongPassword(benchmark::State& state) {
    // Shifting by 20 turns megabytes into bytes: 10 gives 10,485,760 letters, then the line break.
    const std::string input = std::string(std::size_t(state.range(0)) << 20, 'x') + "\n";
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = NewFolder();
        state.ResumeTiming();
        const int status = AddWithPassword(folder, input);
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
        if (status != 0) {
            state.SkipWithError("corvalen-cli add failed");
            break;
        }
    }
}
// Real time is used because the work happens in the child, whose processor time this process's own
// clock leaves out.
BENCHMARK(BM_AddLongPassword)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

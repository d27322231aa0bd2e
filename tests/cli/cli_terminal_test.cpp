/*
 * Runs the command-line program on a pseudo-terminal and checks that passwords typed at its
 * prompts do not appear in what the terminal shows. Start gives the program the device side, while
 * ReadUntil and Type play the user on the master side. The tests wait for each prompt before
 * typing, because keys sent while the terminal still echoes would be shown. Afterwards the data
 * folder is opened directly to see that the typed text was really taken.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "store/Coders.h"
#include "store/sitestore.h"
#include "test_folder.h"

extern char** environ;

namespace {

// A pseudo-terminal for the program's standard input, output and error.
class Terminal {
public:
    Terminal() {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process. If any step fails, device_ stays empty, and Ready reports that.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) device_ = ::ptsname(master_);
    }
    ~Terminal() { ::close(master_); }
    bool Ready() const { return !device_.empty(); }

    pid_t Start(std::vector<std::string> words) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child opens the device itself as standard input, and the other two streams are
        // copies of that descriptor, so all three are the same terminal.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, device_.c_str(), O_RDWR | O_NOCTTY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t child = -1;
        ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return child;
    }

    // Everything the terminal shows until it shows `text`, or until the
    // program has gone; empty `text` reads to the end.
    std::string ReadUntil(const std::string& text) {
        // The time limit ends the wait for a program that hangs. shown_ is kept between calls, so
        // text that was shown earlier is found at once, and the result covers the whole session.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (text.empty() || shown_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) break;
            pollfd wait{master_, POLLIN, 0};
            // Waiting in steps of a tenth of a second lets the loop look at the deadline again
            // when nothing is shown.
            if (::poll(&wait, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got <= 0) break;  // EIO once the program has closed the terminal
            shown_.append(buffer, static_cast<std::size_t>(got));
        }
        return shown_;
    }
    void Type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }

private:
    int master_ = -1;
    std::string device_;
    std::string shown_;
};

// Whether a started program has ended on its own with exit status 0.
bool EndedWell(pid_t child) {
    int status = 0;
    // This reaps the child, so it can be asked only once for each. A program killed by a signal
    // counts as not ended well.
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(CliTerminalTest, APasswordTypedAtTheTerminalIsNotEchoed) {
    TestFolder folder;
    Terminal terminal;
    ASSERT_TRUE(terminal.Ready());
    const pid_t child =
        terminal.Start({CORVALEN_CLI_PROGRAM, "--folder", folder.Path(), "add", "--name", "Shop", "--user", "bob"});
    ASSERT_GT(child, 0);

    EXPECT_NE(terminal.ReadUntil("Password: ").find("Password: "), std::string::npos);
    terminal.Type("typed secret\n");
    const std::string shown = terminal.ReadUntil("Added site 0.");
    EXPECT_TRUE(EndedWell(child)) << shown;
    EXPECT_EQ(shown.find("typed secret"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Added site 0."), std::string::npos) << shown;

    // EndedWell has waited for the program by now, so its files are complete when they are read
    // here.
    SiteStore store(folder.Path());
    store.LoadRegs();
    ASSERT_EQ(store.CodedPasswords().size(), 1u);
    EXPECT_EQ(DecodePassword(store.CodedPasswords()[0]), "typed secret");
}

TEST(CliTerminalTest, MasterPasswordsTypedAtTheTerminalAreNotEchoed) {
    TestFolder folder;
    {
        Terminal terminal;
        ASSERT_TRUE(terminal.Ready());
        const pid_t child =
            terminal.Start({CORVALEN_CLI_PROGRAM, "--folder", folder.Path(), "passwd", "--kdf-seconds", "0"});
        ASSERT_GT(child, 0);
        terminal.ReadUntil("New master password: ");
        terminal.Type("typed master\n");
        // The first prompt does not contain this text, so the wait lasts until the program asks
        // the second time.
        terminal.ReadUntil("New master password again: ");
        terminal.Type("typed master\n");
        const std::string shown = terminal.ReadUntil("The master password is set");
        EXPECT_TRUE(EndedWell(child)) << shown;
        EXPECT_EQ(shown.find("typed master"), std::string::npos) << shown;
    }
    // A new terminal starts with nothing shown, so prompts from the first run cannot satisfy the
    // waits below.
    Terminal terminal;
    const pid_t child =
        terminal.Start({CORVALEN_CLI_PROGRAM, "--folder", folder.Path(), "add", "--name", "Shop", "--user", "bob"});
    ASSERT_GT(child, 0);
    terminal.ReadUntil("Master password: ");
    terminal.Type("typed master\n");
    // The match is case-sensitive: "Master password: " has a small p, so only the site's own
    // prompt ends this wait.
    terminal.ReadUntil("Password: ");
    terminal.Type("site secret\n");
    const std::string shown = terminal.ReadUntil("Added site 0.");
    EXPECT_TRUE(EndedWell(child)) << shown;
    EXPECT_EQ(shown.find("typed master"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("site secret"), std::string::npos) << shown;

    SiteStore store(folder.Path());
    store.LoadRegs();
    // The store must open with the same text that was typed twice at the prompts.
    store.Unlock("typed master");
    ASSERT_EQ(store.CodedPasswords().size(), 1u);
    EXPECT_EQ(DecodePassword(store.CodedPasswords()[0]), "site secret");

    // Told to read it from standard input, which is the terminal: still not echoed.
    Terminal listing;
    const pid_t lister =
        listing.Start({CORVALEN_CLI_PROGRAM, "--folder", folder.Path(), "list", "--master-password-stdin"});
    ASSERT_GT(lister, 0);
    listing.ReadUntil("Master password: ");
    listing.Type("typed master\n");
    const std::string listed = listing.ReadUntil("Shop");
    EXPECT_TRUE(EndedWell(lister)) << listed;
    EXPECT_EQ(listed.find("typed master"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Shop"), std::string::npos) << listed;
}

}  // namespace

/*
 * Runs the file writers against real temporary folders and checks both what ends up in the target
 * and what is left beside it. The parameterised tests run once with unnamed staging files and once
 * with named ones, a setting held outside the fixture, which sets it and puts it back. Several
 * loop over kWriters, so that the data file writer and the private file writer meet the same
 * failures: refused creation, no room, a bad folder. Later tests cover links, pipes, devices and
 * sockets, then a child process killed half-way through a write, and last the texts built from an
 * errno value.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "store/safe_write.h"
#include "store/sitestore.h"
#include "store_test_support.h"

namespace {

// Lets a test make every write past a size fail as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process. Ignoring it makes a write past the limit return
        // EFBIG instead, so the signal has to be ignored before the limit is lowered.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Lowers the soft limit alone. An unprivileged process may raise that again up to the hard
        // limit, which is what lets the destructor undo it.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse: the old limit returns first, so there is no moment at
    // which the low limit is in force with the deadly default signal action. The limit holds for
    // the whole process, so keep the object's scope to the one write under test.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// The names in folder, sorted.
std::vector<std::string> FilesIn(const TestFolder& folder) {
    // Takes in directories and dot files too, so a stray temporary file shows up whatever its
    // name. The iterator gives no fixed order, hence the sort before lists are compared.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Sets the umask for one test and puts the old one back.
class Umask {
public:
    // umask() hands back the mask it replaces, so one call both sets the new mask and saves the
    // old one.
    explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
    ~Umask() { ::umask(previous_); }

private:
    mode_t previous_;
};

using Writer = std::function<void(const std::string& path, std::string_view bytes)>;
struct NamedWriter {
    std::string name;
    Writer write;
};
// Both writers take the same arguments and must fail with the same texts. The name goes into the
// failure message to tell which of them broke an expectation in a loop.
const NamedWriter kWriters[] = {
    {"data file", [](const std::string& path, std::string_view bytes) { WriteFileSafely(path, bytes); }},
    {"private file", &WritePrivateFile},
};

// Runs with new files made without a name (true) and, as on file systems
// without such files, with a named temporary file from the start (false).
class SafeWriteTest : public ::testing::TestWithParam<bool> {
protected:
    // AllowUnnamedFiles returns the setting it replaces. TearDown hands that back, so tests
    // outside this fixture run with the setting they would have had without it.
    void SetUp() override { previous_ = AllowUnnamedFiles(GetParam()); }
    void TearDown() override { AllowUnnamedFiles(previous_); }

    TestFolder folder;
    // Built from folder, so it must stay declared after it: members are initialised in the order
    // of declaration.
    std::string path = folder.PathOf("data.cvl");

private:
    bool previous_ = true;
};

// Turns the parameter into a readable suffix, so a failure is reported as Unnamed or Named rather
// than by index.
INSTANTIATE_TEST_SUITE_P(Staging, SafeWriteTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

// A new file gets 0600, while a rewrite takes over the mode of the file it replaces. The final
// listing shows that two writes in a row left nothing but the target.
TEST_P(SafeWriteTest, NewFileIsForItsOwnerOnlyAndAnOldFileKeepsItsMode) {
    WriteFileSafely(path, "new\r\n");
    EXPECT_EQ(folder.Read("data.cvl"), "new\r\n");
    EXPECT_EQ(ModeOf(path), 0600u);

    // 0640 differs from the 0600 of a new file, so a rewrite that forgot to carry the mode over
    // would be noticed.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    WriteFileSafely(path, "newer\r\n");
    EXPECT_EQ(folder.Read("data.cvl"), "newer\r\n");
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"data.cvl"});
}

// The first case cannot rest on the rename: replacing a name needs write permission on the folder,
// not on the file, so a 0444 target has to be refused by the writer itself. The second puts a
// directory where the temporary file would go, and expects the same refusal in both staging modes.
TEST_P(SafeWriteTest, RefusedWritesLeaveTheOldFileAndNoTemporaryFile) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"read-only file", [&] { ::chmod(path.c_str(), 0444); },
         "Cannot create file \"" + path + "\". Permission denied"},
        {"temporary file blocked", [&] { folder.BlockWithDirectory(TempPathFor("data.cvl")); },
         "Cannot create file \"" + path + "\". File exists"},
    };
    for (const NamedWriter& writer : kWriters) {
        for (const auto& c : cases) {
            const std::string what = writer.name + ", " + c.name;
            folder.Write("data.cvl", "old\r\n");
            ::chmod(path.c_str(), 0600);
            c.arrange();
            // Taken after arrange, so the blocking directory of the second case is part of the
            // expected listing.
            const std::vector<std::string> before = FilesIn(folder);
            EXPECT_THAT([&] { writer.write(path, "new\r\n"); }, testing::ThrowsMessage<StoreError>(c.error)) << what;
            EXPECT_EQ(folder.Read("data.cvl"), "old\r\n") << what;
            // The refused write left no temporary file, nor anything else, beside the file.
            EXPECT_EQ(FilesIn(folder), before) << what;
            // Runs after both cases, whichever obstacle was set up. Together with the chmod that
            // follows it, this lets the next round write its old content again.
            folder.Unblock(TempPathFor("data.cvl"));
            ::chmod(path.c_str(), 0600);
        }
    }
}

TEST_P(SafeWriteTest, AWriteThatRunsOutOfRoomNamesTheFileAndTheReasonAndKeepsTheOldFileWhole) {
    const std::string big(64 * 1024, 'x');
    for (const NamedWriter& writer : kWriters) {
        folder.Write("data.cvl", "old\r\n");
        {
            // 64 KB against a limit of 4096 bytes: the start of the data can still be written
            // before EFBIG comes, so the failure strikes a partly written file, not its creation.
            // The text therefore says "write" where a refused creation says "create". The inner
            // block lifts the limit before the results are read.
            FileSizeLimit limit(4096);
            EXPECT_THAT([&] { writer.write(path, big); },
                        testing::ThrowsMessage<StoreError>("Cannot write file \"" + path + "\". " + std::strerror(EFBIG)))
                << writer.name;
        }
        EXPECT_EQ(folder.Read("data.cvl"), "old\r\n") << writer.name;
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"data.cvl"}) << writer.name;
    }
}

// Follows a staged file through its two ends: destroyed without Commit, it takes its temporary
// file with it and leaves the target alone; committed, it replaces the target.
TEST_P(SafeWriteTest, StagedFileOnlyReplacesOnCommit) {
    folder.Write("data.cvl", "old\r\n");
    {
        // Without the PrivateFile argument the staged bytes are found under the temporary name in
        // both modes, even where unnamed files are allowed.
        StagedFile staged(path, "new\r\n");
        EXPECT_EQ(folder.Read(TempPathFor("data.cvl")), "new\r\n");
        EXPECT_EQ(folder.Read("data.cvl"), "old\r\n");
    }
    EXPECT_EQ(folder.Read("data.cvl"), "old\r\n");
    EXPECT_FALSE(folder.Exists(TempPathFor("data.cvl")));

    // A private file is nowhere to be seen until it is in place.
    if (GetParam()) {
        // Checked in the unnamed mode alone, since a named temporary file would appear in the
        // listing before the commit.
        StagedFile staged(path, "secret\r\n", StagedAs::PrivateFile);
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"data.cvl"});
        EXPECT_EQ(folder.Read("data.cvl"), "old\r\n");
        staged.Commit();
        EXPECT_EQ(folder.Read("data.cvl"), "secret\r\n");
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"data.cvl"});
    }

    // A directory in the file's place cannot be renamed over.
    folder.BlockWithDirectory("dir.cvl");
    // Here staging can succeed and the last step fail, so the temporary file has to be removed on
    // that path as well.
    for (const NamedWriter& writer : kWriters) {
        EXPECT_THAT([&] { writer.write(folder.PathOf("dir.cvl"), "x"); },
                    testing::ThrowsMessage<StoreError>("Cannot create file \"" + folder.PathOf("dir.cvl") +
                                                       "\". Is a directory"))
            << writer.name;
        EXPECT_FALSE(folder.Exists(TempPathFor("dir.cvl"))) << writer.name;
    }
}

// Two different causes are told apart: "plain" is a file used as a folder, which gives "Not a
// directory", and "missing" does not exist, which gives "No such file or directory". Both are
// reported under the full path of the target.
TEST_P(SafeWriteTest, AFolderThatIsNoFolderFailsTheCreate) {
    folder.Write("plain", "file");
    const std::string inside = folder.PathOf("plain") + "/data.cvl";
    const std::string missing = folder.PathOf("missing") + "/data.cvl";
    for (const NamedWriter& writer : kWriters) {
        EXPECT_THAT([&] { writer.write(inside, "x"); },
                    testing::ThrowsMessage<StoreError>("Cannot create file \"" + inside + "\". Not a directory"))
            << writer.name;
        EXPECT_THAT([&] { writer.write(missing, "x"); },
                    testing::ThrowsMessage<StoreError>("Cannot create file \"" + missing +
                                                       "\". No such file or directory"))
            << writer.name;
    }
}

TEST_P(SafeWriteTest, APrivateFileIsTheOwnersOnlyAndGoesWhereLinksLead) {
    // With an empty umask nothing is masked off, so the 0600 found below must come from the writer
    // and not from the environment of the test run.
    const Umask open(0);
    TestFolder elsewhere;
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string written;  // the file the bytes must end up in
    };
    // Unlike a data file, a private file does not keep a wider old mode: 0644 becomes 0600, also
    // at the far end of a link. The last link is relative, so "made.csv" is resolved from the
    // folder holding the link, and the writer must create the file there.
    const std::vector<Case> cases = {
        {"new file", [] {}, path},
        {"file readable by all",
         [&] {
             folder.Write("data.cvl", "old");
             ::chmod(path.c_str(), 0644);
         },
         path},
        {"link to a file in another folder",
         [&] {
             elsewhere.Write("real.csv", "old");
             ::chmod(elsewhere.PathOf("real.csv").c_str(), 0644);
             ASSERT_EQ(::symlink(elsewhere.PathOf("real.csv").c_str(), path.c_str()), 0);
         },
         elsewhere.PathOf("real.csv")},
        {"link to a file not made yet", [&] { ASSERT_EQ(::symlink("made.csv", path.c_str()), 0); },
         folder.PathOf("made.csv")},
    };
    for (const Case& c : cases) {
        c.arrange();
        WritePrivateFile(path, "first,second\r\n");
        EXPECT_EQ(ReadWholeFile(c.written), "first,second\r\n") << c.name;
        EXPECT_EQ(ModeOf(c.written), 0600u) << c.name;
        struct stat info {};
        // lstat looks at the link itself, where stat would follow it and report the file behind
        // it.
        ASSERT_EQ(::lstat(path.c_str(), &info), 0) << c.name;
        // The path differs from the written file just in the two link cases, so this demands a
        // link there and a plain file in the others.
        EXPECT_EQ(S_ISLNK(info.st_mode), c.written != path) << c.name << ": the link stays a link";
        EXPECT_FALSE(folder.Exists(TempPathFor("data.cvl"))) << c.name;
        // Staging may take place beside the real file rather than beside the link, so both folders
        // are checked for leftovers.
        EXPECT_FALSE(PathExists(TempPathFor(c.written))) << c.name;
        ::unlink(path.c_str());
        ::unlink(c.written.c_str());
    }
}

TEST(PrivateFileTest, PipesAndDevicesAreWrittenToAsTheyAre) {
    TestFolder folder;
    // Names expected in the folder at the end, kept in sorted order to match FilesIn. "null" and
    // "null.csv" sort before "pipe.csv", which is why they are inserted at the front.
    std::vector<std::string> made = {"pipe.csv", "socket.csv"};
    // A link to a device, as /dev/stdout is one: the device takes the bytes
    // and the link stays. The device is a null device of the test's own,
    // where the system lets one be made and used, so that a fault here can
    // never replace one of the system's.
    const std::string device = folder.PathOf("null"), toDevice = folder.PathOf("null.csv");
    // Making a device node needs privileges, and a file system may still refuse to open one. The
    // open is therefore tried as well, and a node that cannot be used is removed again so that the
    // final listing holds.
    const bool deviceMade = ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    const int probe = deviceMade ? ::open(device.c_str(), O_WRONLY | O_CLOEXEC) : -1;
    if (probe >= 0) {
        ::close(probe);
        ASSERT_EQ(::symlink("null", toDevice.c_str()), 0);
        WritePrivateFile(toDevice, "a,b\r\n");
        EXPECT_EQ(std::filesystem::read_symlink(toDevice), "null");
        EXPECT_TRUE(std::filesystem::is_character_file(device));
        made.insert(made.begin(), {"null", "null.csv"});
    } else if (deviceMade) {
        ::unlink(device.c_str());
    }

    // A named pipe: the reader gets every byte, and the pipe stays a pipe.
    const std::string pipe = folder.PathOf("pipe.csv");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening without blocking returns at once although no writer exists yet. It also puts a
    // reader in place first, so the writer's own open need not wait for one.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // More than a pipe holds by default on Linux (64 KB), so the write has to go on through a full
    // pipe and needs a reader running at the same time.
    const std::string bytes(300 * 1024, 'p');
    auto reading = std::async(std::launch::async, [reader] {
        // Until the writer has come and gone, or for at most half a minute.
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{reader, POLLIN, 0};
            // Waits in steps of 100 ms so that the deadline is looked at regularly. A timeout or
            // an interrupted wait just goes round again, and a read of 0 bytes means the writer
            // has closed its end.
            if (::poll(&ready, 1, 100) <= 0) continue;
            char buffer[65536];
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, std::size_t(n));
            else if (n == 0) break;
        }
        return got;
    });
    WritePrivateFile(pipe, bytes);
    // Compares inside EXPECT_TRUE, so a mismatch does not print 300 KB twice.
    EXPECT_TRUE(reading.get() == bytes);
    ::close(reader);
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));

    // A pipe nobody reads any more: a failed write, not the end of the program.
    const int gone = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A blocking open for writing waits until the pipe has a reader, so "gone" is opened first and
    // closed right after. Writing then meets a pipe with no reader, which raises SIGPIPE by
    // default; the test lives on just if the signal is kept from ending it.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    ::close(gone);
    EXPECT_THAT([&] { WriteToStream(writer, bytes); }, testing::ThrowsMessage<StoreError>("Stream write error"));
    ::close(writer);

    // A socket cannot be opened as a file.
    const std::string socketPath = folder.PathOf("socket.csv");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zero-filled, so the path copied into sun_path is followed by the NUL that ends it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_THAT([&] { WritePrivateFile(socketPath, "x"); },
                testing::ThrowsMessage<StoreError>("Cannot create file \"" + socketPath +
                                                   "\". No such device or address"));
    ::close(listener);
    // One listing for the whole test: the special files are still there and no temporary file was
    // left beside them.
    EXPECT_EQ(FilesIn(folder), made);
}

// Writes in a child process that is killed with SIGKILL once the file it
// writes passes 64 KB, the way a user's kill or a crash ends a write half-way.
// Returns the signal that ended the child.
int KilledWhileWriting(const Writer& write, const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Sets the hard limit along with the soft one. The child never needs to raise it again,
        // and the parent's limits are not touched.
        rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // SIGKILL cannot be caught, so no destructor or handler gets to clean up. What is left on
        // disk is what the kernel leaves.
        std::signal(SIGXFSZ, [](int) { ::raise(SIGKILL); });
        try {
            // 1 MB against 64 KB, so the limit is struck well before the end. Both _exit calls
            // keep the child from running the exit handlers and destructors of the test program it
            // was forked from.
            write(path, std::string(1024 * 1024, 'x'));
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that finished or threw gives -1, which cannot be mistaken for SIGKILL.
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

TEST(KilledWriteTest, AWriteKilledHalfWayLeavesNothingBehind) {
    TestFolder probe;
    // Tries what the guarantee rests on: O_TMPFILE makes a file without a name, which the kernel
    // frees when its last descriptor closes, even after a kill. A named temporary file would
    // outlive the process.
    const int unnamed = ::open(probe.Path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed < 0) GTEST_SKIP() << "this file system makes no unnamed files; a killed write leaves its "
                                     "temporary file, which the next start removes for the data files";
    ::close(unnamed);
    for (const NamedWriter& writer : kWriters) {
        // A fresh folder for each combination keeps one killed write from affecting the next. An
        // absent file reads as "<missing>", so a half-written new file would show both in the
        // listing and in the content.
        for (const bool oldFile : {false, true}) {
            const std::string what = writer.name + (oldFile ? " over an old file" : " as a new file");
            TestFolder folder;
            if (oldFile) folder.Write("sites.csv", "old\r\n");
            const std::vector<std::string> before = FilesIn(folder);
            EXPECT_EQ(KilledWhileWriting(writer.write, folder.PathOf("sites.csv")), SIGKILL) << what;
            EXPECT_EQ(FilesIn(folder), before) << what;
            EXPECT_EQ(folder.Read("sites.csv"), oldFile ? "old\r\n" : "<missing>") << what;
        }
    }
}


// A full disk and a used-up quota share one plain sentence. Other errno values give the general
// text with the system's reason, and 0, where no reason is known, gives a text that names no file.
TEST(WriteFailedErrorTest, SaysWhatHappenedInTheUsersWordsAndNamesTheFile) {
    const struct {
        int reason;
        std::string text;
    } cases[] = {
        {ENOSPC, "The disk holding \"/data/passwords.cvl\" is full, so it could not be written"},
        {EDQUOT, "The disk holding \"/data/passwords.cvl\" is full, so it could not be written"},
        {EIO, "Cannot write file \"/data/passwords.cvl\". " + std::string(std::strerror(EIO))},
        {EROFS, "Cannot write file \"/data/passwords.cvl\". " + std::string(std::strerror(EROFS))},
        {0, "Stream write error"},
    };
    for (const auto& c : cases) EXPECT_EQ(WriteFailedError("/data/passwords.cvl", c.reason).what(), c.text) << c.reason;
}

}  // namespace

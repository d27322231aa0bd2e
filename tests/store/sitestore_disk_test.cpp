// The store and the files as other programs leave them: changed behind its
// back, reached through links, replaced by pipes or sockets, on a read-only
// file system, or written by another process at the same time.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "store/safe_write.h"
#include "store_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// --- Files changed behind the store's back -------------------------------

struct ChangeCase {
    std::string name;
    std::string changedFile;  // the file the refusal names
    // Acts on the folder after the store has loaded it, so the store still holds the earlier
    // contents when the operation follows.
    std::function<void(const TestFolder&)> change;
    bool dataFiles = true;  // false: only the counters changed, which an update does not use
};

// One change to the list, run twice on the same store: the first run must be refused, the second
// must be stored. For that reason run looks its site up when called and keeps no position from
// before the files were read again.
struct OperationCase {
    std::string name;
    // Pairs the operation with the case where settings.cvl alone changed. Add and delete have it
    // true, update has it false.
    bool writesCounters;
    std::function<void(SiteStore&)> run;
};

// Starts from two sites, numbered 0 and 1, with next=2, the number that the next added site would
// take.
class ChangedOnDiskTest : public SiteStoreTest {
protected:
    // Besides the framework's own call, the first test calls this inside its loop to put the three
    // files back before each combination.
    void SetUp() override {
        StoreFiles({Line(0, "zero"), Line(1, "one")}, {"p0", "p1"});
        folder.Write("settings.cvl", "[index]\r\ntotal=2\r\nnext=2\r\n");
    }
};

TEST_F(ChangedOnDiskTest, AChangeOnDiskIsReadAgainAndNeverOverwritten) {
    // Built when a change runs. The three lines match the three passwords that the same change
    // puts into encoded.cvl, so the pair read afterwards is whole.
    const auto otherLines = [this] { return JoinLines({Line(0, "zero"), Line(1, "one"), Line(2, "other")}); };
    const std::vector<ChangeCase> changes = {
        {"a sync tool renamed a new passwords file into place", "passwords.cvl",
         [&](const TestFolder& f) {
             // Written under another name and then renamed, so passwords.cvl becomes a different
             // file instead of the old one with new contents. The name "incoming" is free again
             // after the rename and serves for encoded.cvl too.
             f.Write("incoming", otherLines());
             std::filesystem::rename(f.PathOf("incoming"), f.PathOf("passwords.cvl"));
             f.Write("incoming", JoinLines({CodedPassword("p0"), CodedPassword("p1"), CodedPassword("p2")}));
             std::filesystem::rename(f.PathOf("incoming"), f.PathOf("encoded.cvl"));
         }},
        {"an editor rewrote the passwords file in place, same size", "passwords.cvl",
         [&](const TestFolder& f) {
             // "ZERO" is as long as "zero" and "ONE" as "one", so the size gives nothing away.
             // There are still two lines for the two passwords in encoded.cvl.
             f.Write("passwords.cvl", JoinLines({Line(0, "ZERO"), Line(1, "ONE")}));
             // The clock may tick more coarsely than this test runs.
             const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 5, 0}};
             ::utimensat(AT_FDCWD, f.PathOf("passwords.cvl").c_str(), later, 0);
         }},
        {"the encoded file was replaced", "encoded.cvl",
         [](const TestFolder& f) { f.Write("encoded.cvl", JoinLines({CodedPassword("q0"), CodedPassword("q1")})); }},
        {"both data files were removed", "passwords.cvl",
         [](const TestFolder& f) {
             // Both files go, which leaves an empty list and not half a pair. The refusal is
             // expected to name passwords.cvl although encoded.cvl is gone as well.
             std::filesystem::remove(f.PathOf("passwords.cvl"));
             std::filesystem::remove(f.PathOf("encoded.cvl"));
         }},
        {"another copy raised the counters", "settings.cvl",
         [](const TestFolder& f) { f.Write("settings.cvl", "[index]\r\ntotal=2\r\nnext=40\r\n"); }, false},
    };
    const std::vector<OperationCase> operations = {
        {"add", true, [](SiteStore& s) { s.AddSite({"new", "", "", "", "p", false}); }},
        {"update", false,
         [](SiteStore& s) { s.UpdateSite(s.FindSiteLine("0"), "0", "changed", "", "", "", false, "d", "d", "p"); }},
        {"delete", true, [](SiteStore& s) { s.DeleteSite("1"); }},
    };
    // Five changes with three operations give 15 combinations; the skip below takes out one, the
    // raised counters with update, so 14 run.
    for (const auto& change : changes) {
        for (const auto& operation : operations) {
            if (!change.dataFiles && !operation.writesCounters) continue;
            const std::string what = change.name + ", then " + operation.name;
            SetUp();
            SiteStore loaded(folder.Path());
            int reloads = 0;
            // Set before the first load, yet the count must be 1 at the end: loading and the
            // refused operation together may report one reload, the one that the refusal causes.
            loaded.SetReloadListener([&] { ++reloads; });
            loaded.LoadRegs();
            change.change(folder);
            EXPECT_TRUE(loaded.ChangedOnDisk()) << what;
            // Taken after the outside change and before the operation, so any write by the refused
            // operation shows up as a difference from these texts.
            const std::string passwords = folder.Read("passwords.cvl"), encoded = folder.Read("encoded.cvl"),
                              settings = folder.Read("settings.cvl");

            // The message is matched by its beginning, up to the news that the sites were read
            // again; what follows is left open.
            EXPECT_THAT([&] { operation.run(loaded); },
                        ThrowsMessage<FilesChangedError>(StartsWith(
                            "The file \"" + folder.PathOf(change.changedFile) +
                            "\" was changed by another program after Corvalen read it, so the change was not made. "
                            "The sites have been read again from the files")))
                << what;
            // Nothing was written, and memory now holds what the files hold.
            EXPECT_EQ(folder.Read("passwords.cvl"), passwords) << what;
            EXPECT_EQ(folder.Read("encoded.cvl"), encoded) << what;
            EXPECT_EQ(folder.Read("settings.cvl"), settings) << what;
            // A removed file reads as the marker "<missing>", which here stands for an empty list
            // and not for a line with that text.
            EXPECT_EQ(loaded.SiteLines(), passwords == "<missing>" ? Lines{} : ParseLines(passwords)) << what;
            EXPECT_EQ(loaded.CodedPasswords(), encoded == "<missing>" ? Lines{} : ParseLines(encoded)) << what;
            EXPECT_EQ(reloads, 1) << what;
            // Reading the files again also renews what the store compares them with. Without that,
            // the second run below would be refused like the first.
            EXPECT_FALSE(loaded.ChangedOnDisk()) << what;

            // Made again, the change is stored on top of the other program's.
            if (operation.name != "add" && loaded.SiteLines().empty()) continue;  // nothing left to change
            // After both files were removed, add is the one operation that gets here, since it
            // needs no existing site.
            EXPECT_NO_THROW(operation.run(loaded)) << what;
        }
    }
}

// The store loads next=2, then another program writes next=40. The first add is refused and the
// second must use 40; a 2 would mean that the counters in memory had won over those in the file.
TEST_F(ChangedOnDiskTest, TheNewNumberFollowsCountersRaisedElsewhere) {
    store.LoadRegs();
    folder.Write("settings.cvl", "[index]\r\ntotal=2\r\nnext=40\r\n");
    // Saving the settings keeps the other program's counters and does not hide their change.
    store.Settings().DefaultUser = "me";
    store.SaveSettings();
    EXPECT_THAT(folder.Read("settings.cvl"), StartsWith("[index]\r\ntotal=2\r\nnext=40\r\n[default]\r\n"));
    // Saving wrote settings.cvl itself. If the store took the whole file as its own state after
    // that, the raised counters would go unnoticed and the next add would work with the old ones.
    EXPECT_TRUE(store.ChangedOnDisk());
    EXPECT_THAT([&] { Add("new"); },
                ThrowsMessage<FilesChangedError>(StartsWith("The file \"" + folder.PathOf("settings.cvl") + "\"")));
    Add("new");
    EXPECT_EQ(store.SiteLines().back(), Line(40, "new"));
}

TEST_F(ChangedOnDiskTest, TheStoresOwnWritesAreNoChangeOnDisk) {
    store.LoadRegs();
    EXPECT_FALSE(store.ChangedOnDisk());
    // The steps run in this order on one store and build on each other: the failed delete aims at
    // site 0, which the earlier update changed and the delete of site 1 left in place.
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"add", [&] { Add("two"); }},
        {"update", [&] { store.UpdateSite(0, "0", "z", "", "", "", false, "d", "d", "p"); }},
        {"delete", [&] { store.DeleteSite("1"); }},
        {"settings", [&] { store.SaveSettings(); }},
        {"failed add", [&] {
             // A directory standing at the temporary file's path keeps that file from being
             // created, so the add fails while saving. It is removed again so that the next step
             // meets just its own obstacle.
             folder.BlockWithDirectory(TempPathFor("settings.cvl"));
             EXPECT_THROW(Add("three"), StoreError);
             folder.Unblock(TempPathFor("settings.cvl"));
         }},
        {"failed delete", [&] {
             // Here the encoded file is the one that cannot be staged. The failed delete must
             // leave neither a change on disk that looks foreign nor a list in memory that differs
             // from the file, which the check after the loop compares.
             folder.BlockWithDirectory(TempPathFor("encoded.cvl"));
             EXPECT_THROW(store.DeleteSite("0"), StoreError);
             folder.Unblock(TempPathFor("encoded.cvl"));
         }},
    };
    for (const auto& [name, step] : steps) {
        step();
        EXPECT_FALSE(store.ChangedOnDisk()) << name;
    }
    EXPECT_EQ(store.SiteLines(), ParseLines(folder.Read("passwords.cvl")));
}

TEST_F(SiteStoreTest, LaterSearchHitsNameTheSameSitesAfterTheFilesAreReadAgain) {
    StoreFiles({"0|news", "1|old", "2|news too"}, {"a", "b", "c"});
    store.LoadRegs();
    store.SearchSites("news", true, false, false, false);
    // Hits are positions in the list, as text, not site numbers. Here the two happen to agree:
    // sites 0 and 2 stand at positions 0 and 2.
    ASSERT_EQ(store.SearchHits(), (Lines{"0", "2"}));
    StoreFiles({"1|old", "5|fresh", "2|news too", "0|news"}, {"b", "f", "c", "a"});
    store.LoadRegs();
    // In the new order site 2 is at position 2 and site 0 at position 3, behind the new site 5.
    // The old positions 0 and 2 would have pointed at "old" and "news too".
    EXPECT_EQ(store.SearchHits(), (Lines{"2", "3"}));
}

// --- Two processes -------------------------------------------------------

TEST(TwoProcessesTest, TemporaryFilesOfTwoWritersNeverMeet) {
    TestFolder folder;
    const std::string path = folder.PathOf("passwords.cvl");
    folder.Write("passwords.cvl", "old\r\n");
    // Two pipes fix the order of events: over the first the child reports that its file is staged,
    // over the second it is told to commit. Both staged files therefore exist at the same time.
    int staged[2], go[2];
    ASSERT_EQ(::pipe(staged), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The exit code carries the result to the parent: 0 after the commit, 2 when the store's
        // code threw, 1 when the exchange over the pipes failed. The child leaves through _exit,
        // so it does not run the destructor of the folder that the parent still uses.
        int code = 1;
        try {
            StagedFile file(path, "from the other process\r\n");
            char byte = 's';
            if (::write(staged[1], &byte, 1) == 1 && ::read(go[0], &byte, 1) == 1) {
                file.Commit();
                code = 0;
            }
        } catch (const StoreError&) {
            code = 2;
        }
        ::_exit(code);
    }
    char byte = 0;
    ASSERT_EQ(::read(staged[0], &byte, 1), 1);
    // This process stages its own replacement while the other one waits with its own.
    StagedFile mine(path, "from this process\r\n");
    // Sent after this process has staged its own file. Sent earlier, the child could commit before
    // the two temporary files had a chance to meet.
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // With one shared temporary name, the child's commit would have put this process's text in
    // place, or failed. Its own text shows that the names differ.
    EXPECT_EQ(folder.Read("passwords.cvl"), "from the other process\r\n");
    mine.Commit();
    // The staged file of this process outlived the other's commit, and the later commit replaces
    // the earlier one.
    EXPECT_EQ(folder.Read("passwords.cvl"), "from this process\r\n");
    for (int fd : {staged[0], staged[1], go[0], go[1]}) ::close(fd);
}

TEST_F(SiteStoreTest, LoadLeavesFilesThatAreNotTemporaryFilesOfTheDataFiles) {
    StoreFiles({"0|a"}, {"p"});
    // Near misses: letters after ".tmp.", nothing after it, another ending, and a name that merely
    // contains a data file's name. Loading must keep all four.
    for (const char* name : {"passwords.cvl.tmp.old", "encoded.cvl.tmp.", "passwords.cvl.bak", "xencoded.cvl.tmp"})
        folder.Write(name, "keep");
    // A data file's name followed by ".tmp." and digits counts as a leftover temporary file, so
    // loading removes it.
    folder.Write("passwords.cvl.tmp.31", "gone");
    store.LoadRegs();
    for (const char* name : {"passwords.cvl.tmp.old", "encoded.cvl.tmp.", "passwords.cvl.bak", "xencoded.cvl.tmp"})
        EXPECT_EQ(folder.Read(name), "keep") << name;
    EXPECT_FALSE(folder.Exists("passwords.cvl.tmp.31"));
}

// --- Links ---------------------------------------------------------------

struct LinkCase {
    std::string name;
    // When false, the links point at nothing until the store writes, and the first save has to
    // create the targets.
    bool targetsExist;
    bool relative;
};

TEST(LinkedFilesTest, WritesReplaceTheLinksTargetsAndKeepTheLinks) {
    const std::vector<LinkCase> cases = {
        {"relative links to existing files", true, true},
        {"absolute links to existing files", true, false},
        {"links to files not made yet", false, true},
    };
    for (const auto& c : cases) {
        TestFolder data, synced;
        const char* names[] = {"passwords.cvl", "encoded.cvl", "settings.cvl"};
        std::vector<std::string> linkTexts;
        for (const char* name : names) {
            const std::string target = synced.PathOf(std::string("real-") + name);
            // A relative link is resolved from the folder that holds the link, so "../" works here
            // because both test folders lie in the same parent folder.
            const std::string text = c.relative ? "../" + std::filesystem::path(synced.Path()).filename().string() +
                                                      "/real-" + name
                                                : target;
            std::filesystem::create_symlink(text, data.PathOf(name));
            // Kept to show later that each link still has the same text, not merely that some link
            // is there.
            linkTexts.push_back(text);
        }
        if (c.targetsExist) {
            synced.Write("real-passwords.cvl", JoinLines({"0|a||||0|d|d"}));
            synced.Write("real-encoded.cvl", JoinLines({CodedPassword("p")}));
            synced.Write("real-settings.cvl", "[index]\r\nnext=1\r\ntotal=1\r\n");
            ::chmod(synced.PathOf("real-passwords.cvl").c_str(), 0640);
        }
        SiteStore store(data.Path());
        EXPECT_NO_THROW(store.LoadRegs()) << c.name;
        EXPECT_NO_THROW(store.AddSite({"b", "", "", "", "q", false})) << c.name;
        store.Settings().DefaultUser = "me";
        EXPECT_NO_THROW(store.SaveSettings()) << c.name;

        for (std::size_t k = 0; k < 3; ++k) {
            const std::string link = data.PathOf(names[k]);
            EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.name << ": " << names[k];
            EXPECT_EQ(std::filesystem::read_symlink(link).string(), linkTexts[k]) << c.name;
        }
        ASSERT_FALSE(store.SiteLines().empty()) << c.name;
        // The new site's line is taken from memory because its dates depend on when the test runs.
        // With existing targets the old line comes first; without them the new line is alone.
        const Lines expected = c.targetsExist ? Lines{"0|a||||0|d|d", std::string(store.SiteLines().back())}
                                              : Lines{std::string(store.SiteLines().back())};
        EXPECT_EQ(ParseLines(synced.Read("real-passwords.cvl")), expected) << c.name;
        EXPECT_EQ(synced.Read("real-encoded.cvl"), data.Read("encoded.cvl")) << c.name;
        EXPECT_NE(synced.Read("real-settings.cvl").find("user=me"), std::string::npos) << c.name;
        struct stat info {};
        ::stat(synced.PathOf("real-passwords.cvl").c_str(), &info);
        // An existing target keeps its mode 0640 although its contents were replaced; a target
        // that the store creates gets 0600, readable by the owner alone.
        EXPECT_EQ(info.st_mode & 0777, c.targetsExist ? 0640u : 0600u) << c.name;
        // Both folders are searched, since a temporary file could be left beside the link as well
        // as beside the target.
        for (const TestFolder* f : {&data, &synced})
            for (const auto& entry : std::filesystem::directory_iterator(f->Path()))
                EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << c.name << ": " << entry.path();
    }
}

TEST(LinkedFilesTest, AnInterruptedSaveIsFinishedBesideTheTargets) {
    TestFolder data, synced;
    for (const char* name : {"passwords.cvl", "encoded.cvl"})
        std::filesystem::create_symlink(synced.PathOf(name), data.PathOf(name));
    synced.Write("passwords.cvl", JoinLines({"0|a", "1|b"}));
    // One password for two sites, as when a save stopped between its two files. The temporary file
    // holds both passwords and lies beside the target, not beside the link, so that is where
    // loading has to look.
    synced.Write("encoded.cvl", JoinLines({CodedPassword("pa")}));
    synced.Write("encoded.cvl.tmp.4242", JoinLines({CodedPassword("pa"), CodedPassword("pb")}));
    SiteStore store(data.Path());
    store.LoadRegs();
    EXPECT_TRUE(store.LoadedCompletely());
    EXPECT_EQ(store.CodedPasswords(), (Lines{CodedPassword("pa"), CodedPassword("pb")}));
    EXPECT_FALSE(synced.Exists("encoded.cvl.tmp.4242"));
    EXPECT_TRUE(std::filesystem::is_symlink(data.PathOf("encoded.cvl")));
}

// --- Pipes, sockets and devices ------------------------------------------

// A read that waits for a writer would hang the test; it ends it instead.
class NoWaiting {
public:
    // After 20 seconds SIGALRM ends the whole test program. The one guard spans all the
    // combinations in the test, not each read.
    NoWaiting() { ::alarm(20); }
    // Cancels the pending alarm, which would otherwise strike during a later test.
    ~NoWaiting() { ::alarm(0); }
};

void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies one byte less than the array holds; the address was zeroed above, so the path stays
    // terminated.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding creates the socket's name in the file system, and the name stays after the
    // descriptor is closed. Opening such a name as a file fails.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
}

struct OddFileCase {
    std::string name;
    std::function<void(const std::string& path)> make;
    // The end of the expected message. A pipe or device can be opened and is then turned down for
    // its type, while a socket already fails to open with the system's own reason.
    std::string reason;
};

TEST_F(SiteStoreTest, OnlyRegularFilesAreReadAndNothingWaitsForAWriter) {
    const std::vector<OddFileCase> kinds = {
        {"named pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "Not a regular file"},
        {"socket", [](const std::string& p) { MakeSocket(p); }, "No such device or address"},
        {"device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
         "Not a regular file"},
    };
    NoWaiting guard;
    for (const char* name : {"passwords.cvl", "encoded.cvl", "settings.cvl"}) {
        for (const auto& kind : kinds) {
            const std::string what = std::string(name) + " is a " + kind.name;
            TestFolder caseFolder;
            caseFolder.Write("passwords.cvl", JoinLines({"0|a||||0|d|d"}));
            caseFolder.Write("encoded.cvl", JoinLines({CodedPassword("p")}));
            caseFolder.Write("settings.cvl", "[default]\r\nuser=me\r\n");
            // The regular file has to go first, because a pipe, a socket or a link cannot be made
            // under a name that exists.
            std::filesystem::remove(caseFolder.PathOf(name));
            kind.make(caseFolder.PathOf(name));
            SiteStore caseStore(caseFolder.Path());
            EXPECT_THAT([&] { caseStore.LoadRegs(); },
                        ThrowsMessage<StoreError>("Cannot open file \"" + caseFolder.PathOf(name) + "\". " + kind.reason))
                << what;
            EXPECT_FALSE(caseStore.LoadedCompletely()) << what;
            // Without passwords.cvl there are no sites to show; when one of the other two files is
            // unreadable, the one site is still listed although the load threw.
            EXPECT_EQ(caseStore.SiteLines().size(), std::string(name) == "passwords.cvl" ? 0u : 1u) << what;
            // With any of the three files unreadable the list may be shown but not changed, as a
            // save would start from incomplete data.
            EXPECT_THAT([&] { caseStore.AddSite({"x", "", "", "", "p", false}); },
                        ThrowsMessage<StoreError>(StartsWith("The site files could not be read completely")))
                << what;
            // Settings cannot be saved into what is no file either.
            if (std::string(name) == "settings.cvl") {
                EXPECT_THAT([&] { caseStore.SaveSettings(); },
                            ThrowsMessage<StoreError>("Unable to write to " + caseFolder.PathOf(name)))
                    << what;
            } else {
                // Unreadable site files do not stand in the way of saving the settings.
                EXPECT_NO_THROW(caseStore.SaveSettings()) << what;
            }
        }
    }
}

// --- A read-only file system ---------------------------------------------

// Runs body in a child process with a fresh read-only file system at folder,
// holding what fill put there. The child's text comes back, or nothing when
// this system does not let a process mount one of its own.
std::optional<std::string> OnReadOnlyFileSystem(const std::string& folder, const std::function<void()>& fill,
                                                const std::function<std::string()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return std::nullopt;
    // The mount is made in a child because a mount namespace belongs to its process: it vanishes
    // when the child exits, and the parent's view of the folder stays unchanged.
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(pipeEnds[0]);
        // Stays in place unless both mounts succeed, so a failure at any step before body runs
        // reaches the caller as nothing.
        std::string text = "<unsupported>";
        // The first call needs the right to administer the system. Without it, a new user
        // namespace is tried, in which an ordinary process may gain the right to mount.
        if (::unshare(CLONE_NEWNS) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
            // The file system goes on top of the folder and hides what was there, so fill has to
            // run after this and before the remount that forbids writing.
            if (::mount("corvalen-test", folder.c_str(), "tmpfs", 0, "mode=0700") == 0) {
                fill();
                if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) {
                    try {
                        text = body();
                    } catch (const std::exception& error) {
                        // An exception cannot cross to the parent process, so its message travels
                        // as text with a prefix that tells it from a normal result.
                        text = std::string("exception: ") + error.what();
                    }
                }
            }
        }
        [[maybe_unused]] const ssize_t ignored = ::write(pipeEnds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[512];
    // Reads until the pipe ends, so a text longer than the buffer arrives whole. The end comes
    // because this process has closed its own writing end and the child's closes when it exits.
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(got));
    ::close(pipeEnds[0]);
    ::waitpid(child, nullptr, 0);
    if (text == "<unsupported>") return std::nullopt;
    return text;
}

TEST(ReadOnlyFileSystemTest, WritesGiveTheSystemsOwnReason) {
    TestFolder folder;
    // An existing pair and an empty folder must give the same message: replacing passwords.cvl and
    // creating it both begin with making a file, which the system refuses.
    for (const bool filesExist : {true, false}) {
        const auto result = OnReadOnlyFileSystem(
            folder.Path(),
            [&] {
                if (!filesExist) return;
                folder.Write("passwords.cvl", JoinLines({"0|a||||0|d|d"}));
                folder.Write("encoded.cvl", JoinLines({CodedPassword("p")}));
            },
            [&] {
                SiteStore store(folder.Path());
                store.LoadRegs();
                store.AddSite({"b", "", "", "", "p", false});
                // Reached when nothing threw; the comparison below then fails and shows this text.
                return std::string("<no error>");
            });
        if (!result) GTEST_SKIP() << "this system does not let a test mount a file system";
        EXPECT_EQ(*result,
                  "exception: Cannot create file \"" + folder.PathOf("passwords.cvl") + "\". Read-only file system")
            << filesExist;
    }
}

}  // namespace

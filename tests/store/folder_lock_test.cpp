/*
 * Checks that FolderLock lets one holder at a time have a folder, both between two objects in one
 * process and between two processes. Take answers with Taken, HeldElsewhere or Unavailable, and
 * Error gives the errno value behind the last of these. The tests also list the folder, since
 * locking must leave no file in it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "store/folder_lock.h"
#include "test_folder.h"

namespace {

// Directory order is unspecified, so exact comparisons work only while a folder holds at most one
// entry, as it does here.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

TEST(FolderLockTest, OneHolderPerFolderWhicheverPathLeadsToIt) {
    TestFolder folder;
    folder.Write("passwords.cvl", "");
    std::filesystem::create_directory_symlink(folder.Path(), folder.Path() + "-link");
    // Both objects live in one process, so a lock owned by the process, such as a classic fcntl
    // record lock, would wrongly let the second one in.
    FolderLock first, second;
    ASSERT_EQ(first.Take(folder.Path()), FolderLock::Result::Taken);
    EXPECT_TRUE(first.Held());
    EXPECT_EQ(second.Take(folder.Path()), FolderLock::Result::HeldElsewhere);
    EXPECT_EQ(second.Take(folder.Path() + "-link"), FolderLock::Result::HeldElsewhere);
    EXPECT_FALSE(second.Held());
    first.Release();
    EXPECT_EQ(second.Take(folder.Path() + "-link"), FolderLock::Result::Taken);
    // The lock is no file: the folder holds what it held before.
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"passwords.cvl"});
    // The link lies beside the test folder, not in it; remove deletes the link and leaves its
    // target alone.
    std::filesystem::remove(folder.Path() + "-link");
}

TEST(FolderLockTest, AKilledHolderLeavesNoLockBehind) {
    TestFolder folder;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The fork comes before the parent makes its own FolderLock, so the child holds the only lock
    // at first.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FolderLock lock;
        const char taken = lock.Take(folder.Path()) == FolderLock::Result::Taken ? 'y' : 'n';
        // The byte tells the parent that Take is done and how it ended, as a failed check in the
        // child would not reach the parent's test result.
        [[maybe_unused]] const ssize_t ignored = ::write(ready[1], &taken, 1);
        // The child must never return into the test runner or run destructors: only the kill may
        // end its hold. The loop is there because pause returns after a handled signal.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char taken = 0;
    // Blocks until the child has tried to take the lock. With the parent's write end closed, a
    // child that dies early gives 0 bytes instead of a hang.
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(taken, 'y');

    FolderLock lock;
    EXPECT_EQ(lock.Take(folder.Path()), FolderLock::Result::HeldElsewhere);
    ::kill(child, SIGKILL);
    // Waiting for the child makes sure it has ended and its descriptors are closed before the lock
    // is tried again.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(lock.Take(folder.Path()), FolderLock::Result::Taken);
    EXPECT_TRUE(NamesIn(folder.Path()).empty());
}

TEST(FolderLockTest, AFolderThatCannotBeOpenedIsReportedWithItsReason) {
    TestFolder folder;
    FolderLock lock;
    EXPECT_EQ(lock.Take(folder.PathOf("missing")), FolderLock::Result::Unavailable);
    EXPECT_EQ(lock.Error(), ENOENT);
    folder.Write("file", "x");
    // A plain file exists but is no folder, so the reason changes from ENOENT to ENOTDIR.
    EXPECT_EQ(lock.Take(folder.PathOf("file")), FolderLock::Result::Unavailable);
    EXPECT_EQ(lock.Error(), ENOTDIR);
    EXPECT_FALSE(lock.Held());
}

}  // namespace

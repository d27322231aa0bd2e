#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include "store/safe_write.h"
#include "store/sitestore.h"
#include "test_folder.h"

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const StoreError& error) {
        return error.what();
    }
    return "<no error>";
}

// Lets a test make every write past a size fail as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

class SafeWriteTest : public ::testing::Test {
protected:
    TestFolder folder;
    std::string path = folder.PathOf("data.cvl");
};

TEST_F(SafeWriteTest, NewFileIsForItsOwnerOnlyAndAnOldFileKeepsItsMode) {
    WriteFileSafely(path, "new\r\n");
    EXPECT_EQ(folder.Read("data.cvl"), "new\r\n");
    EXPECT_EQ(ModeOf(path), 0600u);

    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    WriteFileSafely(path, "newer\r\n");
    EXPECT_EQ(folder.Read("data.cvl"), "newer\r\n");
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_FALSE(folder.Exists(TempPathFor("data.cvl")));
}

TEST_F(SafeWriteTest, RefusedWritesLeaveTheOldFileAndNoTemporaryFile) {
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
    for (const auto& c : cases) {
        folder.Write("data.cvl", "old\r\n");
        ::chmod(path.c_str(), 0600);
        c.arrange();
        EXPECT_EQ(ErrorOf([&] { WriteFileSafely(path, "new\r\n"); }), c.error) << c.name;
        EXPECT_EQ(folder.Read("data.cvl"), "old\r\n") << c.name;
        folder.Unblock(TempPathFor("data.cvl"));
        ::chmod(path.c_str(), 0600);
    }
}

TEST_F(SafeWriteTest, FullDiskFailsWithStreamWriteErrorAndKeepsTheOldFileWhole) {
    folder.Write("data.cvl", "old\r\n");
    const std::string big(64 * 1024, 'x');
    {
        FileSizeLimit limit(4096);
        EXPECT_EQ(ErrorOf([&] { WriteFileSafely(path, big); }), "Stream write error");
    }
    EXPECT_EQ(folder.Read("data.cvl"), "old\r\n");
    EXPECT_FALSE(folder.Exists(TempPathFor("data.cvl")));
}

TEST_F(SafeWriteTest, StagedFileOnlyReplacesOnCommit) {
    folder.Write("data.cvl", "old\r\n");
    {
        StagedFile staged(path, "new\r\n");
        EXPECT_EQ(folder.Read(TempPathFor("data.cvl")), "new\r\n");
        EXPECT_EQ(folder.Read("data.cvl"), "old\r\n");
    }
    EXPECT_EQ(folder.Read("data.cvl"), "old\r\n");
    EXPECT_FALSE(folder.Exists(TempPathFor("data.cvl")));

    // A directory in the file's place cannot be renamed over.
    folder.BlockWithDirectory("dir.cvl");
    EXPECT_EQ(ErrorOf([&] { WriteFileSafely(folder.PathOf("dir.cvl"), "x"); }),
              "Cannot create file \"" + folder.PathOf("dir.cvl") + "\". Is a directory");
    EXPECT_FALSE(folder.Exists(TempPathFor("dir.cvl")));
}

TEST_F(SafeWriteTest, AFolderThatIsNoFolderFailsTheCreate) {
    folder.Write("plain", "file");
    const std::string inside = folder.PathOf("plain") + "/data.cvl";
    EXPECT_EQ(ErrorOf([&] { WriteFileSafely(inside, "x"); }),
              "Cannot create file \"" + inside + "\". Not a directory");
}

}  // namespace

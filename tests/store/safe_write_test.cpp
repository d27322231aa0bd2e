#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "store/safe_write.h"
#include "store/sitestore.h"
#include "test_folder.h"

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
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

// The names in folder, sorted.
std::vector<std::string> FilesIn(const TestFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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
        const std::vector<std::string> before = FilesIn(folder);
        EXPECT_THAT([&] { WriteFileSafely(path, "new\r\n"); }, testing::ThrowsMessage<StoreError>(c.error)) << c.name;
        EXPECT_EQ(folder.Read("data.cvl"), "old\r\n") << c.name;
        // The refused write left no temporary file, nor anything else, beside the file.
        EXPECT_EQ(FilesIn(folder), before) << c.name;
        folder.Unblock(TempPathFor("data.cvl"));
        ::chmod(path.c_str(), 0600);
    }
}

TEST_F(SafeWriteTest, FullDiskFailsWithStreamWriteErrorAndKeepsTheOldFileWhole) {
    folder.Write("data.cvl", "old\r\n");
    const std::string big(64 * 1024, 'x');
    {
        FileSizeLimit limit(4096);
        EXPECT_THAT([&] { WriteFileSafely(path, big); }, testing::ThrowsMessage<StoreError>("Stream write error"));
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
    EXPECT_THAT([&] { WriteFileSafely(folder.PathOf("dir.cvl"), "x"); },
                testing::ThrowsMessage<StoreError>("Cannot create file \"" + folder.PathOf("dir.cvl") + "\". Is a directory"));
    EXPECT_FALSE(folder.Exists(TempPathFor("dir.cvl")));
}

TEST_F(SafeWriteTest, AFolderThatIsNoFolderFailsTheCreate) {
    folder.Write("plain", "file");
    const std::string inside = folder.PathOf("plain") + "/data.cvl";
    EXPECT_THAT([&] { WriteFileSafely(inside, "x"); },
                testing::ThrowsMessage<StoreError>("Cannot create file \"" + inside + "\". Not a directory"));
}

}  // namespace

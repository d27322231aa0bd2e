// Shared helpers for the site store's tests: a store on a fresh folder,
// record lines as the store writes them, and a snapshot of everything a
// failed change must leave alone.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "store/Coders.h"
#include "store/backup_generations.h"
#include "store/line_file.h"
#include "store/sitestore.h"
#include "store/safe_write.h"
#include "store/tb_functions.h"
#include "test_folder.h"

inline std::string CodedPassword(const std::string& password) {
    TUUeCoder coder;
    coder.Encode(password);
    return coder.Coded;
}

using testing::StartsWith;
using testing::ThrowsMessage;

struct StoreSnapshot {
    std::vector<std::string> siteLines, codedPasswords, searchHits;
    int nextNumber = 0, siteTotal = 0;
    std::string passwordsFile, encodedFile, settingsFile;

    static StoreSnapshot Of(const SiteStore& store, const TestFolder& folder) {
        return {store.SiteLines().Texts(),  store.CodedPasswords().Texts(), store.SearchHits().Texts(),
                store.NextNumber(),         store.SiteTotal(),          folder.Read("passwords.cvl"),
                folder.Read("encoded.cvl"), folder.Read("settings.cvl")};
    }
    bool operator==(const StoreSnapshot&) const = default;
};

inline void PrintTo(const StoreSnapshot& s, std::ostream* out) {
    *out << "lines " << testing::PrintToString(s.siteLines) << " coded " << testing::PrintToString(s.codedPasswords)
         << " hits " << testing::PrintToString(s.searchHits) << " next " << s.nextNumber << " total "
         << s.siteTotal << " passwords.cvl " << testing::PrintToString(s.passwordsFile) << " encoded.cvl "
         << testing::PrintToString(s.encodedFile) << " settings.cvl " << testing::PrintToString(s.settingsFile);
}

class SiteStoreTest : public ::testing::Test {
protected:
    TestFolder folder;
    SiteStore store{folder.Path()};
    std::string today = TTbfunc().TodayText();

    // The line AddSite writes for a site made by Add(name, ...).
    std::string Line(int number, const std::string& name, bool subscribed = false) const {
        return std::to_string(number) + "|" + name + "|http://" + name + "|user|mail@x|" +
               (subscribed ? "-1" : "0") + "|" + today + "|" + today;
    }
    void Add(const std::string& name, bool subscribed = false, const std::string& password = "pw") {
        store.AddSite({name, "http://" + name, "user", "mail@x", password, subscribed});
    }
    // Writes both data files as the program would have stored the given lines.
    void StoreFiles(const std::vector<std::string>& lines, const std::vector<std::string>& passwords) {
        std::vector<std::string> coded;
        for (const auto& password : passwords) coded.push_back(CodedPassword(password));
        folder.Write("passwords.cvl", JoinLines(lines));
        folder.Write("encoded.cvl", JoinLines(coded));
    }
    StoreSnapshot Snapshot() const { return StoreSnapshot::Of(store, folder); }
};

// While it lives, renames onto a file whose name ends in failingName fail,
// after the first passFirst of them.
class FailingRename {
public:
    explicit FailingRename(std::string failingName, int passFirst = 0) {
        failingName_ = std::move(failingName);
        passesLeft_ = passFirst;
        previous_ = SetRenameFunction(&Rename);
    }
    ~FailingRename() { SetRenameFunction(previous_); }

private:
    static int Rename(const char* from, const char* to) {
        const std::string target = to;
        if (target.size() >= failingName_.size() &&
            target.compare(target.size() - failingName_.size(), failingName_.size(), failingName_) == 0 &&
            passesLeft_-- <= 0) {
            errno = EIO;
            return -1;
        }
        return ::rename(from, to);
    }
    static inline std::string failingName_;
    static inline int passesLeft_ = 0;
    RenameFunction previous_ = nullptr;
};

// Settings file bytes without the sections every write adds for syncing
// ("pair", "deleted", "edited"), which the counters' tests do not look at.
inline std::string WithoutSyncRecords(const std::string& settings) {
    std::string kept;
    bool skipping = false;
    std::size_t start = 0;
    while (start < settings.size()) {
        std::size_t end = settings.find('\n', start);
        end = end == std::string::npos ? settings.size() : end + 1;
        const std::string line = settings.substr(start, end - start);
        if (line.starts_with("[")) skipping = line.starts_with("[pair]") || line.starts_with("[deleted]") ||
                                              line.starts_with("[edited]");
        if (!skipping) kept += line;
        start = end;
    }
    return kept;
}

// This machine's folder of backup generations in the data folder.
inline std::string MachineBackups(const TestFolder& folder) {
    return "backups/" + MachineBackupName(folder.Path());
}

// This machine's backup generation folders in the data folder (and anything
// else in that folder), oldest first.
inline std::vector<std::string> BackupGenerations(const TestFolder& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::is_directory(folder.PathOf(MachineBackups(folder)))) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.PathOf(MachineBackups(folder))))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The permission bits of what path names.
inline mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

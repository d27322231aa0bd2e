#include "store/backup_generations.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int LinkToTarget(const char* existing, const char* link) {
    // Through a symbolic link the generation keeps the target's bytes.
    return ::linkat(AT_FDCWD, existing, AT_FDCWD, link, AT_SYMLINK_FOLLOW);
}

BackupLinkFunction linkFile = &LinkToTarget;

// A generation is put together under this prefix and renamed to its name
// once both files are in, so a generation never holds one file alone.
constexpr std::string_view kIncompletePrefix = ".new-";

struct Generation {
    unsigned long long number = 0;
    std::string name;
};

std::string Reason(int error) { return std::strerror(error); }

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The number a generation's name starts with: digits, then "_".
std::optional<unsigned long long> GenerationNumber(std::string_view name) {
    const std::size_t digits = name.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos || digits > 18 || name[digits] != '_') return std::nullopt;
    unsigned long long number = 0;
    for (const char c : name.substr(0, digits)) number = number * 10 + static_cast<unsigned>(c - '0');
    return number;
}

std::string GenerationName(unsigned long long number, std::time_t when) {
    std::tm utc{};
    ::gmtime_r(&when, &utc);
    char name[64];
    std::snprintf(name, sizeof name, "%06llu_%04d-%02d-%02d_%02d.%02d.%02d_UTC", number, utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return name;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The generations, oldest first, and the names of generations never finished.
void ListBackups(const std::string& backups, std::vector<Generation>& generations,
                 std::vector<std::string>& unfinished) {
    DIR* folder = ::opendir(backups.c_str());
    if (!folder) return;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (!IsFolder(backups + "/" + name)) continue;
        if (name.starts_with(kIncompletePrefix)) {
            unfinished.push_back(name);
        } else if (const auto number = GenerationNumber(name)) {
            generations.push_back({*number, name});
        }
    }
    ::closedir(folder);
    std::sort(generations.begin(), generations.end(),
              [](const Generation& a, const Generation& b) { return a.number < b.number; });
}

// Removes a generation folder and the files in it; a folder the user put
// anything else into stays. Returns the reason it could not go, or 0.
int RemoveGenerationFolder(const std::string& path) {
    if (DIR* folder = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            const std::string file = path + "/" + entry->d_name;
            struct stat info {};
            if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(file.c_str());
        }
        ::closedir(folder);
    }
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}

bool CopyBytes(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            done += written;
        }
    }
}

// Returns the reason the copy failed, or 0.
int CopyFile(const std::string& from, const std::string& to) {
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return errno;
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (target < 0) {
        const int reason = errno;
        ::close(source);
        return reason;
    }
    const bool copied = CopyBytes(source, target) && ::fsync(target) == 0;
    const int reason = copied ? 0 : (errno ? errno : EIO);
    ::close(source);
    if (::close(target) != 0 && copied) return errno;
    return reason;
}

// A hard link where the file already has the mode a backup gets, so the
// link changes nothing of the file in use; a copy otherwise or where the
// file system cannot link. Returns the reason it failed, or 0.
int KeepFile(const std::string& from, const std::string& to) {
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) return errno;
    if ((info.st_mode & 07777) == 0600 && linkFile(from.c_str(), to.c_str()) == 0) return 0;
    return CopyFile(from, to);
}

BackupOutcome KeepGeneration(const std::string& dataFolder, const std::string& passwordsPath,
                             const std::string& encodedPath) {
    BackupOutcome outcome;
    struct stat info {};
    if (::stat(passwordsPath.c_str(), &info) != 0 || ::stat(encodedPath.c_str(), &info) != 0) return outcome;

    const std::string backups = dataFolder + "/backups";
    if (::mkdir(backups.c_str(), 0700) != 0 && errno != EEXIST) {
        outcome.problem = "Cannot create the folder \"" + backups + "\". " + Reason(errno);
        return outcome;
    }
    std::vector<Generation> generations;
    std::vector<std::string> unfinished;
    ListBackups(backups, generations, unfinished);
    for (const std::string& name : unfinished) RemoveGenerationFolder(backups + "/" + name);

    std::string building = backups + "/" + std::string(kIncompletePrefix) + "XXXXXX";
    if (!::mkdtemp(building.data())) {
        outcome.problem = "Cannot create a backup in \"" + backups + "\". " + Reason(errno);
        return outcome;
    }
    for (const std::string* file : {&passwordsPath, &encodedPath}) {
        if (const int reason = KeepFile(*file, building + "/" + BaseName(*file))) {
            RemoveGenerationFolder(building);
            outcome.problem = "Cannot keep a backup of \"" + *file + "\". " + Reason(reason);
            return outcome;
        }
    }

    // A name already taken (a folder the listing could not see) moves the
    // number on; a few tries are plenty, and a save never waits on more.
    unsigned long long number = generations.empty() ? 1 : generations.back().number + 1;
    const std::time_t now = std::time(nullptr);
    int renamed = -1;
    for (int attempt = 0; attempt < 100 && renamed != 0; ++attempt, ++number) {
        const std::string name = GenerationName(number, now);
        renamed = ::rename(building.c_str(), (backups + "/" + name).c_str());
        if (renamed == 0) {
            generations.push_back({number, name});
            outcome.generationFolder = backups + "/" + name;
        } else if (errno != EEXIST && errno != ENOTEMPTY) {
            break;
        }
    }
    if (renamed != 0) {
        outcome.problem = "Cannot keep a backup in \"" + backups + "\". " + Reason(errno);
        RemoveGenerationFolder(building);
        return outcome;
    }

    const std::size_t surplus =
        generations.size() > std::size_t{kBackupGenerationsKept} ? generations.size() - kBackupGenerationsKept : 0;
    for (std::size_t k = 0; k < surplus; ++k) {
        const std::string oldest = backups + "/" + generations[k].name;
        if (const int reason = RemoveGenerationFolder(oldest); reason && outcome.problem.empty())
            outcome.problem = "Cannot remove the old backup \"" + oldest + "\". " + Reason(reason);
    }
    return outcome;
}

}  // namespace

BackupLinkFunction SetBackupLinkFunction(BackupLinkFunction function) {
    const BackupLinkFunction previous = linkFile;
    linkFile = function;
    return previous;
}

BackupOutcome KeepBackupGeneration(const std::string& dataFolder, const std::string& passwordsPath,
                                   const std::string& encodedPath) {
    try {
        return KeepGeneration(dataFolder, passwordsPath, encodedPath);
    } catch (const std::exception& error) {
        return {std::string(), std::string("Cannot keep a backup. ") + error.what()};
    }
}

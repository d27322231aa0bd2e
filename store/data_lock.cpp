/*
 * Locks a data folder together with the folders its linked files lead to. Take gets the list from
 * DataFileFolders, tries one FolderLock for each entry and keeps the taken ones in locks_; Release
 * drops them together.
 */
#include "store/data_lock.h"

#include <algorithm>
#include <cstdlib>

#include "store/safe_write.h"

namespace {

// A path that cannot be resolved comes back as given.
std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string result = real;
    std::free(real);
    return result;
}

}  // namespace

std::vector<std::string> DataFileFolders(const std::string& dataFolder) {
    std::vector<std::string> folders{RealPath(dataFolder)};
    for (const char* name : {"passwords.cvl", "encoded.cvl", "settings.cvl"}) {
        const std::string folder = RealPath(FolderOfPath(ResolveLinks(dataFolder + "/" + name)));
        // Comparing resolved paths matters: a second FolderLock on the same folder would find the
        // first one's lock and report HeldElsewhere.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    return folders;
}

std::string RealDataFolder(const std::string& dataFolder) {
    return RealPath(FolderOfPath(ResolveLinks(dataFolder + "/passwords.cvl")));
}

FolderLock::Result DataFilesLock::Take(const std::string& dataFolder) {
    Release();
    error_ = 0;
    const std::vector<std::string> folders = DataFileFolders(dataFolder);
    for (std::size_t k = 0; k < folders.size(); ++k) {
        auto lock = std::make_unique<FolderLock>();
        const FolderLock::Result result = lock->Take(k == 0 ? dataFolder : folders[k]);
        if (result == FolderLock::Result::Taken) {
            locks_.push_back(std::move(lock));
            continue;
        }
        if (result == FolderLock::Result::Unavailable && k > 0) continue;
        error_ = lock->Error();
        // Dropping the locks taken so far keeps the all-or-none rule.
        Release();
        return result;
    }
    return FolderLock::Result::Taken;
}

void DataFilesLock::Release() { locks_.clear(); }

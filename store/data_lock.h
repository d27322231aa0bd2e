// One writer per set of data files, however they are reached: the lock of
// the data folder and of every folder where its files really live (where
// symbolic links among them lead), so that a second writer that reaches the
// same files through another path finds them held.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "store/folder_lock.h"

// The folders whose locks guard the data files of dataFolder: the folder
// itself, then the real folders of passwords.cvl, encoded.cvl and
// settings.cvl where links lead elsewhere, each once.
std::vector<std::string> DataFileFolders(const std::string& dataFolder);

// The folder a second copy asks to show itself: where passwords.cvl really
// lives, so that both copies name the same one whichever path they took.
std::string RealDataFolder(const std::string& dataFolder);

class DataFilesLock {
public:
    // Tries every folder once, without waiting; holds all or none. A folder
    // a link leads into that cannot be opened is left out (writes there fail
    // on their own); the data folder itself must be lockable.
    FolderLock::Result Take(const std::string& dataFolder);
    void Release();
    bool Held() const { return !locks_.empty(); }
    // The system's error number for Unavailable.
    int Error() const { return error_; }

private:
    std::vector<std::unique_ptr<FolderLock>> locks_;
    int error_ = 0;
};

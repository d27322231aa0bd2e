// One writer per data folder: a lock on the folder itself, held while the
// program runs. It adds no file, and the system drops it when the process
// ends in any way, so it never goes stale.
#pragma once

#include <string>

class FolderLock {
public:
    enum class Result {
        Taken,          // this object holds the lock
        HeldElsewhere,  // another process (or another FolderLock) holds it
        Unavailable     // the folder cannot be opened or locked here; see Error()
    };

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Tries once, without waiting. A lock already held by this object is
    // released first.
    Result Take(const std::string& folder);
    void Release();
    bool Held() const { return fd_ >= 0; }
    // The system's error number of the failed open or lock, for Unavailable.
    int Error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

/*
 * Finds the program's folder through Linux's /proc/self/exe and turns the results of taking the
 * data lock into StoreErrors, so that a caller of TakeDataFolder goes on only with the lock taken.
 */
#include "cli/data_folder.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "store/data_lock.h"
#include "store/safe_write.h"
#include "store/store_errors.h"

std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        throw StoreError(std::string("Cannot find the folder of this program: ") + std::strerror(errno));
    // readlink writes no terminating zero, so its length must bound the text.
    const std::string program(path, static_cast<std::size_t>(length));
    return FolderOfPath(program);
}

void TakeDataFolder(DataFilesLock& lock, const std::string& folder) {
    switch (lock.Take(folder)) {
        case FolderLock::Result::Taken:
            return;
        case FolderLock::Result::HeldElsewhere:
            throw StoreError("Corvalen is already running on these files (" + folder + "); close it and try again.");
        case FolderLock::Result::Unavailable:
            // Leaves the switch for the throw below, which adds the system's reason.
            break;
    }
    throw StoreError("Cannot open the data folder \"" + folder + "\". " + std::strerror(lock.Error()));
}

#include "data_folder.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "store/sitestore.h"

std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        throw StoreError(std::string("Cannot find the folder of this program: ") + std::strerror(errno));
    const std::string program(path, static_cast<std::size_t>(length));
    const auto slash = program.rfind('/');
    return slash == 0 ? "/" : program.substr(0, slash);
}

DataFolderLock::DataFolderLock(const std::string& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        throw StoreError("Cannot open the data folder \"" + folder + "\". " + std::strerror(errno));
    int locked;
    do {
        locked = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int reason = errno;
        ::close(fd_);
        if (reason == EWOULDBLOCK)
            throw StoreError("Corvalen is already running on these files (" + folder +
                             "); close it and try again.");
        throw StoreError("Cannot lock the data folder \"" + folder + "\". " + std::strerror(reason));
    }
}

DataFolderLock::~DataFolderLock() { ::close(fd_); }

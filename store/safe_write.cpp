#include "safe_write.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store_errors.h"

namespace {

RenameFunction renameFile = &::rename;

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Makes a finished rename survive a power loss. A failure here is not
// reported: the new file is already in place and visible.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool WriteAll(int fd, std::string_view bytes) {
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) return false;
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string TempPathFor(const std::string& path) { return path + ".tmp"; }

RenameFunction SetRenameFunction(RenameFunction rename) {
    const RenameFunction previous = renameFile;
    renameFile = rename;
    return previous;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void RemoveLeftOverFile(const std::string& path) {
    if (IsRegularFile(path)) ::unlink(path.c_str());
}

StagedFile::StagedFile(std::string path, std::string_view bytes)
    : path_(std::move(path)), tempPath_(TempPathFor(path_)) {
    struct stat old {};
    const bool oldExists = ::stat(path_.c_str(), &old) == 0;
    if (oldExists) {
        if (S_ISDIR(old.st_mode)) throw CannotCreateError(path_, EISDIR);
        // A file without any write permission is read-only for us even where
        // the system would let us through (root), as the read-only attribute
        // is on Windows.
        if ((old.st_mode & 0222) == 0 || ::access(path_.c_str(), W_OK) != 0)
            throw CannotCreateError(path_, EACCES);
    }

    RemoveLeftOverFile(tempPath_);
    const int fd = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw CannotCreateError(path_, errno);
    if (oldExists) {
        // The replacement keeps the old file's owner and permissions.
        ::fchmod(fd, old.st_mode & 07777);
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
        }
    }

    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(tempPath_.c_str());
        throw StreamWriteError();
    }
}

StagedFile::~StagedFile() {
    if (!committed_) ::unlink(tempPath_.c_str());
}

void StagedFile::Commit() {
    if (renameFile(tempPath_.c_str(), path_.c_str()) != 0) throw CannotCreateError(path_, errno);
    committed_ = true;
    SyncFolder(FolderOf(path_));
}

void AdoptTempFile(const std::string& path) {
    if (renameFile(TempPathFor(path).c_str(), path.c_str()) != 0) throw CannotCreateError(path, errno);
    SyncFolder(FolderOf(path));
}

void WriteFileSafely(const std::string& path, std::string_view bytes) {
    StagedFile staged(path, bytes);
    staged.Commit();
}

#include "store/safe_write.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <dirent.h>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "store/store_errors.h"

namespace {

RenameFunction renameFile = &::rename;

// Symbolic links followed before a path counts as a loop, as the system counts.
constexpr int kMaxLinkSteps = 40;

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
        if (written == 0) {
            errno = EIO;
            return false;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// The same to a pipe or a device. A reader that went away is a failed
// write, not the end of the program: SIGPIPE is held back meanwhile.
bool WriteAllToStream(int fd, std::string_view bytes) {
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    const bool written = WriteAll(fd, bytes);
    if (!written && errno == EPIPE) {
        // Takes the signal the failed write raised, unless one was pending before.
        sigset_t pending;
        sigpending(&pending);
        if (!sigismember(&before, SIGPIPE) && sigismember(&pending, SIGPIPE)) {
            const timespec now{0, 0};
            ::sigtimedwait(&pipeSignal, nullptr, &now);
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return written;
}

// Collects small pieces into writes of a useful size; a large piece goes
// out as it is. The disk starts on every few megabytes as soon as they are
// written, so that it works while the rest is made and the final fsync has
// only the tail left to wait for.
class PieceWriter {
public:
    explicit PieceWriter(int fd) : fd_(fd) {}
    void Add(std::string_view piece) {
        if (!ok_) return;
        if (piece.size() >= kBufferSize) {
            Flush();
            while (ok_ && !piece.empty()) {
                const std::size_t step = std::min(piece.size(), kWritebackStep);
                Write(piece.substr(0, step));
                piece.remove_prefix(step);
            }
            return;
        }
        if (used_ + piece.size() > kBufferSize) Flush();
        if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
        std::copy(piece.begin(), piece.end(), buffer_.get() + used_);
        used_ += piece.size();
    }
    bool Finish() {
        Flush();
        return ok_;
    }
    // Why the first failed write failed (errno), taken on the thread that wrote.
    int Error() const { return error_; }

private:
    static constexpr std::size_t kBufferSize = 256 * 1024;
    static constexpr std::size_t kWritebackStep = 8 << 20;
    void Flush() {
        if (used_ > 0 && ok_) Write({buffer_.get(), used_});
        used_ = 0;
    }
    void Write(std::string_view bytes) {
        if (ok_ && !WriteAll(fd_, bytes)) {
            ok_ = false;
            error_ = errno;
        }
        written_ += bytes.size();
        if (ok_ && written_ - started_ >= kWritebackStep) {
            // Only a hint: a file system without it still gets the fsync.
            ::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                              SYNC_FILE_RANGE_WRITE);
            started_ = written_;
        }
    }
    int fd_;
    std::uint64_t written_ = 0, started_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool ok_ = true;
    int error_ = 0;
};

bool IsLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool unnamedFilesAllowed = true;

// Whether an unnamed file can later be given a name: through /proc, which
// needs no privilege; without it there is no such way for most users.
bool CanNameUnnamedFiles() {
    static const bool procMounted = ::access("/proc/self/fd", F_OK) == 0;
    return procMounted;
}

// A new file without a name in folder, for writing, or -1 where the file
// system (or the system) makes no such files; the caller then makes a named
// one and meets any other problem there.
int OpenUnnamed(const std::string& folder) {
    if (!unnamedFilesAllowed || !CanNameUnnamedFiles()) return -1;
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

// Gives the open file a name; errno tells why not.
bool LinkOpenFile(int fd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    const int reason = errno;
    // Without /proc, the privileged way; the first reason stands if that fails too.
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    errno = reason;
    return false;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string FolderOfPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOfPath(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TempPathFor(const std::string& path) { return path + ".tmp." + std::to_string(::getpid()); }

std::string TempFileWriter(const std::string& tempPath, const std::string& path) {
    const std::string stem = NameOfPath(path) + ".tmp";
    const std::string name = NameOfPath(tempPath);
    return name.size() > stem.size() ? name.substr(stem.size() + 1) : std::string();
}

std::vector<std::string> LeftOverTempFiles(const std::string& path) {
    std::vector<std::string> found;
    const std::string folder = FolderOfPath(path);
    const std::string stem = NameOfPath(path) + ".tmp";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.substr(0, stem.size()) != stem) continue;
        const std::string_view rest = name.substr(stem.size());
        if (!rest.empty() && (rest.front() != '.' || !AllDigits(rest.substr(1)))) continue;
        const std::string candidate = folder + "/" + std::string(name);
        if (IsRegularFile(candidate)) found.push_back(candidate);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

std::string ResolveLinks(const std::string& path) {
    std::string current = path;
    for (int step = 0; step < kMaxLinkSteps; ++step) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return current;
        target.resize(static_cast<std::size_t>(length));
        current = (!target.empty() && target.front() == '/') ? target : FolderOfPath(current) + "/" + target;
    }
    return current;
}

bool AllowUnnamedFiles(bool allow) { return std::exchange(unnamedFilesAllowed, allow); }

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
    return ::stat(path.c_str(), &info) == 0;
}

void RemoveLeftOverFile(const std::string& path) {
    if (IsRegularFile(path)) ::unlink(path.c_str());
}

void RemoveWrittenFile(const std::string& path) {
    const std::string target = ResolveLinks(path);
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) throw CannotCreateError(path, errno);
    SyncFolder(FolderOfPath(target));
}

StagedFile::StagedFile(std::string path, std::string_view bytes, StagedAs kind)
    : StagedFile(std::move(path), [bytes](const std::function<void(std::string_view)>& write) { write(bytes); },
                 kind) {}

StagedFile::StagedFile(std::string path, const ByteSource& bytes, StagedAs kind)
    : path_(std::move(path)), target_(ResolveLinks(path_)), tempPath_(TempPathFor(target_)), kind_(kind) {
    // Renaming over a link would replace the link instead of its target.
    if (IsLink(target_)) throw CannotCreateError(path_, ELOOP);
    struct stat old {};
    const bool oldExists = ::stat(target_.c_str(), &old) == 0;
    if (oldExists) {
        if (S_ISDIR(old.st_mode)) throw CannotCreateError(path_, EISDIR);
        // The reason is the system's own for the check that failed (a
        // read-only file system, a file without write permission, ...).
        if (::access(target_.c_str(), W_OK) != 0) throw CannotCreateError(path_, errno);
        // A file without any write permission is read-only for us even where
        // the system lets us through (root), as the read-only attribute is on
        // Windows; no call failed, so the reason is the one a user would get.
        if ((old.st_mode & 0222) == 0) throw CannotCreateError(path_, EACCES);
    }

    int fd = OpenUnnamed(FolderOfPath(target_));
    if (fd < 0) {
        // A temporary file of this process's number is left over from an
        // earlier process that had the same number; nobody else writes it.
        RemoveLeftOverFile(tempPath_);
        fd = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) throw CannotCreateError(path_, errno);
        named_ = true;
    }
    if (kind_ == StagedAs::PrivateFile) {
        // Whatever the umask let through, and whoever could read the old file.
        ::fchmod(fd, 0600);
    } else if (oldExists) {
        // The replacement keeps the old file's owner and permissions.
        ::fchmod(fd, old.st_mode & 07777);
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
        }
    }

    bool written = false;
    int reason = 0;
    try {
        PieceWriter writer(fd);
        bytes([&writer](std::string_view piece) { writer.Add(piece); });
        if (!writer.Finish())
            reason = writer.Error();
        else if (::fsync(fd) != 0)
            reason = errno;
        written = reason == 0;
    } catch (...) {
        ::close(fd);
        if (named_) ::unlink(tempPath_.c_str());
        throw;
    }
    struct stat info {};
    if (written && ::fstat(fd, &info) == 0) stamp_ = FileStamp::Of(info);
    if (!named_ && written) {
        unnamed_ = fd;
        // A data file is named now that it is whole: a start after a crash
        // between two commits finishes the save from it.
        if (kind_ == StagedAs::DataFile) NameAsTemporary();
        return;
    }
    const bool closed = ::close(fd) == 0;
    if (written && !closed) reason = errno;
    if (!written || !closed) {
        if (named_) ::unlink(tempPath_.c_str());
        throw WriteFailedError(path_, reason);
    }
}

// Gives the unnamed file its temporary name and lets go of it; throws
// "Cannot create file" when it cannot, and the file is gone with it.
void StagedFile::NameAsTemporary() {
    const int fd = std::exchange(unnamed_, -1);
    RemoveLeftOverFile(tempPath_);
    const bool linked = LinkOpenFile(fd, tempPath_);
    const int reason = errno;
    const bool closed = ::close(fd) == 0;
    const int closeReason = errno;
    if (!linked) throw CannotCreateError(path_, reason);
    named_ = true;
    if (!closed) {
        ::unlink(tempPath_.c_str());
        throw WriteFailedError(path_, closeReason);
    }
}

StagedFile::~StagedFile() {
    if (unnamed_ >= 0) ::close(unnamed_);
    if (!committed_ && named_) ::unlink(tempPath_.c_str());
}

void StagedFile::Commit() {
    if (unnamed_ >= 0) {
        // Where nothing stands yet the file is linked into place at once and
        // is never seen under another name.
        if (!PathExists(target_) && !IsLink(target_)) {
            const int fd = unnamed_;
            if (LinkOpenFile(fd, target_)) {
                unnamed_ = -1;
                ::close(fd);
                committed_ = true;
                SyncFolder(FolderOfPath(target_));
                return;
            }
            if (errno != EEXIST) throw CannotCreateError(path_, errno);
        }
        NameAsTemporary();
    }
    if (renameFile(tempPath_.c_str(), target_.c_str()) != 0) throw CannotCreateError(path_, errno);
    committed_ = true;
    SyncFolder(FolderOfPath(target_));
}

void AdoptTempFile(const std::string& tempPath, const std::string& path) {
    const std::string target = ResolveLinks(path);
    if (renameFile(tempPath.c_str(), target.c_str()) != 0) throw CannotCreateError(path, errno);
    SyncFolder(FolderOfPath(target));
}

FileStamp WriteFileSafely(const std::string& path, std::string_view bytes) {
    StagedFile staged(path, bytes);
    staged.Commit();
    return staged.Stamp();
}

void WriteToStream(int fd, std::string_view bytes) {
    if (!WriteAllToStream(fd, bytes)) throw StreamWriteError();
}

void WritePrivateFile(const std::string& path, std::string_view bytes) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
        // A pipe or a device takes the bytes as they come; replacing it
        // would take it away from whoever reads it (or from the system).
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) throw CannotCreateError(path, errno);
        const bool written = WriteAllToStream(fd, bytes);
        const int reason = errno;
        if (!written) {
            ::close(fd);
            throw WriteFailedError(path, reason);
        }
        if (::close(fd) != 0) throw WriteFailedError(path, errno);
        return;
    }
    StagedFile staged(path, bytes, StagedAs::PrivateFile);
    staged.Commit();
}

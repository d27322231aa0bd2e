#include "store/safe_write.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/store_errors.h"

namespace {

RenameFunction renameFile = &::rename;

// Symbolic links followed before a path counts as a loop, as the system counts.
constexpr int kMaxLinkSteps = 40;

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

// Collects small pieces into writes of a useful size; a large piece goes
// out as it is.
class PieceWriter {
public:
    explicit PieceWriter(int fd) : fd_(fd) {}
    void Add(std::string_view piece) {
        if (!ok_) return;
        if (piece.size() >= kBufferSize) {
            Flush();
            ok_ = ok_ && WriteAll(fd_, piece);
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

private:
    static constexpr std::size_t kBufferSize = 256 * 1024;
    void Flush() {
        if (used_ > 0 && ok_) ok_ = WriteAll(fd_, {buffer_.get(), used_});
        used_ = 0;
    }
    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

bool IsLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string TempPathFor(const std::string& path) { return path + ".tmp." + std::to_string(::getpid()); }

std::string TempFileWriter(const std::string& tempPath, const std::string& path) {
    const std::string stem = NameOf(path) + ".tmp";
    const std::string name = NameOf(tempPath);
    return name.size() > stem.size() ? name.substr(stem.size() + 1) : std::string();
}

std::vector<std::string> LeftOverTempFiles(const std::string& path) {
    std::vector<std::string> found;
    const std::string folder = FolderOf(path);
    const std::string stem = NameOf(path) + ".tmp";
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
        current = (!target.empty() && target.front() == '/') ? target : FolderOf(current) + "/" + target;
    }
    return current;
}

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
    SyncFolder(FolderOf(target));
}

StagedFile::StagedFile(std::string path, std::string_view bytes)
    : StagedFile(std::move(path), [bytes](const std::function<void(std::string_view)>& write) { write(bytes); }) {}

StagedFile::StagedFile(std::string path, const ByteSource& bytes)
    : path_(std::move(path)), target_(ResolveLinks(path_)), tempPath_(TempPathFor(target_)) {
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

    // A temporary file of this process's number is left over from an earlier
    // process that had the same number; nobody else writes it.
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

    bool written = false;
    try {
        PieceWriter writer(fd);
        bytes([&writer](std::string_view piece) { writer.Add(piece); });
        written = writer.Finish() && ::fsync(fd) == 0;
    } catch (...) {
        ::close(fd);
        ::unlink(tempPath_.c_str());
        throw;
    }
    struct stat info {};
    if (written && ::fstat(fd, &info) == 0) stamp_ = FileStamp::Of(info);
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
    if (renameFile(tempPath_.c_str(), target_.c_str()) != 0) throw CannotCreateError(path_, errno);
    committed_ = true;
    SyncFolder(FolderOf(target_));
}

void AdoptTempFile(const std::string& tempPath, const std::string& path) {
    const std::string target = ResolveLinks(path);
    if (renameFile(tempPath.c_str(), target.c_str()) != 0) throw CannotCreateError(path, errno);
    SyncFolder(FolderOf(target));
}

FileStamp WriteFileSafely(const std::string& path, std::string_view bytes) {
    StagedFile staged(path, bytes);
    staged.Commit();
    return staged.Stamp();
}

#include "line_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store_errors.h"

std::vector<std::string> ParseLines(std::string_view bytes) {
    std::vector<std::string> lines;
    const char* next = bytes.data();
    const char* const end = next + bytes.size();
    while (next < end && *next != '\0') {
        const char* lineEnd = next;
        while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n' && *lineEnd != '\0') ++lineEnd;
        lines.emplace_back(next, static_cast<std::size_t>(lineEnd - next));
        next = lineEnd;
        if (next < end && *next == '\r') ++next;
        if (next < end && *next == '\n') ++next;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const auto& line : lines) size += line.size() + 2;
    std::string bytes;
    bytes.reserve(size);
    for (const auto& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

std::string ReadWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw CannotOpenError(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int reason = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        throw CannotOpenError(path, reason);
    }

    std::string bytes;
    std::size_t used = 0;
    bytes.resize(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0) + 1);
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() * 2 + 4096);
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int reason = errno;
            ::close(fd);
            throw CannotOpenError(path, reason);
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(used);
    return bytes;
}

std::vector<std::string> ReadLineFile(const std::string& path) { return ParseLines(ReadWholeFile(path)); }

std::size_t CountLines(std::string_view bytes) {
    std::size_t count = 0;
    const char* next = bytes.data();
    const char* const end = next + bytes.size();
    while (next < end && *next != '\0') {
        while (next < end && *next != '\r' && *next != '\n' && *next != '\0') ++next;
        ++count;
        if (next < end && *next == '\r') ++next;
        if (next < end && *next == '\n') ++next;
    }
    return count;
}

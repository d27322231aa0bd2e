/*
 * Reads regular files whole and cuts bytes into lines that end at CR, LF or CR LF, with a NUL
 * ending the text. OpenDataFile checks and stamps the open file, and ReadAll then reads and closes
 * it for both ReadWholeFile and ReadFileBytes. ParseLines and CountLines step through bytes with
 * the same FindLineEnd scan.
 */
#include "store/line_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/store_errors.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Sixteen bytes at a time where the processor allows, since this scan is most
// of a load's work.
const char* FindLineEnd(const char* next, const char* end) {
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), nul = _mm_setzero_si128();
    // Each load takes 16 bytes, so the loop stops when fewer remain and the plain loop below does
    // the rest.
    while (end - next >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)),
                                          _mm_cmpeq_epi8(chunk, nul));
        // Bit k of the mask stands for byte k, so the lowest set bit is the first hit: CR at 5 and
        // LF at 6 give 0x60 and an offset of 5.
        if (const int mask = _mm_movemask_epi8(hits)) return next + __builtin_ctz(static_cast<unsigned>(mask));
        next += 16;
    }
#endif
    while (next < end && *next != '\r' && *next != '\n' && *next != '\0') ++next;
    return next;
}

// A break at the very end adds no empty line, while two breaks in a row give one between them. At
// a NUL neither skip below applies, and the loop ends.
std::vector<std::string> ParseLines(std::string_view bytes) {
    std::vector<std::string> lines;
    const char* next = bytes.data();
    const char* const end = next + bytes.size();
    while (next < end && *next != '\0') {
        const char* const lineEnd = FindLineEnd(next, end);
        lines.emplace_back(next, lineEnd);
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

namespace {

// Reads all of fd into buffer, growing it with grow(); closes fd.
template <typename Grow>
std::size_t ReadAll(const std::string& path, int fd, char*& buffer, std::size_t& room, Grow grow) {
    std::size_t used = 0;
    for (;;) {
        // A full buffer must grow before the next read, since a read of zero bytes returns 0 and
        // would pass for the end of the file. The added 4096 lets even an empty buffer grow.
        if (used == room) {
            try {
                grow(room * 2 + 4096);
            } catch (...) {
                ::close(fd);
                throw;
            }
        }
        const ssize_t got = ::read(fd, buffer + used, room - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close may change errno.
            const int reason = errno;
            ::close(fd);
            throw CannotOpenError(path, reason);
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return used;
}

}  // namespace

// The caller owns the returned descriptor and must close it. The size is only a first guess for
// the buffer; ReadAll goes on to the real end.
int OpenDataFile(const std::string& path, FileStamp* stamp, std::size_t& size) {
    // Without O_NONBLOCK, opening a named pipe would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw CannotOpenError(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int reason = errno;
        ::close(fd);
        throw CannotOpenError(path, reason);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        if (S_ISDIR(info.st_mode)) throw CannotOpenError(path, EISDIR);
        throw CannotOpenError(path, std::string(kNotARegularFile));
    }
    // Taken from the open descriptor rather than the path, so it describes the very file that is
    // read even if the path is replaced meanwhile.
    if (stamp) *stamp = FileStamp::Of(info);
    size = static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0);
    return fd;
}

std::string ReadWholeFile(const std::string& path, FileStamp* stamp) {
    std::size_t size = 0;
    const int fd = OpenDataFile(path, stamp, size);
    std::string bytes;
    try {
        // The extra byte leaves room for the read that finds the end: a file of 100 bytes gets
        // 101, and no growth is needed.
        bytes.resize(size + 1);
    } catch (...) {
        ::close(fd);
        throw;
    }
    char* buffer = bytes.data();
    std::size_t room = bytes.size();
    const std::size_t used = ReadAll(path, fd, buffer, room, [&](std::size_t more) {
        // Resizing may move the bytes, so buffer and room, which ReadAll holds by reference, are
        // set again.
        bytes.resize(more);
        buffer = bytes.data();
        room = bytes.size();
    });
    bytes.resize(used);
    return bytes;
}

FileBytes ReadFileBytes(const std::string& path, FileStamp* stamp) {
    std::size_t size = 0;
    const int fd = OpenDataFile(path, stamp, size);
    FileBytes bytes;
    try {
        // One byte more than the file holds shows at once that it did not grow.
        bytes.block = PageBuffer(size + 1);
    } catch (...) {
        ::close(fd);
        throw;
    }
    char* buffer = bytes.block.data();
    std::size_t room = bytes.block.capacity();
    bytes.size = ReadAll(path, fd, buffer, room, [&](std::size_t more) {
        bytes.block.Grow(more);
        buffer = bytes.block.data();
        room = bytes.block.capacity();
    });
    return bytes;
}

std::vector<std::string> ReadLineFile(const std::string& path) { return ParseLines(ReadWholeFile(path)); }

// Must step exactly as ParseLines does, so that the count equals the number of lines that one
// returns.
std::size_t CountLines(std::string_view bytes) {
    std::size_t count = 0;
    const char* next = bytes.data();
    const char* const end = next + bytes.size();
    while (next < end && *next != '\0') {
        next = FindLineEnd(next, end);
        ++count;
        if (next < end && *next == '\r') ++next;
        if (next < end && *next == '\n') ++next;
    }
    return count;
}

// Finds a NUL that would make ParseLines drop bytes behind it. A NUL as the last byte hides
// nothing and is not reported; a, NUL, b gives 1.
std::optional<std::size_t> NulBeforeMoreBytes(std::string_view bytes) {
    const std::size_t nul = bytes.find('\0');
    if (nul == std::string_view::npos || nul + 1 == bytes.size()) return std::nullopt;
    return nul;
}

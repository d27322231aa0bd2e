#include "store/breach_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <nettle/sha1.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How much of each end of the file opening checks.
constexpr std::size_t kCheckedEnd = 64 * 1024;
constexpr std::size_t kHexDigits = 2 * std::tuple_size_v<Sha1Digest>;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

Sha1Digest Sha1Of(std::string_view password) {
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, password.size(), reinterpret_cast<const std::uint8_t*>(password.data()));
    Sha1Digest digest;
    sha1_digest(&context, digest.size(), digest.data());
    return digest;
}

BreachList::Mapping::~Mapping() {
    if (bytes) ::munmap(const_cast<char*>(bytes), size);
}

BreachList::BreachList(const std::string& path) : path_(path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) throw BreachListError(CannotOpenError(path, errno).what());
    struct stat status {};
    const bool statted = ::fstat(file, &status) == 0;
    const int statError = errno;
    if (!statted || !S_ISREG(status.st_mode)) {
        ::close(file);
        throw BreachListError(statted ? CannotOpenError(path, kNotARegularFile).what()
                                      : CannotOpenError(path, statError).what());
    }
    if (status.st_size > 0) {
        void* map = ::mmap(nullptr, std::size_t(status.st_size), PROT_READ, MAP_SHARED, file, 0);
        const int error = errno;
        ::close(file);
        if (map == MAP_FAILED) throw BreachListError(CannotOpenError(path, error).what());
        mapping_.bytes = static_cast<const char*>(map);
        mapping_.size = std::size_t(status.st_size);
        // A binary search touches a few pages far apart: reading ahead only costs.
        ::madvise(map, mapping_.size, MADV_RANDOM);
    } else {
        ::close(file);
    }
    bytes_ = mapping_.bytes;
    size_ = mapping_.size;
    // The line ends at the very end are no line of their own.
    while (size_ > 0 && (bytes_[size_ - 1] == '\n' || bytes_[size_ - 1] == '\r')) --size_;
    if (size_ == 0) Fail("holds no lines");
    CheckOrder(0, std::min(kCheckedEnd, size_));
    if (size_ > kCheckedEnd) CheckOrder(size_ - kCheckedEnd, size_);
    const Line first = ReadLine(0), last = ReadLine(LineStartAtOrBefore(size_ - 1, 0));
    if (first.start != last.start && first.digest >= last.digest)
        Fail("is not sorted by hash: its last line is not after its first");
}

void BreachList::Fail(const std::string& what) const {
    throw BreachListError("The breach list \"" + path_ + "\" " + what + ".");
}

BreachList::Line BreachList::ReadLine(std::size_t start) const {
    Line line;
    line.start = start;
    std::size_t at = start;
    const auto malformed = [&] {
        std::size_t end = start;
        while (end < size_ && end - start < 60 && bytes_[end] != '\n' && bytes_[end] != '\r') ++end;
        Fail("is not a list of \"HASH:COUNT\" lines (SHA-1 hashes): at byte " + std::to_string(start) + " it reads \"" +
             std::string(bytes_ + start, end - start) + "\"");
    };
    if (size_ - start < kHexDigits + 2) malformed();
    for (std::size_t k = 0; k < kHexDigits; k += 2) {
        const int high = HexValue(bytes_[at + k]), low = HexValue(bytes_[at + k + 1]);
        if (high < 0 || low < 0) malformed();
        line.digest[k / 2] = std::uint8_t(high << 4 | low);
    }
    at += kHexDigits;
    if (bytes_[at++] != ':') malformed();
    const std::size_t digits = at;
    while (at < size_ && bytes_[at] >= '0' && bytes_[at] <= '9') {
        if (line.count > (UINT64_MAX - 9) / 10) malformed();
        line.count = line.count * 10 + std::uint64_t(bytes_[at++] - '0');
    }
    if (at == digits) malformed();
    if (at < size_ && bytes_[at] == '\r') ++at;
    if (at < size_ && bytes_[at++] != '\n') malformed();
    line.end = at;
    return line;
}

std::size_t BreachList::LineStartAtOrBefore(std::size_t at, std::size_t floor) const {
    while (at > floor && bytes_[at - 1] != '\n') --at;
    return at;
}

void BreachList::CheckOrder(std::size_t from, std::size_t to) const {
    // From the first line that starts at or after `from`.
    std::size_t at = from == 0 ? 0 : LineStartAtOrBefore(from, 0);
    if (at < from) {
        while (at < size_ && bytes_[at] != '\n') ++at;
        ++at;
    }
    bool first = true;
    Sha1Digest previous{};
    while (at < to && at < size_) {
        const Line line = ReadLine(at);
        if (!first && line.digest <= previous)
            Fail("is not sorted by hash: the line at byte " + std::to_string(at) + " is out of order");
        previous = line.digest;
        first = false;
        at = line.end;
    }
}

namespace {

// The first eight bytes of a digest as a number, for interpolation.
std::uint64_t Leading(const Sha1Digest& digest) {
    std::uint64_t value = 0;
    for (int k = 0; k < 8; ++k) value = value << 8 | digest[std::size_t(k)];
    return value;
}

}  // namespace

std::uint64_t BreachList::Count(const Sha1Digest& digest) const {
    // Every line starting before lo is below the digest, every line starting
    // at or after hi above it.
    std::size_t lo = 0, hi = size_;
    bool haveBelow = false, haveAbove = false;
    Sha1Digest below{}, above{};
    const std::uint64_t target = Leading(digest);
    for (int step = 0; lo < hi; ++step) {
        // Hashes are spread evenly, so where the digest would stand between
        // the bounds is close to where it is: a list of billions of lines
        // takes a handful of page reads. Every other step halves, so that a
        // list spread otherwise still takes no more than twice a binary
        // search's steps.
        std::size_t probe = lo + (hi - lo) / 2;
        if (step % 2 == 0) {
            const long double from = haveBelow ? (long double)Leading(below) : 0.0L;
            const long double to = haveAbove ? (long double)Leading(above) : 18446744073709551616.0L;
            if (to > from) {
                const long double share = std::clamp(((long double)target - from) / (to - from), 0.0L, 1.0L);
                probe = lo + std::min(hi - lo - 1, std::size_t(share * (long double)(hi - lo)));
            }
        }
        const std::size_t start = LineStartAtOrBefore(probe, lo);
        const Line line = ReadLine(start);
        if ((haveBelow && line.digest <= below) || (haveAbove && line.digest >= above))
            Fail("is not sorted by hash: the line at byte " + std::to_string(start) + " is out of order");
        if (line.digest == digest) return line.count;
        if (line.digest < digest) {
            lo = line.end;
            below = line.digest;
            haveBelow = true;
        } else {
            hi = start;
            above = line.digest;
            haveAbove = true;
        }
    }
    return 0;
}

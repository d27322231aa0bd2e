// A list of leaked passwords the user has downloaded: the SHA-1 of each
// password in upper- or lower-case hex and how often it was seen, one
// "HASH:COUNT" line each, sorted by hash (the offline "pwned passwords"
// download). The file is mapped and searched where the hash should stand
// (hashes are spread evenly) and by halving, so a list of tens of gigabytes
// costs a handful of page reads a password; it is never loaded whole, and
// nothing of it or of the passwords leaves the machine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/store_errors.h"

// A breach list that cannot be opened, is not in the "HASH:COUNT" form, or
// is not sorted by hash; what() names the file and what is wrong.
class BreachListError : public StoreError {
public:
    using StoreError::StoreError;
};

using Sha1Digest = std::array<std::uint8_t, 20>;

// The SHA-1 of the password's bytes.
Sha1Digest Sha1Of(std::string_view password);

class BreachList {
public:
    // Maps the file and checks the lines of its first and last 64 KiB: each
    // in the "HASH:COUNT" form and in ascending order. Throws BreachListError.
    explicit BreachList(const std::string& path);
    BreachList(const BreachList&) = delete;
    BreachList& operator=(const BreachList&) = delete;

    // How often the list saw a password with this SHA-1; 0 when it is not
    // in the list. Every line the search reads must lie between those read
    // before it in the file's order and be well formed; otherwise throws
    // BreachListError (the file is not sorted, or not a breach list). Safe
    // to call from several threads at once.
    std::uint64_t Count(const Sha1Digest& digest) const;
    std::uint64_t CountOf(std::string_view password) const { return Count(Sha1Of(password)); }

    const std::string& Path() const { return path_; }

private:
    struct Line {
        std::size_t start = 0, end = 0;  // end: where the next line starts
        Sha1Digest digest{};
        std::uint64_t count = 0;
    };
    Line ReadLine(std::size_t start) const;
    std::size_t LineStartAtOrBefore(std::size_t at, std::size_t floor) const;
    void CheckOrder(std::size_t from, std::size_t to) const;
    [[noreturn]] void Fail(const std::string& what) const;

    // The file's pages, let go with the list (also when opening fails).
    struct Mapping {
        const char* bytes = nullptr;
        std::size_t size = 0;
        Mapping() = default;
        Mapping(const Mapping&) = delete;
        Mapping& operator=(const Mapping&) = delete;
        ~Mapping();
    };

    std::string path_;
    Mapping mapping_;
    const char* bytes_ = nullptr;
    // Where the last line ends, without the line ends after it.
    std::size_t size_ = 0;
};

// Short fingerprints of file contents and of single sites, so that the
// program can tell, without keeping old copies, whether a file still holds
// what was written, whether two files were written together, and whether a
// site is the same version another copy of the list holds. They guard
// against mix-ups, not against an attacker (who could rewrite the fingerprints
// beside the files just as well), so a fast non-cryptographic hash serves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/line_list.h"
#include "store/safe_write.h"

struct ContentDigest {
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    bool operator==(const ContentDigest&) const = default;

    // "<size>-<16 hex digits>", as the settings file keeps it.
    std::string Text() const;
    static std::optional<ContentDigest> FromText(std::string_view text);
};

ContentDigest DigestOf(std::string_view bytes);

// The digest of bytes handed over piece by piece, as a file is written.
class DigestBuilder {
public:
    DigestBuilder();
    ~DigestBuilder();
    DigestBuilder(const DigestBuilder&) = delete;
    DigestBuilder& operator=(const DigestBuilder&) = delete;
    void Add(std::string_view piece);
    ContentDigest Result() const;

private:
    struct State;
    State* state_;
    std::uint64_t size_ = 0;
};

// The lines' bytes as a file gets them, taken into digest on their way.
ByteSource DigestedBytesOf(const LineList& lines, DigestBuilder& digest);

// The record numbers of the lines, in line order: two passwords files with the
// same numbers at the same positions fit the same encoded file.
ContentDigest NumbersDigest(const LineList& siteLines);

// One version of one site: its record line and its encoded password.
std::string SiteVersionDigest(std::string_view recordLine, std::string_view codedPassword);

/*
 * Computes 64-bit XXH3 digests of whole texts, of pieces and of single sites, and turns a size and
 * hash into text and back. Pieces added to a DigestBuilder give the same digest as DigestOf on the
 * joined bytes, so one taken during a write can be compared with one taken from the file later.
 * XXH_INLINE_ALL has to be defined before xxhash.h, which then brings its implementation along.
 */
#include "store/content_digest.h"

#include <cstdio>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "store/record_line.h"

std::string ContentDigest::Text() const {
    // The longest text is 20 digits, a dash, 16 hex digits and the closing zero: 38 bytes.
    char text[48];
    std::snprintf(text, sizeof text, "%llu-%016llx", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(hash));
    return text;
}

std::optional<ContentDigest> ContentDigest::FromText(std::string_view text) {
    const std::size_t dash = text.find('-');
    // At most 19 size digits, so the sum below cannot overflow 64 bits. "12-00000000000000ff"
    // reads as size 12 and hash 255; upper-case hex is refused.
    if (dash == 0 || dash == std::string_view::npos || dash > 19 || text.size() - dash - 1 != 16) return std::nullopt;
    ContentDigest digest;
    for (const char c : text.substr(0, dash)) {
        if (c < '0' || c > '9') return std::nullopt;
        digest.size = digest.size * 10 + static_cast<std::uint64_t>(c - '0');
    }
    for (const char c : text.substr(dash + 1)) {
        int value;
        if (c >= '0' && c <= '9') value = c - '0';
        else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
        else return std::nullopt;
        digest.hash = digest.hash * 16 + static_cast<std::uint64_t>(value);
    }
    return digest;
}

ContentDigest DigestOf(std::string_view bytes) { return {bytes.size(), XXH3_64bits(bytes.data(), bytes.size())}; }

struct DigestBuilder::State {
    XXH3_state_t xxh;
};

DigestBuilder::DigestBuilder() : state_(new State) { XXH3_64bits_reset(&state_->xxh); }
DigestBuilder::~DigestBuilder() { delete state_; }

void DigestBuilder::Add(std::string_view piece) {
    XXH3_64bits_update(&state_->xxh, piece.data(), piece.size());
    size_ += piece.size();
}

ContentDigest DigestBuilder::Result() const { return {size_, XXH3_64bits_digest(&state_->xxh)}; }

ContentDigest NumbersDigest(const LineList& siteLines) {
    DigestBuilder builder;
    for (const std::string_view line : siteLines) {
        // The line end after each number keeps 1, 23 apart from 12, 3.
        builder.Add(RecordNumberField(line));
        builder.Add("\n");
    }
    return builder.Result();
}

std::string SiteVersionDigest(std::string_view recordLine, std::string_view codedPassword) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    XXH3_64bits_update(&state, recordLine.data(), recordLine.size());
    XXH3_64bits_update(&state, "\n", 1);
    XXH3_64bits_update(&state, codedPassword.data(), codedPassword.size());
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(XXH3_64bits_digest(&state)));
    return text;
}

ByteSource DigestedBytesOf(const LineList& lines, DigestBuilder& digest) {
    // Holds references only: lines and digest must outlive the returned source. Each run adds the
    // bytes to digest again, so a digest fits one run.
    return [&lines, &digest](const std::function<void(std::string_view)>& write) {
        lines.WritePieces([&](std::string_view piece) {
            digest.Add(piece);
            write(piece);
        });
    };
}

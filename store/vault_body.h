// The encrypted body of a vault: the plain bytes of its two sections (the
// passwords file, then the encoded file) cut into segments, each sealed as a
// stream of its own, so that several processor cores seal and open them at
// once. A segment holds up to two parts of 64 KiB; the last part of every
// segment carries the FINAL tag. The first segment continues the stream
// begun in the vault's header (after the sizes); every later one begins with
// a stream header of its own, and its first part is sealed with the vault's
// header and the segment's number as additional data, so no segment can be
// moved to another place or into another vault.
//
// Vaults of format 1 hold the whole body in the header's one stream; they
// are read as a single segment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sodium.h>

using VaultStreamState = crypto_secretstream_xchacha20poly1305_state;

inline constexpr std::size_t kVaultHeaderSize = 120;
inline constexpr std::size_t kVaultPartSize = 64 * 1024;
inline constexpr std::size_t kVaultSegmentParts = 2;
inline constexpr std::size_t kVaultPartExtra = crypto_secretstream_xchacha20poly1305_ABYTES;
inline constexpr std::size_t kVaultStreamHeaderSize = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
// The sizes of the two sections, sealed first in the header's stream.
inline constexpr std::size_t kVaultSizesSize = 16;
// From this format on, the sizes go on with the size of the default values
// (user name and e-mail for new sites), which are sealed next in the
// header's stream, before the body.
inline constexpr std::uint32_t kVaultDefaultsFormat = 3;
inline constexpr std::size_t kVaultDefaultsSizeSize = 8;

// A run of one section's bytes, sealed in parts from its start.
struct SectionSpan {
    int section = 0;
    std::uint64_t at = 0, length = 0;
    std::uint64_t Parts() const { return (length + kVaultPartSize - 1) / kVaultPartSize; }
};

// One segment of the body.
struct BodySegment {
    std::uint64_t number = 0;
    // Where its bytes start in the file, its own stream header first.
    std::uint64_t fileAt = 0;
    // The body-wide number of its first part, counted from 1.
    std::uint64_t firstPart = 1;
    std::array<SectionSpan, 2> spans{};
    int spanCount = 0;

    bool OwnStream() const { return number > 0; }
    std::uint64_t Parts() const;
    std::uint64_t SealedLength() const;
};

struct BodyPlan {
    std::vector<BodySegment> segments;
    std::uint64_t parts = 0;
    // The size of the whole vault file.
    std::uint64_t fileSize = 0;
};

// The segments of a body of the given format for sections of these sizes
// (and, from kVaultDefaultsFormat on, default values of defaultsSize bytes).
BodyPlan PlanBody(std::uint32_t formatVersion, const std::uint64_t sectionSizes[2], std::uint64_t defaultsSize = 0);

// Why a body does not open: the reason, to be shown after the vault's name.
struct BodyDamage {
    std::string reason;
};

// How many threads seal or open a body, the calling one included.
unsigned VaultThreads();

// Opens every segment of a body from the file into the sections' blocks
// (each as long as its section). stream is the header's stream after the
// sizes. Throws BodyDamage for the first segment, in file order, that does
// not open; CannotOpenError when the file cannot be read.
void OpenBody(int fd, const std::string& path, const BodyPlan& plan, const unsigned char* streamKey,
              const unsigned char* header, const VaultStreamState& stream, unsigned char* const sections[2]);

// Seals the sections' bytes, handed over in order, segment by segment on
// several threads, and hands the sealed segments to write in file order,
// on the calling thread. Each section must give exactly the bytes the plan
// was made for; otherwise Add or Finish throws. A segment that lies whole in
// one piece is sealed from the piece, uncopied: pieces must stay as they are
// until Finish returns.
class BodySealer {
public:
    using Writer = std::function<void(std::string_view)>;
    BodySealer(const BodyPlan& plan, const unsigned char* streamKey, const unsigned char* header,
               const VaultStreamState& stream, const Writer& write);
    ~BodySealer();
    BodySealer(const BodySealer&) = delete;
    BodySealer& operator=(const BodySealer&) = delete;

    void Add(int section, std::string_view piece);
    // Writes what is still sealed after the last piece.
    void Finish();

private:
    class Pipeline;
    std::unique_ptr<Pipeline> pipeline_;
};

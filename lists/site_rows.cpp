#include "lists/site_rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "store/Coders.h"
#include "store/site_details.h"
#include "store/sitestore.h"
#include "store/store_errors.h"

std::shared_ptr<const SiteRows> SiteRows::AllSites(const SiteStore& store) {
    std::shared_ptr<SiteRows> rows(new SiteRows(store, true));
    const auto& lines = store.SiteLines();
    const RecordShape* const shapes = store.SiteShapes();
    const std::size_t count = lines.size();
    rows->numbers_.Reserve(count);
    rows->flags_.Reserve(count);
    for (std::size_t line = 0; line < count; ++line) rows->Place(int(line), lines[line], shapes[line]);
    return rows;
}

std::shared_ptr<const SiteRows> SiteRows::SearchResults(const SiteStore& store) {
    std::shared_ptr<SiteRows> rows(new SiteRows(store, false));
    const auto& hits = store.SearchHits();
    const auto& lines = store.SiteLines();
    const RecordShape* const shapes = store.SiteShapes();
    const long long lineCount = static_cast<long long>(lines.size());
    rows->lines_.Reserve(hits.size());
    rows->numbers_.Reserve(hits.size());
    rows->flags_.Reserve(hits.size());
    for (std::size_t k = 0; k < hits.size(); ++k) {
        const long long line = hits.Position(k);
        if (line < 0 || line >= lineCount) continue;
        rows->lines_.push_back(std::int32_t(line));
        rows->Place(int(line), lines[std::size_t(line)], shapes[line]);
    }
    return rows;
}

void SiteRows::Place(int line, std::string_view text, RecordShape shape) {
    // The line's shape tells which fields it has and what its Subscribed
    // field reads as; the rest of the line is looked at when a row is drawn
    // or sorted.
    const std::string_view number = text.substr(0, text.find('|'));
    std::uint8_t flags = 0;
    std::int32_t value = 0;
    const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), value);
    char shortest[16];
    const auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
    if (failure != std::errc() || end != number.data() + number.size() ||
        std::string_view(shortest, std::size_t(written.ptr - shortest)) != number) {
        flags |= kOddNumber;
        value = std::int32_t(oddNumbers_.size());
        oddNumbers_.emplace_back(number);
    }
    numbers_.push_back(value);
    ++count_;

    const int fields = ShapeFields(shape);
    // A damaged line still gets its row; the first damage is reported once,
    // in the order the fields are read: name, user, password, e-mail, subscribed.
    for (int field : {kSiteNameField, kUserNameField}) {
        if (fields <= field) NoteError(ListIndexError(field));
    }
    if (std::size_t(line) >= store_.CodedPasswords().size()) NoteError(ListIndexError(line));
    if (fields <= kEmailField) NoteError(ListIndexError(kEmailField));
    int subscribed = 2;
    if (fields <= kSubscribedField) {
        NoteError(ListIndexError(kSubscribedField));
    } else if (ShapeSubscribed(shape) >= 0) {
        subscribed = ShapeSubscribed(shape);
    } else {
        NoteError(BooleanTextError(std::string(RecordView(text, kSubscribedField + 1).Field(kSubscribedField))));
    }
    flags_.push_back(std::uint8_t(flags | subscribed));
}

std::string SiteRows::Number(int row) const {
    const std::int32_t value = numbers_[std::size_t(row)];
    if (flags_[std::size_t(row)] & kOddNumber) return oddNumbers_[std::size_t(value)];
    return std::to_string(value);
}

void SiteRows::NoteError(const StoreError& error) {
    if (!firstError_) firstError_ = error.what();
}

std::string_view SiteRows::Line(int row) const {
    const auto& lines = store_.SiteLines();
    const int line = LinePosition(row);
    if (line < 0 || std::size_t(line) >= lines.size()) return {};
    return lines[std::size_t(line)];
}

std::string_view SiteRows::Field(int row, int field) const {
    return RecordView(Line(row), field + 1).Field(field);
}

std::string SiteRows::Password(int row, std::size_t maxBytes) const {
    const auto& coded = store_.CodedPasswords();
    const int line = LinePosition(row);
    if (line < 0 || std::size_t(line) >= coded.size()) return {};
    std::string_view text = coded[std::size_t(line)];
    // Every four coded characters stand for three bytes on their own.
    if (maxBytes / 3 < text.size() / 4) text = text.substr(0, (maxBytes / 3 + 1) * 4);
    return DecodePassword(text);
}

const char* SiteRows::SubscribedText(int row) const {
    const int subscribed = flags_[std::size_t(row)] & 3;
    return ::SubscribedText(subscribed == 2 ? std::nullopt : std::optional<bool>(subscribed == 1));
}

std::string ColumnBytes(const SiteRows& rows, int row, int column, std::size_t maxBytes) {
    const auto field = [&](int k) { return std::string(rows.Field(row, k).substr(0, maxBytes)); };
    switch (column) {
        case 0: return rows.Number(row);
        case 1: return field(kSiteNameField);
        case 2: return field(kUserNameField);
        case 3: return rows.Password(row, maxBytes);
        case 4: return field(kEmailField);
        case 5: return rows.SubscribedText(row);
        default: return {};
    }
}

namespace {

// The texts of one column, read from the rows one at a time; a password is
// decoded with the one reader.
class ColumnTexts {
public:
    ColumnTexts(const SiteRows& rows, const SiteStore& store, int column)
        : rows_(rows), coded_(store.CodedPasswords()), column_(column) {}

    // True when a text stays where Text found it while the rows live: the
    // fields of the store's lines, not a decoded password or a number made.
    bool Lasting() const { return column_ == 1 || column_ == 2 || column_ == 4; }

    // The row's text, good until the next call.
    std::string_view Text(std::uint32_t row) {
        const int at = int(row);
        switch (column_) {
            case 0: return number_ = rows_.Number(at);
            case 1: return rows_.Field(at, kSiteNameField);
            case 2: return rows_.Field(at, kUserNameField);
            case 3: {
                const std::size_t line = std::size_t(rows_.LinePosition(at));
                return line < coded_.size() ? reader_.Plain(coded_[line]) : std::string_view();
            }
            case 4: return rows_.Field(at, kEmailField);
            case 5: return rows_.SubscribedText(at);
            default: return {};
        }
    }

private:
    const SiteRows& rows_;
    const LineList& coded_;
    const int column_;
    TPasswordReader reader_;
    std::string number_;
};

// A row's key seen eight bytes at a time: the eight from depth on as one
// big-endian number (missing bytes as zero), and how many bytes the key has
// from depth on, 9 standing for more than eight. Keys compare in byte order,
// a key that begins another first, exactly as (prefix, rest) compare; where
// both have rest 9 the bytes after the eight decide.
struct KeyPiece {
    std::uint64_t prefix;
    std::uint32_t row;
    std::uint32_t rest;
};

// Eight bytes of a key, folded, as a big-endian number.
std::uint64_t FoldedPrefix(std::string_view key, std::size_t depth) {
    const std::size_t left = key.size() > depth ? key.size() - depth : 0;
    std::uint64_t bytes = 0;
    if (left >= 8) {
        std::memcpy(&bytes, key.data() + depth, 8);
        if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
    } else {
        for (std::size_t k = 0; k < 8; ++k) bytes = (bytes << 8) | (k < left ? static_cast<unsigned char>(key[depth + k]) : 0u);
    }
    // a-z as A-Z, eight bytes at once: a byte below 0x80 whose low seven
    // bits lie in 0x61..0x7A loses 0x20; no sum carries into the next byte.
    constexpr std::uint64_t kHigh = 0x8080808080808080ull, kLow = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t seven = bytes & kLow;
    const std::uint64_t fromA = seven + 0x1F1F1F1F1F1F1F1Full;  // high bit set from 0x61 on
    const std::uint64_t pastZ = seven + 0x0505050505050505ull;  // high bit set from 0x7B on
    const std::uint64_t lower = fromA & ~pastZ & ~bytes & kHigh;
    return bytes - (lower >> 2);
}

KeyPiece PieceOf(std::string_view key, std::uint32_t row, std::size_t depth) {
    const std::size_t left = key.size() > depth ? key.size() - depth : 0;
    return {FoldedPrefix(key, depth), row, std::uint32_t(std::min<std::size_t>(left, 9))};
}

bool PieceLess(const KeyPiece& a, const KeyPiece& b) {
    return a.prefix != b.prefix ? a.prefix < b.prefix : a.rest < b.rest;
}

// The digit of a piece at place d: 0 to 7 the bytes of its prefix from the
// first, 8 its rest.
inline std::size_t DigitOf(const KeyPiece& piece, int d) {
    return d < 8 ? std::size_t((piece.prefix >> (56 - 8 * d)) & 0xFF) : std::size_t(piece.rest);
}

// Moves pieces to their buckets by one digit, in place: counts holds how many
// pieces each bucket gets; each piece is swapped straight to the next free
// place of its bucket, so no second array is needed.
template <typename DigitFn>
void PlaceInBuckets(KeyPiece* pieces, const std::uint32_t* counts, std::uint32_t* next, std::uint32_t* end,
                    std::size_t buckets, DigitFn digitOf) {
    std::uint32_t sum = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        next[b] = sum;
        sum += counts[b];
        end[b] = sum;
    }
    for (std::size_t b = 0; b < buckets; ++b) {
        while (next[b] < end[b]) {
            KeyPiece piece = pieces[next[b]];
            std::size_t to = digitOf(piece);
            while (to != b) {
                std::swap(piece, pieces[next[to]++]);
                to = digitOf(piece);
            }
            pieces[next[b]++] = piece;
        }
    }
}

// Sorts pieces by (prefix, rest) in place, from digit `from` on (the digits
// before it alike in all): the first digit that differs first, eight bits at
// a time, each bucket then on its own; a digit every piece shares (as in keys
// with a common beginning) costs one count. A few pieces go to a comparison
// sort. Equal pieces may come in any order.
void SortPieces(KeyPiece* pieces, std::size_t count, int from = 0) {
    for (int d = from; d <= 8; ++d) {
        if (count < 64) {
            std::sort(pieces, pieces + count, PieceLess);
            return;
        }
        std::array<std::uint32_t, 256> counts{}, next, end;
        for (std::size_t k = 0; k < count; ++k) ++counts[DigitOf(pieces[k], d)];
        if (counts[DigitOf(pieces[0], d)] == count) continue;
        PlaceInBuckets(pieces, counts.data(), next.data(), end.data(), 256,
                       [d](const KeyPiece& piece) { return DigitOf(piece, d); });
        if (d == 8) return;
        for (std::size_t b = 0; b < 256; ++b) {
            if (counts[b] > 1) SortPieces(pieces + (end[b] - counts[b]), counts[b], d + 1);
        }
        return;
    }
}

// Gives ranks to pieces sorted by their eight key bytes from depth on, in
// order: a run of equal pieces whose keys go on past those bytes is keyed by
// the next eight (rekey(first, count, depth)) and sorted again; any other run
// is one text and takes the next rank (give(row, rank)). Each pending part is
// sorted by the bytes from its depth on; what follows a run sorted again
// waits below it.
template <typename Rekey, typename Give>
void RankSortedRuns(KeyPiece* pieces, std::size_t count, std::size_t depth, std::uint32_t& nextRank, Rekey rekey,
                    Give give) {
    struct Part {
        std::size_t begin, count, depth;
        bool sorted;
    };
    std::vector<Part> pending{{0, count, depth, true}};
    while (!pending.empty()) {
        const Part part = pending.back();
        pending.pop_back();
        KeyPiece* const first = pieces + part.begin;
        if (!part.sorted) {
            rekey(first, part.count, part.depth);
            SortPieces(first, part.count);
        }
        for (std::size_t k = 0; k < part.count;) {
            std::size_t end = k + 1;
            while (end < part.count && first[end].prefix == first[k].prefix && first[end].rest == first[k].rest) ++end;
            if (first[k].rest > 8 && end - k > 1) {
                if (end < part.count) pending.push_back({part.begin + end, part.count - end, part.depth, true});
                pending.push_back({part.begin + k, end - k, part.depth + 8, false});
                break;
            }
            for (std::size_t j = k; j < end; ++j) give(first[j].row, nextRank);
            ++nextRank;
            k = end;
        }
    }
}

}  // namespace

namespace {

// Makes one column's ranks at once, quickly, for a click that comes before
// they were made ahead, at the cost of 20 bytes a row while it works: every
// key's first eight bytes in row order; the rows placed by their first two
// bytes; then each such group sorted by its first eight bytes, and within it
// each run of keys that tie on all eight sorted again by the next eight, and
// so on, so that only ties go on and a shared prefix costs its length, not
// more passes over every row. All sorting is in place, in the one array of
// pieces.
class QuickRanker {
public:
    QuickRanker(const SiteRows& rows, const SiteStore& store, int column)
        : texts_(rows, store, column), read_(store.SiteLines().ReadBytes()), count_(std::size_t(rows.Count())) {}

    PageArray<std::uint32_t> Ranks() {
        Work(std::chrono::steady_clock::time_point::max());
        return std::move(ranks_);
    }

private:
    bool Work(std::chrono::steady_clock::time_point deadline);
    enum class Stage { Read, Place, Groups, Done };
    static constexpr std::size_t kGroups = 65536;
    static constexpr std::uint32_t kReadAgain = 0xFFFFFFFFu;
    void RankGroup(KeyPiece* pieces, std::size_t count);
    // A row not yet ranked keeps in its rank the length of its text (or, for
    // texts made anew, how many bytes follow its second eight).
    std::string_view TextAgain(std::uint32_t row) {
        return offsets_.size() && offsets_[row] != kReadAgain ? std::string_view(read_.data() + offsets_[row], ranks_[row])
                                                              : texts_.Text(row);
    }

    ColumnTexts texts_;
    // The bytes the store read its lines from: texts of lines not changed
    // since stand there.
    const std::string_view read_;
    const std::size_t count_;
    Stage stage_ = Stage::Read;
    std::size_t next_ = 0;  // the next row to read, or the next group to rank
    // Each row's first eight bytes; placed by group, then sorted in place.
    PageArray<KeyPiece> pieces_;
    // For texts that last: where each row's text stands in the read bytes
    // (kReadAgain for one elsewhere), so that ties are read again from there,
    // without finding the field again.
    PageArray<std::uint32_t> offsets_;
    // For texts made anew at each read (passwords decoded, numbers): each
    // row's second eight bytes, so that a tie on the first eight is settled
    // without making the text again.
    PageArray<std::uint64_t> seconds_;
    PageArray<std::uint32_t> groupStarts_;
    PageArray<std::uint32_t> ranks_;
    std::uint32_t nextRank_ = 0;
};

bool QuickRanker::Work(std::chrono::steady_clock::time_point deadline) {
    const auto timeUp = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
    if (stage_ == Stage::Read) {
        if (next_ == 0) {
            pieces_.Resize(count_);
            ranks_.Resize(count_);
            if (texts_.Lasting()) {
                offsets_.Resize(count_);
            } else {
                seconds_.Resize(count_);
            }
        }
        const auto readBegin = reinterpret_cast<std::uintptr_t>(read_.data());
        while (next_ < count_) {
            const std::size_t end = std::min(count_, next_ + 8192);
            for (std::size_t row = next_; row < end; ++row) {
                const std::string_view text = texts_.Text(std::uint32_t(row));
                pieces_[row] = PieceOf(text, std::uint32_t(row), 0);
                if (seconds_.size()) {
                    const KeyPiece second = PieceOf(text, std::uint32_t(row), 8);
                    seconds_[row] = second.prefix;
                    ranks_[row] = second.rest;
                }
                if (offsets_.size()) {
                    // A text not among the read bytes, or too far in or too
                    // long for four bytes, is read again by its row.
                    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(text.data()) - readBegin;
                    const bool inRead = at <= read_.size() && text.size() <= read_.size() - at &&
                                        at < kReadAgain && text.size() < kReadAgain;
                    offsets_[row] = inRead ? std::uint32_t(at) : kReadAgain;
                    ranks_[row] = inRead ? std::uint32_t(text.size()) : 0;
                }
            }
            next_ = end;
            if (next_ < count_ && timeUp()) return false;
        }
        stage_ = Stage::Place;
        if (timeUp()) return false;
    }
    if (stage_ == Stage::Place) {
        // The pieces placed by their first two bytes, in place.
        groupStarts_.Resize(kGroups + 1);
        PageArray<std::uint32_t> counts, next;
        counts.Resize(kGroups);
        next.Resize(kGroups);
        std::fill(counts.data(), counts.data() + kGroups, 0u);
        for (std::size_t k = 0; k < count_; ++k) ++counts[pieces_[k].prefix >> 48];
        PlaceInBuckets(pieces_.data(), counts.data(), next.data(), groupStarts_.data() + 1, kGroups,
                       [](const KeyPiece& piece) { return std::size_t(piece.prefix >> 48); });
        groupStarts_[0] = 0;
        stage_ = Stage::Groups;
        next_ = 0;
        if (timeUp()) return false;
    }
    if (stage_ == Stage::Groups) {
        while (next_ < kGroups) {
            const std::uint32_t begin = groupStarts_[next_], end = groupStarts_[next_ + 1];
            ++next_;
            if (begin == end) continue;
            RankGroup(pieces_.data() + begin, end - begin);
            if (next_ < kGroups && timeUp()) return false;
        }
        // Only the ranks stay.
        pieces_ = {};
        offsets_ = {};
        seconds_ = {};
        groupStarts_ = {};
        stage_ = Stage::Done;
    }
    return true;
}

void QuickRanker::RankGroup(KeyPiece* pieces, std::size_t count) {
    if (count == 1) {
        ranks_[pieces[0].row] = nextRank_++;
        return;
    }
    SortPieces(pieces, count, 2);

    RankSortedRuns(pieces, count, 0, nextRank_, [this](KeyPiece* first, std::size_t count, std::size_t depth) {
        if (offsets_.size()) {
            // The rows of a run lie far apart in the lines: ask for the
            // texts a few rows ahead, so that their reads overlap.
            for (std::size_t k = 0; k < count; ++k) {
                if (k + 16 < count) {
                    __builtin_prefetch(&offsets_[first[k + 16].row]);
                    __builtin_prefetch(&ranks_[first[k + 16].row]);
                }
                if (k + 8 < count) __builtin_prefetch(read_.data() + offsets_[first[k + 8].row] + depth);
                first[k] = PieceOf(TextAgain(first[k].row), first[k].row, depth);
            }
        } else if (depth == 8 && seconds_.size()) {
            for (std::size_t k = 0; k < count; ++k) {
                const std::uint32_t row = first[k].row;
                first[k] = {seconds_[row], row, ranks_[row]};
            }
        } else {
            for (std::size_t k = 0; k < count; ++k) first[k] = PieceOf(TextAgain(first[k].row), first[k].row, depth);
        }
    }, [this](std::uint32_t row, std::uint32_t rank) { ranks_[row] = rank; });
}

}  // namespace

// Makes one column's ranks ahead, in steps that can stop between any two,
// with little memory beside the ranks (a few MB at a million rows, where the
// quick way takes 20 bytes a row), at about three times its time: the folded beginning that a sample of the
// keys shares; then each row's bucket, by whether its key begins below,
// with, or above that beginning and, with it, by the bytes that follow it;
// then the buckets in order, a batch of them at a time: their rows' keys
// read again (past the shared beginning), sorted in place by their first
// eight bytes, and each run of keys that tie on all eight sorted again by
// the next eight, and so on, so that only ties go on. Ranks are given in key
// order as each batch is done.
class KeyRanker {
public:
    KeyRanker(const SiteRows& rows, const SiteStore& store, int column)
        : texts_(rows, store, column), read_(store.SiteLines().ReadBytes()), count_(std::size_t(rows.Count())) {}

    // Works until done or, between two steps, until the deadline has passed;
    // true once the ranks are made.
    bool Work(std::chrono::steady_clock::time_point deadline);
    PageArray<std::uint32_t> TakeRanks() { return std::move(ranks_); }

private:
    enum class Stage { Read, Batches, Done };
    // Bucket 0 for keys below the shared beginning, kAbove for keys above
    // it, 1 to 32,768 for keys with it by their next fifteen bits.
    static constexpr std::uint16_t kAbove = 32769;
    static constexpr std::size_t kBuckets = kAbove + 1;
    // Rows of one batch, unless a bucket alone has more.
    static constexpr std::size_t kBatchRows = 32768;
    static constexpr std::size_t kMostShared = 32;
    static constexpr std::uint32_t kReadAgain = 0xFFFFFFFFu;
    // Until a row is ranked, its rank holds its bucket with this mark; ranks
    // stay below it (rows are counted in an int).
    static constexpr std::uint32_t kBucketMark = 0x80000000u;

    void FindSharedBeginning();
    std::uint16_t BucketOf(std::string_view key) const;
    void RankBatch(std::size_t firstBucket, std::size_t endBucket);
    // The end of the batch that begins with the bucket: keys below or above
    // the shared beginning go in batches of their own, read from their first
    // byte; the others as many buckets as stay within kBatchRows, or one.
    std::size_t BatchEnd(std::size_t first) const {
        std::size_t end = first + 1, rows = bucketRows_[first];
        if (first != 0 && first != kAbove) {
            while (end < kAbove && rows + bucketRows_[end] <= kBatchRows) rows += bucketRows_[end++];
        }
        return end;
    }
    std::string_view TextAgain(std::size_t k) {
        return offsets_[k] != kReadAgain ? std::string_view(read_.data() + offsets_[k], sizes_[k]) : texts_.Text(rows_[k]);
    }

    ColumnTexts texts_;
    // The bytes the store read its lines from: texts of lines not changed
    // since stand there.
    const std::string_view read_;
    const std::size_t count_;
    Stage stage_ = Stage::Read;
    std::size_t next_ = 0;  // the next row to read, or the next bucket to rank
    // The shared beginning, folded, as eight-byte numbers, and its length.
    std::vector<std::uint64_t> shared_;
    std::size_t sharedSize_ = 0;
    std::vector<std::uint32_t> bucketRows_;
    // The batch: a piece per row (its row the place in the batch), the row,
    // where its text stands in the read bytes (kReadAgain where not) and its
    // length; for texts made anew at each read (passwords decoded, numbers),
    // the eight bytes after the piece's and their rest instead, so that a
    // tie is first settled without making the text again.
    PageArray<KeyPiece> pieces_;
    PageArray<std::uint32_t> rows_, offsets_, sizes_;
    PageArray<std::uint64_t> seconds_;
    PageArray<std::uint32_t> ranks_;
    std::uint32_t nextRank_ = 0;
};

void KeyRanker::FindSharedBeginning() {
    std::string shared;
    const std::size_t samples = std::min<std::size_t>(count_, 64);
    for (std::size_t s = 0; s < samples; ++s) {
        std::string_view text = texts_.Text(std::uint32_t(s * count_ / samples));
        std::string folded(text.substr(0, s == 0 ? kMostShared : shared.size()));
        for (char& c : folded) {
            if (c >= 'a' && c <= 'z') c = char(c - 0x20);
        }
        if (s == 0) {
            shared = std::move(folded);
            continue;
        }
        std::size_t same = 0;
        while (same < folded.size() && folded[same] == shared[same]) ++same;
        shared.resize(same);
    }
    // A key that ends inside the beginning cannot match it then: bytes
    // missing from a key read as zero.
    shared.resize(std::min(shared.size(), shared.find('\0')));
    sharedSize_ = shared.size();
    for (std::size_t d = 0; d < sharedSize_; d += 8) shared_.push_back(FoldedPrefix(shared, d));
}

std::uint16_t KeyRanker::BucketOf(std::string_view key) const {
    for (std::size_t d = 0; d < sharedSize_; d += 8) {
        std::uint64_t bytes = FoldedPrefix(key, d);
        if (sharedSize_ - d < 8) bytes &= ~std::uint64_t(0) << (8 * (8 - (sharedSize_ - d)));
        if (bytes != shared_[d / 8]) return bytes < shared_[d / 8] ? 0 : kAbove;
    }
    return std::uint16_t(1 + (FoldedPrefix(key, sharedSize_) >> 49));
}

bool KeyRanker::Work(std::chrono::steady_clock::time_point deadline) {
    const auto timeUp = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
    if (stage_ == Stage::Read) {
        if (next_ == 0) {
            FindSharedBeginning();
            bucketRows_.assign(kBuckets, 0);
            ranks_.Resize(count_);
        }
        while (next_ < count_) {
            const std::size_t end = std::min(count_, next_ + 8192);
            for (std::size_t row = next_; row < end; ++row) {
                const std::uint16_t bucket = BucketOf(texts_.Text(std::uint32_t(row)));
                ranks_[row] = kBucketMark | bucket;
                ++bucketRows_[bucket];
            }
            next_ = end;
            if (next_ < count_ && timeUp()) return false;
        }
        stage_ = Stage::Batches;
        next_ = 0;
        // The batch's arrays are made once, for the largest batch.
        std::size_t most = 0;
        for (std::size_t b = 0, end = 0; b < kBuckets; b = end) {
            end = BatchEnd(b);
            std::size_t rows = 0;
            for (std::size_t in = b; in < end; ++in) rows += bucketRows_[in];
            most = std::max(most, rows);
        }
        pieces_.Resize(most);
        rows_.Resize(most);
        sizes_.Resize(most);
        if (texts_.Lasting()) {
            offsets_.Resize(most);
        } else {
            seconds_.Resize(most);
        }
        if (timeUp()) return false;
    }
    if (stage_ == Stage::Batches) {
        while (next_ < kBuckets) {
            const std::size_t end = BatchEnd(next_);
            std::size_t rows = 0;
            for (std::size_t b = next_; b < end; ++b) rows += bucketRows_[b];
            if (rows) RankBatch(next_, end);
            next_ = end;
            if (rows && next_ < kBuckets && timeUp()) return false;
        }
        // Only the ranks stay.
        bucketRows_ = {};
        pieces_ = {};
        rows_ = {};
        offsets_ = {};
        sizes_ = {};
        seconds_ = {};
        stage_ = Stage::Done;
    }
    return true;
}

void KeyRanker::RankBatch(std::size_t firstBucket, std::size_t endBucket) {
    const std::size_t from = firstBucket == 0 || firstBucket == kAbove ? 0 : sharedSize_;
    const bool lasting = texts_.Lasting();
    std::size_t count = 0;
    for (std::size_t b = firstBucket; b < endBucket; ++b) count += bucketRows_[b];
    const auto readBegin = reinterpret_cast<std::uintptr_t>(read_.data());
    std::size_t k = 0;
    for (std::size_t row = 0; row < count_; ++row) {
        // A row ranked already holds its rank, without the mark.
        const std::uint32_t bucket = ranks_[row] ^ kBucketMark;
        if (bucket < firstBucket || bucket >= endBucket) continue;
        const std::string_view text = texts_.Text(std::uint32_t(row));
        pieces_[k] = PieceOf(text, std::uint32_t(k), from);
        rows_[k] = std::uint32_t(row);
        if (lasting) {
            // A text not among the read bytes, or too far in or too long
            // for four bytes, is read again by its row.
            const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(text.data()) - readBegin;
            const bool inRead = at <= read_.size() && text.size() <= read_.size() - at && at < kReadAgain &&
                                text.size() < kReadAgain;
            offsets_[k] = inRead ? std::uint32_t(at) : kReadAgain;
            sizes_[k] = std::uint32_t(text.size());
        } else {
            const KeyPiece second = PieceOf(text, 0, from + 8);
            seconds_[k] = second.prefix;
            sizes_[k] = second.rest;
        }
        ++k;
    }
    KeyPiece* const pieces = pieces_.data();
    SortPieces(pieces, count);

    RankSortedRuns(pieces, count, from, nextRank_, [&](KeyPiece* first, std::size_t count, std::size_t depth) {
        if (lasting) {
            // The rows of a run lie far apart in the lines: ask for the
            // texts a few rows ahead, so that their reads overlap.
            for (std::size_t j = 0; j < count; ++j) {
                if (j + 16 < count) {
                    __builtin_prefetch(&offsets_[first[j + 16].row]);
                    __builtin_prefetch(&sizes_[first[j + 16].row]);
                }
                if (j + 8 < count) __builtin_prefetch(read_.data() + offsets_[first[j + 8].row] + depth);
                first[j] = PieceOf(TextAgain(first[j].row), first[j].row, depth);
            }
        } else if (depth == from + 8) {
            for (std::size_t j = 0; j < count; ++j) {
                const std::uint32_t at = first[j].row;
                first[j] = {seconds_[at], at, sizes_[at]};
            }
        } else {
            for (std::size_t j = 0; j < count; ++j)
                first[j] = PieceOf(texts_.Text(rows_[first[j].row]), first[j].row, depth);
        }
    }, [this](std::uint32_t row, std::uint32_t rank) { ranks_[rows_[row]] = rank; });
}

SiteRows::SiteRows(const SiteStore& store, bool allSites) : store_(store), allSites_(allSites) {}
SiteRows::~SiteRows() = default;

const PageArray<std::uint32_t>& SiteRows::KeyRanks(int column) const {
    PageArray<std::uint32_t>& ranks = keyRanks_[std::size_t(column)];
    if (ranks.size() != std::size_t(count_)) {
        // Ranks begun ahead are given up: the quick way is done sooner than
        // the lean one could finish them, and with their memory freed first.
        rankers_[std::size_t(column)].reset();
        ranks = QuickRanker(*this, store_, column).Ranks();
    }
    return ranks;
}

bool SiteRows::MakeRanksAhead(int column, std::chrono::steady_clock::duration budget) const {
    if (column < 0 || column >= int(keyRanks_.size())) return true;
    if (HasKeyRanks(column)) return true;
    std::unique_ptr<KeyRanker>& ranker = rankers_[std::size_t(column)];
    if (!ranker) ranker = std::make_unique<KeyRanker>(*this, store_, column);
    if (!ranker->Work(std::chrono::steady_clock::now() + budget)) return false;
    keyRanks_[std::size_t(column)] = ranker->TakeRanks();
    ranker.reset();
    return true;
}

void SiteRows::DropKeyRanks() const {
    for (auto& ranker : rankers_) ranker.reset();
    for (auto& ranks : keyRanks_) ranks = {};
}

void SortRows(const SiteRows& rows, int column, const int* current, std::size_t count, int* sorted) {
    const auto rowAt = [current](std::size_t k) { return current ? current[k] : int(k); };
    if (column < 0 || column >= 6) {
        for (std::size_t k = 0; k < count; ++k) sorted[k] = rowAt(k);
        return;
    }
    const PageArray<std::uint32_t>& ranks = rows.KeyRanks(column);
    // A counting sort by rank over the order before the click: rows with
    // equal texts keep that order, and the cost is the same from any order.
    PageArray<std::uint32_t> next;
    next.Resize(std::size_t(rows.Count()) + 1);
    std::fill(next.data(), next.data() + next.size(), 0u);
    for (std::size_t k = 0; k < count; ++k) ++next[ranks[std::size_t(rowAt(k))] + 1];
    for (std::size_t k = 1; k < next.size(); ++k) next[k] += next[k - 1];
    for (std::size_t k = 0; k < count; ++k) {
        const int row = rowAt(k);
        sorted[next[ranks[std::size_t(row)]]++] = row;
    }
}

std::vector<int> SortedOrder(const SiteRows& rows, int column, const std::vector<int>& currentOrder) {
    std::vector<int> order(currentOrder.size());
    SortRows(rows, column, currentOrder.data(), currentOrder.size(), order.data());
    return order;
}

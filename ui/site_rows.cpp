#include "ui/site_rows.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "store/Coders.h"
#include "store/site_details.h"
#include "store/sitestore.h"
#include "store/store_errors.h"

std::shared_ptr<const SiteRows> SiteRows::AllSites(const SiteStore& store) {
    std::shared_ptr<SiteRows> rows(new SiteRows(store));
    const auto& lines = store.SiteLines();
    const RecordShape* const shapes = store.SiteShapes();
    const int count = int(lines.size());
    rows->rows_.reserve(count);
    rows->subscribed_.reserve(count);
    // Most numbers are short; room not used is never touched.
    rows->numbers_.reserve(std::size_t(count) * 8);
    for (int line = 0; line < count; ++line) rows->Place(line, lines[line], shapes[line]);
    return rows;
}

std::shared_ptr<const SiteRows> SiteRows::SearchResults(const SiteStore& store) {
    std::shared_ptr<SiteRows> rows(new SiteRows(store));
    const auto& hits = store.SearchHits();
    const auto& lines = store.SiteLines();
    const RecordShape* const shapes = store.SiteShapes();
    const long long lineCount = static_cast<long long>(lines.size());
    rows->rows_.reserve(hits.size());
    rows->subscribed_.reserve(hits.size());
    for (std::size_t k = 0; k < hits.size(); ++k) {
        const long long line = hits.Position(k);
        if (line < 0 || line >= lineCount) continue;
        rows->Place(int(line), lines[std::size_t(line)], shapes[line]);
    }
    return rows;
}

void SiteRows::Place(int line, std::string_view text, RecordShape shape) {
    // The line's shape tells which fields it has and what its Subscribed
    // field reads as; the rest of the line is looked at when a row is drawn
    // or sorted.
    const std::string_view number = text.substr(0, text.find('|'));
    if (numbers_.size() + number.size() > UINT32_MAX) throw std::length_error("The record numbers are too long");
    numbers_.append(number);
    rows_.push_back({line, std::uint32_t(numbers_.size())});
    const int fields = ShapeFields(shape);
    // A damaged line still gets its row; the first damage is reported once,
    // in the order the fields are read: name, user, password, e-mail, subscribed.
    for (int field : {kSiteNameField, kUserNameField}) {
        if (fields <= field) NoteError(ListIndexError(field));
    }
    if (std::size_t(line) >= store_.CodedPasswords().size()) NoteError(ListIndexError(line));
    if (fields <= kEmailField) NoteError(ListIndexError(kEmailField));
    std::int8_t subscribed = -1;
    if (fields <= kSubscribedField) {
        NoteError(ListIndexError(kSubscribedField));
    } else if (ShapeSubscribed(shape) >= 0) {
        subscribed = std::int8_t(ShapeSubscribed(shape));
    } else {
        NoteError(BooleanTextError(std::string(RecordView(text, kSubscribedField + 1).Field(kSubscribedField))));
    }
    subscribed_.push_back(subscribed);
}

void SiteRows::NoteError(const StoreError& error) {
    if (!firstError_) firstError_ = error.what();
}

std::string_view SiteRows::Line(int row) const {
    const auto& lines = store_.SiteLines();
    const int line = rows_[row].line;
    if (line < 0 || std::size_t(line) >= lines.size()) return {};
    return lines[line];
}

std::string_view SiteRows::Field(int row, int field) const {
    return RecordView(Line(row), field + 1).Field(field);
}

std::string SiteRows::Password(int row, std::size_t maxBytes) const {
    const auto& coded = store_.CodedPasswords();
    const int line = rows_[row].line;
    if (line < 0 || std::size_t(line) >= coded.size()) return {};
    std::string_view text = coded[std::size_t(line)];
    // Every four coded characters stand for three bytes on their own.
    if (maxBytes / 3 < text.size() / 4) text = text.substr(0, (maxBytes / 3 + 1) * 4);
    return DecodePassword(text);
}

const char* SiteRows::SubscribedText(int row) const {
    const std::int8_t subscribed = subscribed_[row];
    return ::SubscribedText(subscribed < 0 ? std::nullopt : std::optional<bool>(subscribed == 1));
}

std::string ColumnBytes(const SiteRows& rows, int row, int column, std::size_t maxBytes) {
    const auto field = [&](int k) { return std::string(rows.Field(row, k).substr(0, maxBytes)); };
    switch (column) {
        case 0: return std::string(rows.Number(row));
        case 1: return field(kSiteNameField);
        case 2: return field(kUserNameField);
        case 3: return rows.Password(row, maxBytes);
        case 4: return field(kEmailField);
        case 5: return rows.SubscribedText(row);
        default: return {};
    }
}

namespace {

char FoldCase(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// All rows' folded keys for one column, one after another in one buffer.
struct SortKeys {
    std::string bytes;
    std::vector<std::uint32_t> start;  // key r is bytes[start[r], start[r + 1])

    std::string_view Key(std::uint32_t row) const {
        return std::string_view(bytes).substr(start[row], start[row + 1] - start[row]);
    }
};

void AppendFolded(std::string& out, std::string_view text) {
    const std::size_t at = out.size();
    out.append(text);
    for (std::size_t i = at; i < out.size(); ++i) out[i] = FoldCase(out[i]);
}

SortKeys BuildKeys(const SiteRows& rows, const SiteStore& store, int column) {
    SortKeys keys;
    const int count = rows.Count();
    keys.start.reserve(std::size_t(count) + 1);
    keys.bytes.reserve(std::size_t(count) * 12);
    // One reader decodes every password.
    TPasswordReader reader;
    const auto& coded = store.CodedPasswords();
    for (int row = 0; row < count; ++row) {
        if (keys.bytes.size() > UINT32_MAX) throw std::length_error("The column is too long to sort");
        keys.start.push_back(std::uint32_t(keys.bytes.size()));
        switch (column) {
            case 0: AppendFolded(keys.bytes, rows.Number(row)); break;
            case 1: AppendFolded(keys.bytes, rows.Field(row, kSiteNameField)); break;
            case 2: AppendFolded(keys.bytes, rows.Field(row, kUserNameField)); break;
            case 3: {
                const std::size_t line = std::size_t(rows.LinePosition(row));
                if (line < coded.size()) AppendFolded(keys.bytes, reader.Plain(coded[line]));
                break;
            }
            case 4: AppendFolded(keys.bytes, rows.Field(row, kEmailField)); break;
            case 5: AppendFolded(keys.bytes, rows.SubscribedText(row)); break;
            default: break;
        }
    }
    if (keys.bytes.size() > UINT32_MAX) throw std::length_error("The column is too long to sort");
    keys.start.push_back(std::uint32_t(keys.bytes.size()));
    return keys;
}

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

KeyPiece PieceOf(const SortKeys& keys, std::uint32_t row, std::size_t depth) {
    const std::string_view key = keys.Key(row);
    const std::size_t left = key.size() > depth ? key.size() - depth : 0;
    std::uint64_t prefix = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        prefix <<= 8;
        if (k < left) prefix |= static_cast<unsigned char>(key[depth + k]);
    }
    return {prefix, row, std::uint32_t(std::min<std::size_t>(left, 9))};
}

bool PieceLess(const KeyPiece& a, const KeyPiece& b) {
    return a.prefix != b.prefix ? a.prefix < b.prefix : a.rest < b.rest;
}

// Sorts pieces by (prefix, rest): least significant digit first, sixteen bits
// at a time, passes that would change nothing skipped. Small runs go to a
// comparison sort.
void SortPieces(KeyPiece* pieces, std::size_t count, std::vector<KeyPiece>& scratch) {
    if (count < 2048) {
        std::sort(pieces, pieces + count, PieceLess);
        return;
    }
    scratch.resize(std::max(scratch.size(), count));
    KeyPiece* from = pieces;
    KeyPiece* to = scratch.data();
    std::vector<std::size_t> counts(65536);
    const auto pass = [&](auto digitOf, std::size_t buckets) {
        std::fill(counts.begin(), counts.begin() + std::ptrdiff_t(buckets), 0);
        for (std::size_t k = 0; k < count; ++k) ++counts[digitOf(from[k])];
        if (counts[digitOf(from[0])] == count) return;
        std::size_t sum = 0;
        for (std::size_t b = 0; b < buckets; ++b) sum += std::exchange(counts[b], sum);
        for (std::size_t k = 0; k < count; ++k) to[counts[digitOf(from[k])]++] = from[k];
        std::swap(from, to);
    };
    pass([](const KeyPiece& p) { return std::size_t(p.rest); }, 10);
    for (int shift = 0; shift < 64; shift += 16)
        pass([shift](const KeyPiece& p) { return std::size_t((p.prefix >> shift) & 0xFFFF); }, 65536);
    if (from != pieces) std::copy(from, from + count, pieces);
}

std::vector<std::uint32_t> RankKeys(const SortKeys& keys) {
    const std::size_t count = keys.start.size() - 1;
    std::vector<std::uint32_t> ranks(count);
    std::vector<KeyPiece> pieces(count), scratch;
    for (std::size_t row = 0; row < count; ++row) pieces[row] = PieceOf(keys, std::uint32_t(row), 0);
    SortPieces(pieces.data(), count, scratch);

    // Runs of equal pieces, in order: a run whose keys go on past its eight
    // bytes is sorted again by the next eight; any other run is one text.
    // Each pending part is sorted by the bytes from its depth on; what
    // follows a run sorted again waits below it.
    struct Part {
        std::size_t begin, count, depth;
        bool sorted;
    };
    std::vector<Part> pending{{0, count, 0, true}};
    std::uint32_t next = 0;
    while (!pending.empty()) {
        const Part part = pending.back();
        pending.pop_back();
        KeyPiece* const first = pieces.data() + part.begin;
        if (!part.sorted) {
            for (std::size_t k = 0; k < part.count; ++k) first[k] = PieceOf(keys, first[k].row, part.depth);
            SortPieces(first, part.count, scratch);
        }
        for (std::size_t k = 0; k < part.count;) {
            std::size_t end = k + 1;
            while (end < part.count && first[end].prefix == first[k].prefix && first[end].rest == first[k].rest) ++end;
            if (first[k].rest > 8 && end - k > 1) {
                if (end < part.count) pending.push_back({part.begin + end, part.count - end, part.depth, true});
                pending.push_back({part.begin + k, end - k, part.depth + 8, false});
                break;
            }
            for (std::size_t j = k; j < end; ++j) ranks[first[j].row] = next;
            ++next;
            k = end;
        }
    }
    return ranks;
}

}  // namespace

const std::vector<std::uint32_t>& SiteRows::KeyRanks(int column) const {
    std::vector<std::uint32_t>& ranks = keyRanks_[std::size_t(column)];
    if (ranks.size() != rows_.size()) ranks = RankKeys(BuildKeys(*this, store_, column));
    return ranks;
}

std::vector<int> SortedOrder(const SiteRows& rows, int column, const std::vector<int>& currentOrder) {
    if (column < 0 || column >= 6) return currentOrder;
    const std::vector<std::uint32_t>& ranks = rows.KeyRanks(column);
    // A counting sort by rank over the order before the click: rows with
    // equal texts keep that order, and the cost is the same from any order.
    std::vector<std::uint32_t> next(std::size_t(rows.Count()) + 1, 0);
    for (const int row : currentOrder) ++next[ranks[std::size_t(row)] + 1];
    for (std::size_t k = 1; k < next.size(); ++k) next[k] += next[k - 1];
    std::vector<int> order(currentOrder.size());
    for (const int row : currentOrder) order[next[ranks[std::size_t(row)]]++] = row;
    return order;
}

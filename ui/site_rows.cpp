#include "ui/site_rows.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "store/Coders.h"
#include "store/site_details.h"
#include "store/sitestore.h"
#include "store/store_errors.h"

std::shared_ptr<const SiteRows> SiteRows::AllSites(const SiteStore& store) {
    std::shared_ptr<SiteRows> rows(new SiteRows(store));
    const int count = int(store.SiteLines().size());
    rows->rows_.reserve(count);
    for (int line = 0; line < count; ++line) rows->Place(line);
    return rows;
}

std::shared_ptr<const SiteRows> SiteRows::SearchResults(const SiteStore& store) {
    std::shared_ptr<SiteRows> rows(new SiteRows(store));
    const auto& hits = store.SearchHits();
    const long long lineCount = static_cast<long long>(store.SiteLines().size());
    rows->rows_.reserve(hits.size());
    for (const std::string& hit : hits) {
        long long line = -1;
        const auto [end, failure] = std::from_chars(hit.data(), hit.data() + hit.size(), line);
        if (failure != std::errc() || end != hit.data() + hit.size() || line < 0 || line >= lineCount) continue;
        rows->Place(int(line));
    }
    return rows;
}

void SiteRows::Place(int line) {
    // The fill reads fields 0 to 5 only; the rest of the line is looked at
    // when a row is drawn or sorted.
    const RecordView record(store_.SiteLines()[line], kSubscribedField + 1);
    Row row;
    row.line = line;
    row.number = std::string(record.Field(kNumberField));
    // A damaged line still gets its row; the first damage is reported once,
    // in the order the fields are read: name, user, password, e-mail, subscribed.
    for (int field : {kSiteNameField, kUserNameField}) {
        if (!record.Has(field)) NoteError(ListIndexError(field));
    }
    if (std::size_t(line) >= store_.CodedPasswords().size()) NoteError(ListIndexError(line));
    if (!record.Has(kEmailField)) NoteError(ListIndexError(kEmailField));
    if (!record.Has(kSubscribedField)) {
        NoteError(ListIndexError(kSubscribedField));
    } else if (const auto subscribed = BoolTextValue(record.Field(kSubscribedField))) {
        row.subscribed = *subscribed ? 1 : 0;
    } else {
        NoteError(BooleanTextError(std::string(record.Field(kSubscribedField))));
    }
    rows_.push_back(row);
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
    // Every four coded characters stand for three bytes on their own.
    if (maxBytes / 3 < coded[line].size() / 4) return DecodePassword(coded[line].substr(0, (maxBytes / 3 + 1) * 4));
    return DecodePassword(coded[line]);
}

const char* SiteRows::SubscribedText(int row) const {
    const std::int8_t subscribed = rows_[row].subscribed;
    return ::SubscribedText(subscribed < 0 ? std::nullopt : std::optional<bool>(subscribed == 1));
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

char FoldCase(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// All rows' folded keys for one column, one after another in one buffer.
struct SortKeys {
    std::string bytes;
    std::vector<std::uint32_t> start;  // key r is bytes[start[r], start[r + 1])

    std::string_view Key(int row) const {
        return std::string_view(bytes).substr(start[row], start[row + 1] - start[row]);
    }
};

void AppendFolded(std::string& out, std::string_view text) {
    const std::size_t at = out.size();
    out.append(text);
    for (std::size_t i = at; i < out.size(); ++i) out[i] = FoldCase(out[i]);
}

SortKeys BuildKeys(const SiteRows& rows, int column) {
    SortKeys keys;
    const int count = rows.Count();
    keys.start.reserve(count + 1);
    keys.bytes.reserve(std::size_t(count) * 12);
    for (int row = 0; row < count; ++row) {
        keys.start.push_back(std::uint32_t(keys.bytes.size()));
        switch (column) {
            case 0: AppendFolded(keys.bytes, rows.Number(row)); break;
            case 1: AppendFolded(keys.bytes, rows.Field(row, kSiteNameField)); break;
            case 2: AppendFolded(keys.bytes, rows.Field(row, kUserNameField)); break;
            case 3: AppendFolded(keys.bytes, rows.Password(row)); break;
            case 4: AppendFolded(keys.bytes, rows.Field(row, kEmailField)); break;
            case 5: AppendFolded(keys.bytes, rows.SubscribedText(row)); break;
            default: break;
        }
    }
    keys.start.push_back(std::uint32_t(keys.bytes.size()));
    return keys;
}

// Byte order of unsigned bytes; a text that begins another comes first.
bool KeyLess(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    const int order = common ? std::memcmp(a.data(), b.data(), common) : 0;
    if (order != 0) return order < 0;
    return a.size() < b.size();
}

}  // namespace

std::vector<int> SortedOrder(const SiteRows& rows, int column, const std::vector<int>& currentOrder) {
    const SortKeys keys = BuildKeys(rows, column);
    std::vector<int> order = currentOrder;
    std::stable_sort(order.begin(), order.end(),
                     [&keys](int a, int b) { return KeyLess(keys.Key(a), keys.Key(b)); });
    return order;
}

// The record line: one site's eight fields in one line, separated by "|".
// Where its fields stand, the one view every reader reads them through, the
// one scanner behind it, its checks, and building a line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Record line fields, in line order.
enum SiteField : int {
    kNumberField = 0,
    kSiteNameField = 1,
    kSiteAddressField = 2,
    kUserNameField = 3,
    kEmailField = 4,
    kSubscribedField = 5,
    kDateAddedField = 6,
    kDateChangedField = 7,
    kRecordFieldCount = 8
};

// Finds separator in text from position `from` on and writes where it stands
// into positions, in order, at most `most` of them; returns how many. Every
// fill and search reads every line through this, so it looks at sixteen bytes
// at a time where the processor can.
std::size_t FindSeparators(std::string_view text, char separator, std::size_t from, std::size_t* positions,
                           std::size_t most);

// The fields of one record line, read in place: field k is field k of
// TTbfunc::Split. The view reads as far as the first wantedFields fields (1
// to 8), so a reader pays only for the fields it needs; a field the line
// lacks reads as empty. The line must outlive the view.
class RecordView {
public:
    explicit RecordView(std::string_view line, int wantedFields = kRecordFieldCount);

    int FieldCount() const { return fieldCount_; }
    bool Has(int field) const { return field >= 0 && field < fieldCount_; }
    std::string_view Field(int field) const;

private:
    std::string_view line_;
    // Where the bars after the fields stand, as far as they were looked for.
    std::array<std::size_t, kRecordFieldCount> bars_;
    int barCount_ = 0;
    int fieldCount_ = 0;
};

// What the windows need to know of a record line without reading it again,
// in one byte: how many fields it has (1 to 8; more count as 8) and what its
// Subscribed field reads as.
using RecordShape = std::uint8_t;
RecordShape ShapeOf(std::string_view line);
inline int ShapeFields(RecordShape shape) { return shape & 0x0F; }
// 1 for true, 0 for false, -1 when the line has no Subscribed field or it
// holds no boolean text.
inline int ShapeSubscribed(RecordShape shape) { return (shape >> 4) == 2 ? -1 : (shape >> 4); }

// Where needle first occurs in text, or npos; an empty needle occurs nowhere.
// Looks at sixteen places at a time where the processor can: every search
// reads every site.
std::size_t FindText(std::string_view text, std::string_view needle);

// The number field alone, for scans over every line that look for one
// number; the same text as RecordView(line, 1).Field(kNumberField).
inline std::string_view RecordNumberField(std::string_view line) { return line.substr(0, line.find('|')); }

// A boolean text as records and settings hold it: a decimal number (true
// unless zero) or "true"/"false" in any case; none for anything else.
std::optional<bool> BoolTextValue(std::string_view text);
// The same, throwing StoreError "'%s' is not a valid boolean value" for a text
// that is none.
bool ReadBoolText(const std::string& text);

// True when text can stand in a record line: it holds no "|", CR, LF or NUL,
// for none of which the line has an escape.
bool FitsInRecordLine(std::string_view text);

// The eight fields joined by "|"; Subscribed as "-1" or "0".
std::string BuildRecordLine(const std::string& number, const std::string& siteName, const std::string& siteAddress,
                            const std::string& userName, const std::string& email, bool subscribed,
                            const std::string& dateAdded, const std::string& dateChanged);

// A record number text in its shortest decimal form, as numbers are written;
// none for anything else.
std::optional<long long> RecordNumberValue(std::string_view text);

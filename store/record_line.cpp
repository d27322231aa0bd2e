/*
 * Splits record lines at their '|' bars, builds such lines, and reads the number and truth-value
 * texts found in them. FindSeparators does the searching, and ShapeOf and RecordView turn its
 * positions into fields. Fields are views into the caller's line, which must outlive them.
 * BuildRecordLine joins texts unchecked, so FitsInRecordLine is the test to make beforehand.
 */
#include "store/record_line.h"

#include <algorithm>
#include <cctype>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "store/store_errors.h"

// Writes offsets into text, in ascending order, to positions, which needs room for most of them. A
// result equal to most may mean that more follow.
std::size_t FindSeparators(std::string_view text, char separator, std::size_t from, std::size_t* positions,
                           std::size_t most) {
    std::size_t found = 0;
    const char* bytes = text.data();
    const std::size_t size = text.size();
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(separator);
    // Loads only whole blocks of 16 bytes inside the text; the plain loop below takes the rest.
    for (; found < most && at + 16 <= size; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        // Bit k of hits stands for byte at + k. With at 32 and bits 1 and 4 set, the loop stores
        // 33 and then 36, as hits & (hits - 1) clears the lowest bit each time.
        for (unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted))); hits != 0 && found < most;
             hits &= hits - 1) {
            positions[found++] = at + unsigned(__builtin_ctz(hits));
        }
    }
#endif
    for (; found < most && at < size; ++at) {
        if (bytes[at] == separator) positions[found++] = at;
    }
    return found;
}

std::size_t FindText(std::string_view text, std::string_view needle) {
    // An empty needle is not found, unlike with string_view::find, which would answer 0.
    if (needle.empty() || needle.size() > text.size()) return std::string_view::npos;
    if (needle.size() == 1) return text.find(needle.front());
    const std::size_t last = needle.size() - 1;
    std::size_t at = 0;
#if defined(__SSE2__)
    // Places where both the first and the last byte of needle stand, sixteen
    // at a time; only they are compared in full.
    const __m128i first = _mm_set1_epi8(needle.front()), lastByte = _mm_set1_epi8(needle.back());
    // The second load starts last bytes further on, so its end is what must stay inside the text.
    for (; at + last + 16 <= text.size(); at += 16) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + last));
        for (unsigned hits = unsigned(_mm_movemask_epi8(
                 _mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, lastByte))));
             hits != 0; hits &= hits - 1) {
            const std::size_t place = at + unsigned(__builtin_ctz(hits));
            // Both end bytes already match, so only the middle is compared; for a needle of two
            // bytes that is empty and matches.
            if (text.compare(place + 1, last - 1, needle.substr(1, last - 1)) == 0) return place;
        }
    }
#endif
    // Starts before at are ruled out already, so the plain search covers just the remainder.
    const std::size_t found = text.find(needle, at);
    return found;
}

// Packs two results into one value: the field count in the low four bits, and above them 0 for no,
// 1 for yes, 2 for a missing or unreadable subscription. Eight fields with "-1" give 8 + 16 = 24.
RecordShape ShapeOf(std::string_view line) {
    std::size_t bars[kRecordFieldCount - 1];
    const std::size_t found = FindSeparators(line, '|', 0, bars, kRecordFieldCount - 1);
    const int fields = int(found) + 1;
    int subscribed = 2;
    if (fields > kSubscribedField) {
        const std::size_t begin = bars[kSubscribedField - 1] + 1;
        const std::size_t end = fields > kSubscribedField + 1 ? bars[kSubscribedField] : line.size();
        const std::string_view text = line.substr(begin, end - begin);
        // The writer's two forms first; anything else by the full rules.
        if (text == "0") subscribed = 0;
        else if (text == "-1") subscribed = 1;
        else if (const auto value = BoolTextValue(text)) subscribed = *value ? 1 : 0;
    }
    return RecordShape(fields | (subscribed << 4));
}

RecordView::RecordView(std::string_view line, int wantedFields) : line_(line) {
    const int wanted = std::clamp(wantedFields, 1, int(kRecordFieldCount));
    // The last wanted field ends at the next bar, or else at the end of the line.
    barCount_ = int(FindSeparators(line, '|', 0, bars_.data(), std::size_t(wanted)));
    // With two fields wanted, "a|b|c" has bars at 1 and 3 and "a|b" only at 1, yet both give two
    // fields. In the second, Field(1) runs to the end of the line.
    fieldCount_ = std::min(barCount_ + 1, wanted);
}

std::string_view RecordView::Field(int field) const {
    // A missing field and an empty one both come back as an empty view.
    if (!Has(field)) return {};
    const std::size_t begin = field == 0 ? 0 : bars_[std::size_t(field - 1)] + 1;
    const std::size_t end = field < barCount_ ? bars_[std::size_t(field)] : line_.size();
    return line_.substr(begin, end - begin);
}

bool FitsInRecordLine(std::string_view text) {
    // A bar inside a text would shift the fields after it, and a line break would split the
    // record.
    for (const char c : {'|', '\r', '\n', '\0'})
        if (text.find(c) != std::string_view::npos) return false;
    return true;
}

std::string BuildRecordLine(const std::string& number, const std::string& siteName, const std::string& siteAddress,
                            const std::string& userName, const std::string& email, bool subscribed,
                            const std::string& dateAdded, const std::string& dateChanged) {
    std::string line;
    // Besides the fields there are at most nine characters: five bars, "-1|" and one more bar.
    line.reserve(number.size() + siteName.size() + siteAddress.size() + userName.size() + email.size() +
                 dateAdded.size() + dateChanged.size() + 10);
    for (const std::string* field : {&number, &siteName, &siteAddress, &userName, &email}) {
        line += *field;
        line += '|';
    }
    line += subscribed ? "-1|" : "0|";
    line += dateAdded;
    line += '|';
    line += dateChanged;
    return line;
}

std::optional<long long> RecordNumberValue(std::string_view text) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // Accepts only the plain form: "007" and "+7" are refused. Ten digits can exceed 32 bits,
    // hence long long.
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number text: optional blanks, sign, digits with an optional
// decimal point, optional exponent, optional blanks. Says whether it is zero.
std::optional<bool> DecimalIsNonZero(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    // Only the digits before the exponent decide, and nothing is converted: "0e5" is zero, and
    // "1e-400" is nonzero where a double would round it to 0.
    bool anyDigit = false, nonZero = false;
    while (at < text.size() && IsDigit(text[at])) {
        anyDigit = true;
        nonZero = nonZero || text[at] != '0';
        ++at;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && IsDigit(text[at])) {
            anyDigit = true;
            nonZero = nonZero || text[at] != '0';
            ++at;
        }
    }
    // ".5" and "5." pass, but a lone sign or point is no number.
    if (!anyDigit) return std::nullopt;
    if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (at >= text.size() || !IsDigit(text[at])) return std::nullopt;
        while (at < text.size() && IsDigit(text[at])) ++at;
    }
    while (at < text.size() && text[at] == ' ') ++at;
    if (at != text.size()) return std::nullopt;
    return nonZero;
}

// word must be given in lower case, as only text is lowered. The cast is needed because tolower is
// undefined for negative char values.
bool EqualsIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t k = 0; k < text.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(text[k])) != word[k]) return false;
    return true;
}

}  // namespace

// Blanks are allowed around numbers only: " 1 " is true, " true" is neither.
std::optional<bool> BoolTextValue(std::string_view text) {
    if (const auto nonZero = DecimalIsNonZero(text)) return *nonZero;
    if (EqualsIgnoringCase(text, "true")) return true;
    if (EqualsIgnoringCase(text, "false")) return false;
    return std::nullopt;
}

bool ReadBoolText(const std::string& text) {
    if (const auto value = BoolTextValue(text)) return *value;
    throw BooleanTextError(text);
}

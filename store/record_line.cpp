#include "store/record_line.h"

#include <cctype>
#include <cstring>

#include "store/sitestore.h"
#include "store/store_errors.h"

std::optional<std::string_view> RecordField(std::string_view line, int index) {
    if (index < 0) return std::nullopt;
    std::size_t start = 0;
    for (int k = 0; k < index; ++k) {
        const auto bar = line.find('|', start);
        if (bar == std::string_view::npos) return std::nullopt;
        start = bar + 1;
    }
    const auto end = line.find('|', start);
    return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::string BuildRecordLine(const std::string& number, const std::string& siteName, const std::string& siteAddress,
                            const std::string& userName, const std::string& email, bool subscribed,
                            const std::string& dateAdded, const std::string& dateChanged) {
    std::string line;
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

bool EqualsIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t k = 0; k < text.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(text[k])) != word[k]) return false;
    return true;
}

}  // namespace

bool ReadBoolText(const std::string& text) {
    if (const auto nonZero = DecimalIsNonZero(text)) return *nonZero;
    if (EqualsIgnoringCase(text, "true")) return true;
    if (EqualsIgnoringCase(text, "false")) return false;
    throw BooleanTextError(text);
}

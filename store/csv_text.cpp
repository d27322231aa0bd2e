/*
 * Splits CSV text into rows of fields and writes a single row back out. CsvReader goes through the
 * text once; its methods share the position at_ and the line count line_. A field method stops on
 * the comma, line break or end that closes the field, and Rows steps over that. Spaces are kept as
 * they are, and rows may differ in their number of fields, which is left to the caller to judge.
 */
#include "store/csv_text.h"

#include "store/store_errors.h"

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

StoreError NotCsv(const std::string& reason) { return StoreError("This is not a CSV file: " + reason + "."); }

// Reads one text from its first byte on, keeping count of the lines passed.
class CsvReader {
public:
    explicit CsvReader(std::string_view text) : text_(text) {}

    std::vector<CsvRow> Rows() {
        std::vector<CsvRow> rows;
        while (!AtEnd()) {
            // Blank lines give no row but still count, so row.line matches the file.
            if (AtLineBreak()) {
                StepOverLineBreak();
                continue;
            }
            CsvRow row;
            // Taken before the fields are read, since a quoted field may run over several lines.
            row.line = line_;
            for (;;) {
                // After a comma a field is read even at the end of the text, so "a," gives two
                // fields, the second empty.
                row.fields.push_back(AtQuote() ? QuotedField() : PlainField());
                if (AtEnd() || AtLineBreak()) break;
                ++at_;  // the comma
            }
            if (!AtEnd()) StepOverLineBreak();
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    bool AtEnd() const { return at_ >= text_.size(); }
    bool AtLineBreak() const { return !AtEnd() && (text_[at_] == '\r' || text_[at_] == '\n'); }
    bool AtQuote() const { return !AtEnd() && text_[at_] == '"'; }

    // Steps over CR LF, a lone CR or a lone LF, and returns what it stepped over.
    std::string_view StepOverLineBreak() {
        const std::size_t start = at_;
        // compare stops at the end of the text, so a CR as the last byte counts as a lone one.
        at_ += text_.compare(at_, 2, "\r\n") == 0 ? 2 : 1;
        ++line_;
        return text_.substr(start, at_ - start);
    }

    std::string PlainField() {
        // A quote inside an unquoted field is not looked for and stays as an ordinary character.
        std::size_t end = text_.find_first_of(",\r\n", at_);
        if (end == std::string_view::npos) end = text_.size();
        std::string field(text_.substr(at_, end - at_));
        at_ = end;
        return field;
    }

    std::string QuotedField() {
        const int startLine = line_;
        std::string field;
        ++at_;
        for (;;) {
            if (AtEnd())
                throw NotCsv("the quoted field that starts on line " + std::to_string(startLine) +
                             " is never closed");
            // Breaks inside quotes are kept as written, but go through StepOverLineBreak so that
            // later line numbers stay right.
            if (AtLineBreak()) {
                field += StepOverLineBreak();
                continue;
            }
            // at_ is now past c, so AtQuote below looks at the character after a quote: a second
            // quote means one literal quote, anything else ends the field. "a""b" reads as a"b.
            const char c = text_[at_++];
            if (c != '"') {
                field += c;
            } else if (AtQuote()) {
                field += '"';
                ++at_;
            } else {
                break;
            }
        }
        // Without this test Rows would step over the stray character as if it were the comma.
        if (!AtEnd() && !AtLineBreak() && text_[at_] != ',')
            throw NotCsv("line " + std::to_string(line_) + " has text after the closing quote of a field");
        return field;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    int line_ = 1;
};

}  // namespace

std::vector<CsvRow> ReadCsvRows(std::string_view text) {
    // Also turns away UTF-16 text, where ASCII characters carry a zero byte.
    if (text.find('\0') != std::string_view::npos) throw NotCsv("it holds binary data");
    if (text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) text.remove_prefix(kUtf8ByteOrderMark.size());
    return CsvReader(text).Rows();
}

// Quotes every field, so commas and line breaks need no care; only quotes are doubled, and
// QuotedField undoes that.
std::string CsvRowText(const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k > 0) row += ',';
        row += '"';
        for (const char c : fields[k]) {
            if (c == '"') row += '"';
            row += c;
        }
        row += '"';
    }
    row += "\r\n";
    return row;
}

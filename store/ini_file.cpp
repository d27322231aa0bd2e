/*
 * Cuts INI text into lines that are views into the bytes, finds values by walking those lines, and
 * makes changes by building a whole new text from them. The free functions work on bytes passed
 * in, while IniFile keeps the bytes and their lines between calls. Its setters change the text in
 * memory and parse it again at once; Save hands the result to WriteFileSafely. A read failure
 * noted by the constructor makes Save throw.
 */
#include "store/ini_file.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "store/line_file.h"
#include "store/safe_write.h"
#include "store/store_errors.h"
#include "store/text_bytes.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (AsciiLower(a[k]) != AsciiLower(b[k])) return false;
    return true;
}

using RawLine = IniFile::Line;

// Joining each line's text and break gives the input back byte for byte, which the rewriting below
// builds on. The bytes a, CR, LF, b give "a" with CR LF and "b" with an empty break. The views
// hold only while the bytes stay in place.
std::vector<RawLine> RawLines(std::string_view bytes) {
    std::vector<RawLine> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const auto lf = bytes.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back({bytes.substr(start), {}});
            break;
        }
        std::size_t textEnd = lf;
        // The first test keeps an empty first line from reading before the text. A CR without an
        // LF stays in the line's text.
        if (textEnd > start && bytes[textEnd - 1] == '\r') --textEnd;
        lines.push_back({bytes.substr(start, textEnd - start), bytes.substr(textEnd, lf + 1 - textEnd)});
        start = lf + 1;
    }
    return lines;
}

// The section name of a "[name]" line.
std::optional<std::string_view> SectionName(std::string_view text) {
    text = Trimmed(text);
    if (text.empty() || text.front() != '[') return std::nullopt;
    text.remove_prefix(1);
    const auto close = text.find(']');
    // Text after the bracket is ignored, and a line that lacks the bracket still counts as a
    // header: "[ Main" names Main.
    if (close != std::string_view::npos) text = text.substr(0, close);
    return Trimmed(text);
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// Splits at the first equals sign, so a=b=c gives key a and value b=c. A line whose key is empty
// or starts with a semicolon is no key line.
std::optional<KeyLine> ParseKeyLine(std::string_view text) {
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = Trimmed(text.substr(0, equals));
    if (key.empty() || key.front() == ';') return std::nullopt;
    // Blanks go before the quotes do, so blanks inside the quotes survive.
    std::string_view value = Trimmed(text.substr(equals + 1));
    // A value in matching quotes is read without them, as the Windows functions do.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return KeyLine{key, value};
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits in the given base, all of the text, at least one; the magnitude
// stops growing once it can no longer fit 32 bits.
std::optional<std::int64_t> Magnitude(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0 || digit >= base) return std::nullopt;
        value = value * base + digit;
        // The limit lets 2147483648 through because its negative fits; Signed then turns down the
        // positive one. Stopping here also keeps the next multiplication well inside 64 bits,
        // however many digits follow.
        if (value > (std::int64_t{1} << 31)) return std::nullopt;
    }
    return value;
}

std::optional<int> Signed(std::int64_t magnitude, bool negative) {
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

// The prefix picks the base and Magnitude must then accept all that is left. "-$1F" gives -31;
// "12a" gives the default, since a is no decimal digit.
int ParseProfileInt(std::string_view text, int defaultValue) {
    // A bare "0x" is too short for this branch; it reaches the prefix test below, leaves no digits
    // for Magnitude and ends as the default.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const auto magnitude = Magnitude(text.substr(2), 16);
        if (!magnitude) return defaultValue;
        return Signed(*magnitude, false).value_or(defaultValue);
    }
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    const auto magnitude = Magnitude(text, base);
    if (!magnitude) return defaultValue;
    return Signed(*magnitude, negative).value_or(defaultValue);
}

namespace {

// The first matching key line wins. When nothing is found, value is left untouched.
bool FindValue(const std::vector<RawLine>& lines, std::string_view section, std::string_view key, std::string& value) {
    bool inSection = false;
    bool sectionSeen = false;
    for (const RawLine& line : lines) {
        if (const auto name = SectionName(line.text)) {
            // The first section of that name is the one that counts.
            if (inSection) return false;
            inSection = !sectionSeen && SameName(*name, section);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection) continue;
        if (const auto keyLine = ParseKeyLine(line.text); keyLine && SameName(keyLine->key, key)) {
            // Only the copy handed out is cut to the limit; the stored line keeps its full length.
            value.assign(FirstCharacters(keyLine->value, IniFile::kMaxValueLength));
            return true;
        }
    }
    return false;
}

// Builds the new text in one of three ways: the key's line is replaced, a key line is added to the
// section found, or section and key go at the end. The lines must be those of bytes, and the
// result is a separate string, so the caller may assign it over bytes.
std::string WithValue(std::string_view bytes, const std::vector<RawLine>& lines, std::string_view section,
                      std::string_view key, std::string_view value) {
    // Added lines use the first break found in the text, so a file with LF alone keeps that style;
    // CR LF serves when there is none.
    std::string_view newline = "\r\n";
    for (const RawLine& line : lines)
        if (!line.lineBreak.empty()) {
            newline = line.lineBreak;
            break;
        }

    std::string keyText = std::string(key) + "=" + std::string(value);

    // Where the section starts and ends, and where its key stands.
    std::optional<std::size_t> sectionLine, keyLineIndex;
    // The last line of the section that is not blank; a new key goes right after it. With x=1, a
    // blank line and then [B], the key lands below x=1 and the blank line still stands before [B].
    // It starts at the header, so an empty section works too.
    std::size_t lastFilledLine = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (const auto name = SectionName(lines[k].text)) {
            // The next header of whatever name ends the search, so a later section with the same
            // name is not looked at.
            if (sectionLine) break;
            if (SameName(*name, section)) {
                sectionLine = k;
                lastFilledLine = k;
            }
            continue;
        }
        if (!sectionLine) continue;
        if (!Trimmed(lines[k].text).empty()) lastFilledLine = k;
        if (const auto keyLine = ParseKeyLine(lines[k].text); keyLine && SameName(keyLine->key, key)) {
            keyLineIndex = k;
            break;
        }
    }

    std::string result;
    // The 8 covers the largest addition: a break for an unfinished last line, two brackets and two
    // more breaks, each break at most two bytes.
    result.reserve(bytes.size() + keyText.size() + section.size() + 8);
    auto appendLine = [&](const RawLine& line) {
        result += line.text;
        result += line.lineBreak;
    };
    auto appendWithBreak = [&](const RawLine& line) {
        result += line.text;
        result += line.lineBreak.empty() ? newline : line.lineBreak;
    };

    if (keyLineIndex) {
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (k == *keyLineIndex) {
                result += keyText;
                // A last line without a break stays without one.
                result += lines[k].lineBreak;
            } else {
                appendLine(lines[k]);
            }
        }
    } else if (sectionLine) {
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (k == lastFilledLine) {
                // This line may be the file's last and lack a break; without one the new key would
                // run on into its text.
                appendWithBreak(lines[k]);
                result += keyText;
                result += newline;
            } else {
                appendLine(lines[k]);
            }
        }
    } else {
        for (const RawLine& line : lines) appendWithBreak(line);
        result += "[";
        result += section;
        result += "]";
        result += newline;
        result += keyText;
        result += newline;
    }
    return result;
}

}  // namespace

bool FindProfileValue(std::string_view bytes, std::string_view section, std::string_view key, std::string& value) {
    return FindValue(RawLines(bytes), section, key, value);
}

std::string WithProfileValue(std::string_view bytes, std::string_view section, std::string_view key,
                             std::string_view value) {
    return WithValue(bytes, RawLines(bytes), section, key, value);
}

// A missing file returns early with no failure noted, so Save may create it. A failed read leaves
// the bytes empty but notes the failure.
IniFile::IniFile(std::string path, FileStamp* stamp) : path_(std::move(path)) {
    if (!PathExists(path_)) return;
    try {
        bytes_ = ReadWholeFile(path_, stamp);
    } catch (const StoreError& error) {
        readFailure_ = error;
    }
    lines_ = RawLines(bytes_);
}

std::string IniFile::ReadText(std::string_view section, std::string_view key, const std::string& defaultValue) const {
    std::string value;
    return FindValue(lines_, section, key, value) ? value : defaultValue;
}

// The default also stands in for a value that is there but is no valid number.
int IniFile::ReadInt(std::string_view section, std::string_view key, int defaultValue) const {
    std::string value;
    return FindValue(lines_, section, key, value) ? ParseProfileInt(value, defaultValue) : defaultValue;
}

// A key with an empty value counts as present.
bool IniFile::HasKey(std::string_view section, std::string_view key) const {
    std::string value;
    return FindValue(lines_, section, key, value);
}

// Uses the same first-section rule as FindValue, but keeps repeated keys and does not cut long
// values.
std::vector<std::pair<std::string, std::string>> IniFile::SectionKeys(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> keys;
    bool inSection = false, sectionSeen = false;
    for (const RawLine& line : lines_) {
        if (const auto name = SectionName(line.text)) {
            if (inSection) break;
            inSection = !sectionSeen && SameName(*name, section);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection) continue;
        if (const auto keyLine = ParseKeyLine(line.text))
            keys.emplace_back(std::string(keyLine->key), std::string(keyLine->value));
    }
    return keys;
}

// Keeps the header line as it stands, puts the new key lines directly below it and drops the old
// ones up to the next header.
void IniFile::SetSection(std::string_view section,
                         const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string_view newline = "\r\n";
    for (const RawLine& line : lines_)
        if (!line.lineBreak.empty()) {
            newline = line.lineBreak;
            break;
        }
    std::string body;
    for (const auto& [key, value] : keys) body += key + "=" + value + std::string(newline);

    std::string result;
    bool inSection = false, done = false;
    for (const RawLine& line : lines_) {
        if (const auto name = SectionName(line.text)) {
            // Decided anew at each header, which ends the replaced section; done makes later
            // sections of the same name pass through unchanged.
            inSection = !done && SameName(*name, section);
            if (inSection) {
                result += line.text;
                result += line.lineBreak.empty() ? newline : line.lineBreak;
                result += body;
                done = true;
                continue;
            }
        }
        // The section's own lines give way to the new ones; blank lines and
        // comments in it go with them.
        if (inSection) continue;
        result += line.text;
        result += line.lineBreak;
    }
    if (!done) {
        // Only a last line can lack its break, and the new header must start on a line of its own.
        if (!result.empty() && result.back() != '\n') result += newline;
        result += '[';
        result += section;
        result += ']';
        result += newline;
        result += body;
    }
    // The old lines and newline may point into bytes_, so the result must be complete before this
    // move, and the lines must be cut again right after it.
    bytes_ = std::move(result);
    lines_ = RawLines(bytes_);
}

// Every number but 0 is true; a text such as "yes" is no number and gives the default.
bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return ReadInt(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::SetText(std::string_view section, std::string_view key, std::string_view value) {
    // WithValue reads the old bytes through lines_ and finishes its own string before the
    // assignment; from then until the next statement the views are stale.
    bytes_ = WithValue(bytes_, lines_, section, key, value);
    lines_ = RawLines(bytes_);
}

void IniFile::SetInt(std::string_view section, std::string_view key, int value) {
    SetText(section, key, std::to_string(value));
}

void IniFile::SetBool(std::string_view section, std::string_view key, bool value) {
    SetText(section, key, value ? "1" : "0");
}

void IniFile::Save() {
    // A file that could not be read is not written over with what little was set.
    if (readFailure_) throw UnableToWriteError(path_);
    try {
        WriteFileSafely(path_, bytes_);
    } catch (const StoreError&) {
        // Callers see one kind of error that names the path; the reason from the safe write is not
        // passed on.
        throw UnableToWriteError(path_);
    }
}

void IniFile::WriteText(std::string_view section, std::string_view key, std::string_view value) {
    SetText(section, key, value);
    Save();
}

void IniFile::WriteInt(std::string_view section, std::string_view key, int value) {
    SetInt(section, key, value);
    Save();
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    SetBool(section, key, value);
    Save();
}

// New keys of an existing section end up in the given order, as each goes below the one set
// before. If Save throws, the values stay set in memory.
void IniFile::WriteInts(std::string_view section, std::initializer_list<std::pair<std::string_view, int>> values) {
    for (const auto& [key, value] : values) SetInt(section, key, value);
    Save();
}

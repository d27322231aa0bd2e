/*
 * Tells UTF-8 from Windows-1252 text and converts between the two. IsUtf8Text walks a text
 * sequence by sequence with SequenceLength, and the other public functions ask it first: what
 * passes is taken as UTF-8, what fails is handled byte by byte or refused. kHighCodes serves both
 * directions, indexed by byte when reading and searched by code when writing.
 */
#include "store/text_bytes.h"

#include <algorithm>
#include <array>

namespace {

// The length of the well-formed UTF-8 sequence at the start of bytes, or 0.
std::size_t SequenceLength(std::string_view bytes) {
    // char may be signed, so bytes are compared as unsigned; otherwise 0xC3 would be negative and
    // pass as ASCII.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // Only the second byte's range depends on the lead; later bytes take the full 0x80 to 0xBF.
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // The size is tested first, so a cut sequence never reads past the end. E0 80 80 fails here,
    // as 0x80 is below 0xA0.
    if (bytes.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

// Windows-1252 for 0x80..0x9F; the five undefined codes stand for the C1
// controls of the same value, as on Windows.
constexpr std::array<char32_t, 32> kHighCodes = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Three bytes are the most the callers need: the largest code in kHighCodes is 0x2122. 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& text, char32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The code of the character at the start of a valid UTF-8 text, and how
// many bytes it takes.
std::pair<char32_t, std::size_t> FirstCharacter(std::string_view text) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const std::size_t length = byte(0) < 0x80 ? 1 : byte(0) < 0xE0 ? 2 : byte(0) < 0xF0 ? 3 : 4;
    // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t code = length == 1 ? byte(0) : byte(0) & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (byte(k) & 0x3F);
    return {code, length};
}

}  // namespace

bool IsUtf8Text(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = SequenceLength(bytes);
        if (length == 0) return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::string_view FirstCharacters(std::string_view text, std::size_t count) {
    // A text has no more characters than bytes, so this one needs no check.
    if (text.size() <= count) return text;
    if (!IsUtf8Text(text)) return text.substr(0, count);
    std::size_t end = 0;
    for (std::size_t characters = 0; characters < count && end < text.size(); ++characters)
        end += SequenceLength(text.substr(end));
    return text.substr(0, end);
}

std::string StoredTextAsUtf8(std::string_view bytes) {
    if (IsUtf8Text(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // From 0xA0 up, byte and Unicode code are the same number.
        AppendUtf8(text, byte >= 0x80 && byte < 0xA0 ? kHighCodes[byte - 0x80] : byte);
    }
    return text;
}

std::string Utf8AsWindowsText(std::string_view text) {
    if (!IsUtf8Text(text)) return {};
    std::string bytes;
    bool onlyAscii = true;
    while (!text.empty()) {
        const auto [code, length] = FirstCharacter(text);
        text.remove_prefix(length);
        if (code >= 0x80) onlyAscii = false;
        // Codes 0x80 to 0x9F go on to the table: 0x81 is found there, 0x80 is not and makes the
        // result empty.
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            bytes += static_cast<char>(code);
            continue;
        }
        const auto high = std::find(kHighCodes.begin(), kHighCodes.end(), code);
        if (high == kHighCodes.end()) return {};
        // The position gives the byte: 0x20AC at 0 is 0x80, 0x0178 at 31 is 0x9F.
        bytes += static_cast<char>(0x80 + (high - kHighCodes.begin()));
    }
    return onlyAscii ? std::string() : bytes;
}

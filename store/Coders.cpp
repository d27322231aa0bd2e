#include "store/Coders.h"

#include <algorithm>

#include "store/secret_memory.h"

namespace {

// The bytes of one decoded group of `count` six-bit values (up to four) onto
// plain: a group of two gives one byte, three give two, four give three; a
// zero byte ends the group's bytes.
void AppendGroupBytes(const std::uint32_t (&values)[4], int count, std::string& plain) {
    std::uint32_t word = (values[0] << 18) | (values[1] << 12);
    if (count >= 3) word |= values[2] << 6;
    if (count == 4) word |= values[3];
    const int byteCount = count == 2 ? 1 : count == 3 ? 2 : 3;
    const char bytes[3] = {static_cast<char>((word >> 16) & 0xFF), static_cast<char>((word >> 8) & 0xFF),
                           static_cast<char>(word & 0xFF)};
    for (int k = 0; k < byteCount && bytes[k] != '\0'; ++k) plain += bytes[k];
}

}  // namespace

TDefaultCoder::TDefaultCoder() {
    for (int code = 0; code < 256; ++code) ReverseTable[code] = static_cast<std::uint8_t>(code);
}

TDefaultCoder::~TDefaultCoder() {
    WipeText(Plain);
    WipeText(Coded);
}

void TDefaultCoder::SetAlphabet(const std::string& alphabet) {
    ReverseTable.fill(255);
    Alphabet = alphabet;
    for (std::size_t position = 0; position < Alphabet.size(); ++position)
        ReverseTable[static_cast<std::uint8_t>(Alphabet[position])] = static_cast<std::uint8_t>(position);
}

char TDefaultCoder::EncodeChar(std::uint8_t value) {
    // Value 0 has no alphabet position (positions count from 1); it maps to itself.
    if (value >= 1 && value <= Alphabet.size()) return Alphabet[value - 1];
    return static_cast<char>(value);
}

std::uint8_t TDefaultCoder::DecodeChar(char c) { return ReverseTable[static_cast<std::uint8_t>(c)]; }

std::string TDefaultCoder::EncodeText(const std::string& plain) {
    std::string coded;
    coded.reserve(plain.size());
    for (char c : plain) coded += EncodeChar(static_cast<std::uint8_t>(c));
    return coded;
}

std::string TDefaultCoder::DecodeText(const std::string& coded) {
    std::string plain;
    plain.reserve(coded.size());
    for (char c : coded) plain += static_cast<char>(DecodeChar(c));
    return plain;
}

void TDefaultCoder::Encode(const std::string& plain) {
    Plain = plain;
    Coded = EncodeText(plain);
}

void TDefaultCoder::Decode(const std::string& coded) {
    Coded = coded;
    Plain = DecodeText(coded);
}

TBase64Coder::TBase64Coder() {
    SetAlphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    PadChar = '=';
}

std::string TBase64Coder::EncodeText(const std::string& plain) {
    std::string coded;
    coded.reserve((plain.size() + 2) / 3 * 4);
    for (std::size_t start = 0; start < plain.size(); start += 3) {
        const std::size_t groupSize = std::min<std::size_t>(3, plain.size() - start);
        auto byteAt = [&](std::size_t k) -> unsigned {
            return k < groupSize ? static_cast<std::uint8_t>(plain[start + k]) : 0u;
        };
        const unsigned b0 = byteAt(0), b1 = byteAt(1), b2 = byteAt(2);
        const unsigned values[4] = {b0 >> 2, ((b0 & 0x03u) << 4) | (b1 >> 4), ((b1 & 0x0Fu) << 2) | (b2 >> 6),
                                    b2 & 0x3Fu};
        char group[4];
        for (int k = 0; k < 4; ++k) group[k] = EncodeChar(static_cast<std::uint8_t>(values[k] + 1));
        if (groupSize == 1) group[2] = group[3] = PadChar;
        if (groupSize == 2) group[3] = PadChar;
        coded.append(group, 4);
    }
    return coded;
}

std::string TBase64Coder::DecodeText(const std::string& coded) {
    // Room for the padding at once: a growing text would leave a copy behind.
    std::string text;
    text.reserve(coded.size() + 3);
    text = coded;
    while (text.size() % 4 != 0) text += PadChar;

    std::string plain;
    plain.reserve(text.size() / 4 * 3);
    for (std::size_t start = 0; start < text.size(); start += 4) {
        std::uint32_t values[4] = {0, 0, 0, 0};
        int count = 0;
        while (count < 4 && text[start + count] != PadChar) {
            values[count] = DecodeChar(text[start + count]);
            ++count;
        }
        // An out-of-alphabet value (255) spills over its six bits; that is kept as it is.
        AppendGroupBytes(values, count, plain);
    }
    WipeText(text);
    return plain;
}

TUUeCoder::TUUeCoder() {
    std::string alphabet = "`";
    for (int code = 33; code <= 95; ++code) alphabet += static_cast<char>(code);
    SetAlphabet(alphabet);
    PadChar = '~';
}

namespace {

struct UUeTables {
    std::array<std::uint8_t, 256> reverse{};
    char pad = '~';
};

const UUeTables& Tables() {
    static const UUeTables tables = [] {
        const TUUeCoder coder;
        return UUeTables{coder.ReverseTable, coder.PadChar};
    }();
    return tables;
}

}  // namespace

// The same steps as TBase64Coder::DecodeText, over a view: the text counts as
// padded to whole groups of four, a group ends at its first pad character,
// values beyond the alphabet spill over as they do there, and a zero byte
// ends its group's bytes.
TPasswordReader::~TPasswordReader() { WipeText(plain_); }

std::string_view TPasswordReader::Plain(std::string_view coded) {
    const UUeTables& tables = Tables();
    // Room for the whole text at once: a growing text would leave copies of its start.
    if (plain_.capacity() < coded.size()) {
        WipeText(plain_);
        plain_.reserve(coded.size());
    }
    plain_.clear();
    for (std::size_t start = 0; start < coded.size(); start += 4) {
        std::uint32_t values[4] = {0, 0, 0, 0};
        int count = 0;
        while (count < 4) {
            const std::size_t at = start + std::size_t(count);
            const char c = at < coded.size() ? coded[at] : tables.pad;
            if (c == tables.pad) break;
            values[count++] = tables.reverse[static_cast<std::uint8_t>(c)];
        }
        AppendGroupBytes(values, count, plain_);
    }
    return plain_;
}

std::string DecodePassword(std::string_view coded) { return std::string(TPasswordReader().Plain(coded)); }

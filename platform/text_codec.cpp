#include "platform/text_codec.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>

namespace {

// Windows-1252 for 0x80..0x9F; the five undefined codes map to the C1 controls
// of the same value, as Windows does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsAscii(const std::string& bytes) {
    for (unsigned char c : bytes)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

QString StoreText(const std::string& bytes) {
    if (IsAscii(bytes)) return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!utf8.hasError()) return text;
    text.clear();
    text.reserve(qsizetype(bytes.size()));
    for (unsigned char c : bytes)
        text.append(c >= 0x80 && c < 0xA0 ? QChar(kCp1252High[c - 0x80]) : QChar(c));
    return text;
}

std::string ToStoreText(const QString& text) {
    return text.toStdString();
}

std::string ToWindowsText(const QString& text) {
    std::string bytes;
    bytes.reserve(std::size_t(text.size()));
    bool onlyAscii = true;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x80) {
            bytes += char(code);
            continue;
        }
        onlyAscii = false;
        if (code >= 0xA0 && code <= 0xFF) {
            bytes += char(code);
            continue;
        }
        const auto high = std::find(kCp1252High.begin(), kCp1252High.end(), code);
        if (high == kCp1252High.end()) return {};
        bytes += char(0x80 + (high - kCp1252High.begin()));
    }
    return onlyAscii ? std::string() : bytes;
}

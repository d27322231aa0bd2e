/*
 * Cuts long texts to the part a window can show and puts line breaks on one line.
 */
#include "ui/shown_text.h"

#include <string>

#include "platform/text_codec.h"

QString Shown(const QString& text) {
    if (text.size() <= kShownCharacters) return text;
    qsizetype end = kShownCharacters;
    // If the 1000th unit is the first half of a surrogate pair, 999 units are kept.
    if (text.at(end - 1).isHighSurrogate()) --end;
    return text.left(end);
}

QString ShownStoreText(std::string_view bytes) {
    if (bytes.size() > kShownBytes) {
        std::size_t end = kShownBytes;
        // Back to the first byte of a UTF-8 character (at most three steps).
        for (int step = 0; step < 3 && end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80; ++step)
            --end;
        bytes = bytes.substr(0, end);
    }
    return Shown(StoreText(std::string(bytes)));
}

QString OneLine(const QString& text) {
    static const QString kLineBreakSign(QChar(0x21B5));
    QString line = text;
    // The pair goes first; otherwise CR LF would turn into two signs.
    line.replace(QStringLiteral("\r\n"), kLineBreakSign);
    line.replace(QChar(u'\n'), kLineBreakSign);
    line.replace(QChar(u'\r'), kLineBreakSign);
    return line;
}

// Texts as the windows show them. A field may be megabytes long, but no
// label, list cell or list entry is wide enough to show more than its start,
// and laying out or eliding the whole text on every paint would make the
// windows crawl. So only the start is shown; copies take the whole text.
#pragma once

#include <QString>
#include <string_view>

// More characters than any of the program's windows is wide.
inline constexpr qsizetype kShownCharacters = 1000;
// Enough bytes of the store for that many characters in any encoding.
inline constexpr std::size_t kShownBytes = 4 * kShownCharacters;

// The start of text that is shown, never ending inside a character.
QString Shown(const QString& text);
// The store's bytes as shown; only the bytes shown are converted.
QString ShownStoreText(std::string_view bytes);

// The text on one line: each line break (CR LF, LF or CR, which an imported
// field may hold) shown as the sign "\u21B5".
QString OneLine(const QString& text);

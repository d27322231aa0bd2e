// What the stored bytes of a text mean: a text that is valid UTF-8 is UTF-8;
// any other text was written on Windows, one byte per character
// (Windows-1252).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// True when bytes are well-formed UTF-8: no stray continuation bytes, no cut
// sequences, no overlong forms, no surrogates and nothing above U+10FFFF.
bool IsUtf8Text(std::string_view bytes);

// The first count characters of text: UTF-8 characters when the whole text
// is valid UTF-8, otherwise single bytes. A UTF-8 character is never split.
std::string_view FirstCharacters(std::string_view text, std::size_t count);

// Stored bytes as UTF-8: valid UTF-8 comes back as it is; any other bytes are
// read as Windows-1252, one character a byte.
std::string StoredTextAsUtf8(std::string_view bytes);

// A UTF-8 text as Windows-1252 bytes, the form a field written on Windows
// has; empty when the text is plain ASCII (the same bytes either way), is not
// UTF-8, or holds a character Windows-1252 cannot write.
std::string Utf8AsWindowsText(std::string_view text);

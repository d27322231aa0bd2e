// Texts written on Windows keep one byte per character in Windows-1252;
// everything else the store holds is UTF-8. These turn one form into the
// other for what leaves the store as UTF-8 (files, a terminal).
#pragma once

#include <string>
#include <string_view>

// Valid UTF-8 comes back as it is; any other bytes are read as Windows-1252.
std::string StoredTextAsUtf8(std::string_view bytes);

// A UTF-8 text as Windows-1252 bytes, the form a field written on Windows
// has; empty when the text is plain ASCII (the same bytes either way), is not
// UTF-8, or holds a character Windows-1252 cannot write.
std::string Utf8AsWindowsText(std::string_view text);

// The store keeps bytes; the windows show characters. This is the one place
// that converts between them.
#pragma once

#include <QString>
#include <string>

// Bytes that form valid UTF-8 show as UTF-8; any other byte sequence (files
// written on Windows) shows as Windows-1252 characters.
QString StoreText(const std::string& bytes);
// What the user typed, as the bytes the store keeps (UTF-8).
std::string ToStoreText(const QString& text);

// What the user typed as Windows-1252 bytes, the form of text written on
// Windows; empty when the text is plain ASCII (the same bytes as UTF-8) or
// holds a character that Windows-1252 cannot write.
std::string ToWindowsText(const QString& text);

// Line files: one text per line, CR LF after every line on writing; CR, LF,
// CR LF and NUL understood on reading.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Cuts file bytes into lines: a line ends at CR, LF or NUL; after it one CR
// and then one LF are stepped over; a NUL ends the text.
std::vector<std::string> ParseLines(std::string_view bytes);

// Every line followed by CR LF; no lines give no bytes.
std::string JoinLines(const std::vector<std::string>& lines);

// All bytes of a file. Throws "Cannot open file" when it cannot be read.
std::string ReadWholeFile(const std::string& path);

std::vector<std::string> ReadLineFile(const std::string& path);

// How many lines ParseLines would give, without making them.
std::size_t CountLines(std::string_view bytes);

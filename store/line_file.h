// Line files: one text per line, CR LF after every line on writing; CR, LF,
// CR LF and NUL understood on reading.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/file_stamp.h"
#include "store/page_buffer.h"

// A file's bytes as read, in a block of their own.
struct FileBytes {
    PageBuffer block;
    std::size_t size = 0;
    std::string_view View() const { return {block.data(), size}; }
};

// Cuts file bytes into lines: a line ends at CR, LF or NUL; after it one CR
// and then one LF are stepped over; a NUL ends the text.
std::vector<std::string> ParseLines(std::string_view bytes);

// The first CR, LF or NUL from next on, or end: where a line ends.
const char* FindLineEnd(const char* next, const char* end);

// Every line followed by CR LF; no lines give no bytes.
std::string JoinLines(const std::vector<std::string>& lines);

// Opens a data file for reading: its descriptor (the caller closes it), its
// size, and in *stamp its stamp. Only a regular file is opened, and opening
// never waits (a named pipe, a socket or a device at the name fails at once).
// Throws "Cannot open file" when it cannot be opened.
int OpenDataFile(const std::string& path, FileStamp* stamp, std::size_t& size);

// All bytes of a file, and in *stamp the stamp of what was read. Only a
// regular file is read, and opening never waits (a named pipe, a socket or a
// device at the name fails at once). Throws "Cannot open file" when it
// cannot be read.
std::string ReadWholeFile(const std::string& path, FileStamp* stamp = nullptr);
// The same into a block of its own, for files of any size.
FileBytes ReadFileBytes(const std::string& path, FileStamp* stamp = nullptr);

std::vector<std::string> ReadLineFile(const std::string& path);

// How many lines ParseLines would give, without making them.
std::size_t CountLines(std::string_view bytes);

// Where the text of file bytes ends at a NUL byte that has more bytes after
// it, which ParseLines does not read; none when all bytes are read.
std::optional<std::size_t> NulBeforeMoreBytes(std::string_view bytes);

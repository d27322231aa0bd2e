// Comma-separated values: fields split at commas and rows at line breaks; a
// field in double quotes may hold commas, line breaks and doubled quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct CsvRow {
    int line = 0;  // the line of the text the row starts on, counting from 1
    std::vector<std::string> fields;
};

// The rows of a CSV text. A UTF-8 byte order mark at the start is skipped;
// CR, LF and CR LF end a row, the last row may go without one, and an empty
// line is no row. Line breaks inside quotes stay in the field as they are.
// Throws StoreError when the text is no CSV: a NUL byte, a quoted field that
// is never closed, or text after the closing quote of a field.
std::vector<CsvRow> ReadCsvRows(std::string_view text);

// One row: every field in double quotes with its quotes doubled, the fields
// joined by commas, then CR LF.
std::string CsvRowText(const std::vector<std::string>& fields);

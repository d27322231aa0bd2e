// Reading and building record lines without splitting them into a list.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Field `index` of a record line, as Split would give it; none when the line
// has too few fields.
std::optional<std::string_view> RecordField(std::string_view line, int index);

// The eight fields joined by "|"; Subscribed as "-1" or "0".
std::string BuildRecordLine(const std::string& number, const std::string& siteName, const std::string& siteAddress,
                            const std::string& userName, const std::string& email, bool subscribed,
                            const std::string& dateAdded, const std::string& dateChanged);

// A record number text in its shortest decimal form, as numbers are written;
// none for anything else.
std::optional<long long> RecordNumberValue(std::string_view text);

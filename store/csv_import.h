// Sites from the CSV export of another password keeper, recognised by the
// export's header row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/site_entry.h"

enum class CsvExportKind { KeePassXC, Bitwarden, Firefox, Chromium };

// "KeePassXC", "Bitwarden", "Firefox" or "Chromium".
std::string_view CsvExportKindName(CsvExportKind kind);

// A row left out of the import, and why.
struct SkippedCsvRow {
    int line = 0;  // the line of the file the row starts on
    std::string reason;
    bool operator==(const SkippedCsvRow&) const = default;
};

struct CsvSiteImport {
    CsvExportKind kind = CsvExportKind::KeePassXC;
    std::vector<SiteEntry> sites;
    std::vector<SkippedCsvRow> skipped;
};

// Reads an export: its title or name, address, user name and password, and
// the e-mail and newsletter lines of its notes as Corvalen's own export
// writes them. A row is skipped when it has another number of fields than
// the header, is not a login, has neither name, address nor user name, or
// holds a "|" or line break in a text a record line keeps. A row without a
// name is named after its address's host. Throws StoreError when the text is
// no CSV or its first row is the header of none of the four exports.
CsvSiteImport ReadCsvSiteImport(std::string_view csvText);

// The host of an address without a leading "www.": "https://www.example.com:8080/login" gives
// "example.com"; an address without "://" is read from its start.
std::string SiteNameFromAddress(std::string_view address);

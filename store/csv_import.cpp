/*
 * Turns another program's CSV export into site entries. ReadCsvRows splits the text,
 * RecogniseHeader finds which column holds what, and each later row becomes either a SiteEntry or
 * a skipped row with its line and reason. A row that does not fit never stops the import;
 * malformed CSV or an unknown header does. A column the export lacks is -1, which FieldAt reads as
 * empty text, so the row loop hardly needs to know the program.
 */
#include "store/csv_import.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "store/csv_text.h"
#include "store/record_line.h"
#include "store/site_check.h"
#include "store/store_errors.h"

namespace {

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    // tolower is undefined for negative values, which a plain char may hold for bytes outside
    // ASCII, hence the cast.
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// Where each text of a site stands in a row; -1 where the export has none.
struct SiteColumns {
    CsvExportKind kind;
    // RecogniseHeader fills these by position, so their order must match its braces; those left
    // out stay -1.
    int name = -1, address = -1, user = -1, password = -1, notes = -1, type = -1;
};

class HeaderRow {
public:
    explicit HeaderRow(const std::vector<std::string>& fields) {
        for (const std::string& field : fields) lowered_.push_back(Lowered(field));
    }
    int Column(std::string_view name) const {
        // When a name stands twice in the header, the first column counts.
        const auto found = std::find(lowered_.begin(), lowered_.end(), name);
        return found == lowered_.end() ? -1 : static_cast<int>(found - lowered_.begin());
    }
    bool Has(std::initializer_list<std::string_view> names) const {
        return std::all_of(names.begin(), names.end(), [&](std::string_view name) { return Column(name) >= 0; });
    }

private:
    std::vector<std::string> lowered_;
};

// Columns may stand in any order and extra ones do no harm. The tests run from top to bottom and
// the first that fits decides. Notes columns are not asked for, so a header without one is still
// recognised.
std::optional<SiteColumns> RecogniseHeader(const std::vector<std::string>& fields) {
    const HeaderRow header(fields);
    const auto col = [&](std::string_view name) { return header.Column(name); };
    if (header.Has({"type", "name", "login_uri", "login_username", "login_password"}))
        return SiteColumns{CsvExportKind::Bitwarden, col("name"), col("login_uri"), col("login_username"),
                           col("login_password"), col("notes"), col("type")};
    if (header.Has({"title", "username", "password", "url"}))
        return SiteColumns{CsvExportKind::KeePassXC, col("title"), col("url"), col("username"), col("password"),
                           col("notes")};
    if (header.Has({"name", "url", "username", "password"}))
        return SiteColumns{CsvExportKind::Chromium, col("name"), col("url"), col("username"), col("password"),
                           col("note")};
    // This export has no name column, so each of its sites is named after its address.
    if (header.Has({"url", "username", "password", "httprealm"}))
        return SiteColumns{CsvExportKind::Firefox, -1, col("url"), col("username"), col("password")};
    return std::nullopt;
}

std::string FieldAt(const CsvRow& row, int column) {
    // The index is in range only because ReadCsvSiteImport first skips rows whose field count
    // differs from the header's.
    return column < 0 ? std::string() : row.fields[static_cast<std::size_t>(column)];
}

// The e-mail and newsletter lines that Corvalen's export puts into the notes.
void ReadNotes(std::string_view notes, SiteEntry& site) {
    bool emailSeen = false, newsletterSeen = false;
    while (!notes.empty()) {
        // Without a further line break the search gives npos, which min turns into the rest of the
        // text.
        const std::size_t end = std::min(notes.find_first_of("\r\n"), notes.size());
        const std::string_view line = notes.substr(0, end);
        notes.remove_prefix(end);
        // Steps over one character only; the LF of a CR LF then reads as an empty line, which
        // matches neither label.
        if (!notes.empty()) notes.remove_prefix(1);
        // The first line with each label counts, so a later one in the user's own notes does not
        // overwrite it.
        if (!emailSeen && line.starts_with("E-mail: ")) {
            site.email = line.substr(8);
            emailSeen = true;
        } else if (!newsletterSeen && line.starts_with("Newsletter: ")) {
            // Anything but exactly "yes" is false; with no such line the field stays as it was.
            site.subscribed = line.substr(12) == "yes";
            newsletterSeen = true;
        }
    }
}

// Bitwarden keeps all of a login's addresses in one field, joined by commas.
std::string FirstAddress(std::string_view addresses) { return std::string(addresses.substr(0, addresses.find(','))); }

std::optional<std::string> ReasonToSkip(const SiteEntry& site) {
    // A password or e-mail alone does not save a row, as nothing would tell which site it belongs
    // to.
    if (site.siteName.empty() && site.siteAddress.empty() && site.userName.empty())
        return "it has neither a name, an address nor a user name";
    if (const std::optional<SiteRefusal> refusal = UnstorableSite(site))
        return "its " + std::string(SiteFieldName(refusal->field)) +
               " holds a \"|\" or a line break, which a site cannot keep";
    return std::nullopt;
}

}  // namespace

std::string_view CsvExportKindName(CsvExportKind kind) {
    switch (kind) {
        case CsvExportKind::KeePassXC: return "KeePassXC";
        case CsvExportKind::Bitwarden: return "Bitwarden";
        case CsvExportKind::Firefox: return "Firefox";
        case CsvExportKind::Chromium: return "Chromium";
    }
    return "";
}

// Each cut relies on those before it. The path goes before the search for '@', which a path may
// hold too, and the user part goes before the search for ':', which may stand between user and
// password.
std::string SiteNameFromAddress(std::string_view address) {
    const std::size_t scheme = address.find("://");
    if (scheme != std::string_view::npos) address.remove_prefix(scheme + 3);
    address = address.substr(0, address.find_first_of("/?#"));
    const std::size_t userInfo = address.rfind('@');
    if (userInfo != std::string_view::npos) address.remove_prefix(userInfo + 1);
    // An IPv6 host has colons of its own, so it is cut at the bracket: "[::1]:8080" gives "[::1]".
    // With no closing bracket, npos + 1 is 0 and the name comes out empty.
    if (address.starts_with('[')) {
        address = address.substr(0, address.find(']') + 1);
    } else {
        address = address.substr(0, address.find(':'));
    }
    if (Lowered(address.substr(0, 4)) == "www." && address.size() > 4) address.remove_prefix(4);
    return std::string(address);
}

CsvSiteImport ReadCsvSiteImport(std::string_view csvText) {
    const std::vector<CsvRow> rows = ReadCsvRows(csvText);
    // An empty file has no front row to look at; it ends in the same error as an unknown header.
    const std::optional<SiteColumns> columns = rows.empty() ? std::nullopt : RecogniseHeader(rows.front().fields);
    if (!columns)
        throw StoreError("The first row of this file is not the header of a KeePassXC, Bitwarden, Firefox or "
                         "Chromium export, so nothing was imported.");

    CsvSiteImport result;
    result.kind = columns->kind;
    const std::size_t fieldCount = rows.front().fields.size();
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const CsvRow& row = rows[k];
        const auto skip = [&](std::string reason) { result.skipped.push_back({row.line, std::move(reason)}); };
        // Has to come before any FieldAt call, as the columns were found in the header and a
        // shorter row may not reach them.
        if (row.fields.size() != fieldCount) {
            skip("it has " + std::to_string(row.fields.size()) + " fields where the header has " +
                 std::to_string(fieldCount));
            continue;
        }
        if (columns->type >= 0 && FieldAt(row, columns->type) != "login") {
            skip("it is a Bitwarden \"" + FieldAt(row, columns->type) + "\" item, not a login");
            continue;
        }
        SiteEntry site;
        site.siteAddress = FieldAt(row, columns->address);
        // Cut before the name is derived from the address and before the entry is checked.
        if (columns->kind == CsvExportKind::Bitwarden) site.siteAddress = FirstAddress(site.siteAddress);
        site.siteName = FieldAt(row, columns->name);
        if (site.siteName.empty()) site.siteName = SiteNameFromAddress(site.siteAddress);
        site.userName = FieldAt(row, columns->user);
        site.password = FieldAt(row, columns->password);
        ReadNotes(FieldAt(row, columns->notes), site);
        // Judges the finished entry, after the name has been filled in from the address.
        if (auto reason = ReasonToSkip(site)) {
            skip(std::move(*reason));
            continue;
        }
        result.sites.push_back(std::move(site));
    }
    return result;
}

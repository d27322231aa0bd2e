#include "store/csv_export.h"

#include "store/Coders.h"
#include "store/csv_text.h"
#include "store/record_line.h"
#include "store/store_errors.h"
#include "store/text_bytes.h"

namespace {

std::string Field(std::string_view line, int index) {
    return StoredTextAsUtf8(RecordView(line, index + 1).Field(index));
}

std::string Notes(std::string_view line) {
    std::string notes;
    const std::string email = Field(line, 4);
    if (!email.empty()) notes += "E-mail: " + email + "\n";
    try {
        notes += ReadBoolText(Field(line, 5)) ? "Newsletter: yes\n" : "Newsletter: no\n";
    } catch (const StoreError&) {
        // A field that is no boolean text says nothing about the newsletter.
    }
    notes += "Added: " + Field(line, 6) + "\nChanged: " + Field(line, 7);
    return notes;
}

std::string PlainPassword(std::string_view coded) { return StoredTextAsUtf8(DecodePassword(coded)); }

}  // namespace

std::string SitesAsCsv(const LineList& siteLines, const LineList& codedPasswords) {
    std::string csv = CsvRowText({"Group", "Title", "Username", "Password", "URL", "Notes"});
    for (std::size_t k = 0; k < siteLines.size(); ++k) {
        const std::string_view line = siteLines[k];
        const std::string password = k < codedPasswords.size() ? PlainPassword(codedPasswords[k]) : std::string();
        csv += CsvRowText({"", Field(line, 1), Field(line, 3), password, Field(line, 2), Notes(line)});
    }
    return csv;
}

/*
 * Builds the export in memory, a header row and then one row for each site in the order of
 * siteLines, with DetailsAt joining the two lists by position.
 */
#include "store/csv_export.h"

#include "store/csv_text.h"
#include "store/site_details.h"
#include "store/text_bytes.h"

namespace {

std::string Notes(const SiteDetails& site) {
    std::string notes;
    // ReadNotes in csv_import.cpp looks for exactly "E-mail: " and "Newsletter: ", so a change to
    // either label has to be made in both places.
    if (!site.email.empty()) notes += "E-mail: " + StoredTextAsUtf8(site.email) + "\n";
    // A field that is no boolean text says nothing about the newsletter.
    if (site.subscribed) notes += "Newsletter: " + std::string(SubscribedText(site.subscribed)) + "\n";
    notes += "Added: " + StoredTextAsUtf8(site.dateAdded) + "\nChanged: " + StoredTextAsUtf8(site.dateChanged);
    return notes;
}

}  // namespace

std::string SitesAsCsv(const LineList& siteLines, const LineList& codedPasswords) {
    std::string csv = CsvRowText({"Group", "Title", "Username", "Password", "URL", "Notes"});
    for (std::size_t k = 0; k < siteLines.size(); ++k) {
        const SiteDetails site = DetailsAt(siteLines, codedPasswords, k);
        // The first field is the empty Group; the order must follow the header row above.
        csv += CsvRowText({"", StoredTextAsUtf8(site.siteName), StoredTextAsUtf8(site.userName),
                           StoredTextAsUtf8(site.password), StoredTextAsUtf8(site.siteAddress), Notes(site)});
    }
    return csv;
}

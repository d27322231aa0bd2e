/*
 * Builds a SiteDetails from one record line and the encoded password at the same index of the
 * other list. A lookup by number first becomes a line position, and both ways in end in DetailsAt,
 * which notes the first damage it meets and still returns the rest.
 */
#include "store/site_details.h"

#include "store/Coders.h"
#include "store/record_line.h"
#include "store/sitestore.h"

std::optional<SiteDetails> DetailsOf(const SiteStore& store, std::string_view number) {
    const int position = store.FindSiteLine(number);
    if (position < 0) return std::nullopt;
    return DetailsAt(store.SiteLines(), store.CodedPasswords(), std::size_t(position));
}

SiteDetails DetailsAt(const LineList& siteLines, const LineList& codedPasswords, std::size_t at) {
    const int position = int(at);
    const RecordView record(siteLines[at]);
    // Copies each text, so the details stay valid after the store changes its lists.
    const auto field = [&](int k) { return std::string(record.Field(k)); };

    SiteDetails site;
    site.position = position;
    site.number = field(kNumberField);
    site.siteName = field(kSiteNameField);
    site.siteAddress = field(kSiteAddressField);
    site.userName = field(kUserNameField);
    site.email = field(kEmailField);
    site.dateAdded = field(kDateAddedField);
    site.dateChanged = field(kDateChangedField);
    if (at < codedPasswords.size()) site.password = DecodePassword(codedPasswords[at]);
    if (record.Has(kSubscribedField)) site.subscribed = BoolTextValue(record.Field(kSubscribedField));

    for (int k = kSiteNameField; k < kRecordFieldCount && !site.damage; ++k) {
        if (!record.Has(k)) site.damage = ListIndexError(k);
        else if (k == kSubscribedField && !site.subscribed) site.damage = BooleanTextError(field(k));
    }
    // Reported only when the record itself is whole. With 5 record lines and 4 passwords, the site
    // at index 4 gets a list index error for 4.
    if (!site.damage && at >= codedPasswords.size()) site.damage = ListIndexError(position);
    return site;
}

const char* SubscribedText(std::optional<bool> subscribed) {
    if (!subscribed) return "";
    return *subscribed ? "yes" : "no";
}

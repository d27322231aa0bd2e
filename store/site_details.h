// A site's details as the windows show and copy them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/line_list.h"
#include "store/store_errors.h"

class SiteStore;

struct SiteDetails {
    int position = -1;  // the site's line position when it was read
    // The record's texts as the store keeps them (bytes); a field the line
    // lacks is empty.
    std::string number, siteName, siteAddress, userName, email, dateAdded, dateChanged;
    // The decoded password; empty when the site has no encoded line.
    std::string password;
    // None when the field is missing or holds no boolean text.
    std::optional<bool> subscribed;
    // The store's error for the first part of the site that could not be
    // read, in record order with the password last; none for a whole site.
    std::optional<StoreError> damage;
};

// The details of the site with this record number (the last line that has
// it, as FindSiteLine finds it); none when no line has it. A damaged line
// gives what can be read of it, with the damage noted.
std::optional<SiteDetails> DetailsOf(const SiteStore& store, std::string_view number);

// The details of the site on line `position` (a line of siteLines) of the
// store's two lists, for readers that go through every site in line order.
SiteDetails DetailsAt(const LineList& siteLines, const LineList& codedPasswords, std::size_t position);

// "yes" or "no" as the windows show a Subscribed value; empty for none.
const char* SubscribedText(std::optional<bool> subscribed);

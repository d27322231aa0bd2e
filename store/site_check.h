// The one check of a site before it is stored, with one wording for each
// refusal. A record line has no escape for its field separator or for a line
// end, so a text holding one of them would store a line that no reader can
// read back; and a site the user enters needs a name, a user name and a
// password.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/site_entry.h"

// The texts of a site that a refusal can name.
enum class EnteredField { Name, Address, UserName, Email, Password };

struct SiteRefusal {
    enum class Kind {
        Incomplete,        // no name, user name or password
        UnstorableField,   // a "|", a line break or a NUL in a field of the record line
        PasswordWithNul,   // a NUL in the password
    };
    Kind kind = Kind::Incomplete;
    EnteredField field = EnteredField::Name;  // the field at fault
    bool operator==(const SiteRefusal&) const = default;
};

// What the store refuses: a name, address, user name or e-mail that cannot
// stand in a record line (the first such, in that order).
std::optional<SiteRefusal> UnstorableSite(const SiteEntry& site);

// What a site the user enters is refused for, the first that applies: no
// name, user name or password (blanks count, nothing is trimmed); then
// UnstorableSite; then a NUL in the password.
std::optional<SiteRefusal> ValidateSite(const SiteEntry& site);

// The name a refusal gives a field: "name", "address", "user name", "e-mail", "password".
std::string_view SiteFieldName(EnteredField field);

// "The <fieldName> must not contain the character "|" or a line break."
std::string UnstorableFieldText(std::string_view fieldName);

// The refusal's text. A field is named as SiteFieldName names it, or as
// fieldName says when one is given (a dialog names it by its label).
std::string RefusalText(const SiteRefusal& refusal, std::string_view fieldName = {});

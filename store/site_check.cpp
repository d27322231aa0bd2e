/*
 * Decides whether a site may be stored, and words the reason when it may not. The checks change
 * nothing and return the first refusal that applies, or nullopt. Text is made separately from a
 * refusal's kind and field, so callers can compare refusals without parsing messages. Before an
 * add or an update, SiteStore runs only the record-line check and throws the resulting text as a
 * StoreError.
 */
#include "store/site_check.h"

#include <utility>

#include "store/record_line.h"

std::optional<SiteRefusal> UnstorableSite(const SiteEntry& site) {
    const std::pair<EnteredField, const std::string*> fields[] = {{EnteredField::Name, &site.siteName},
                                                               {EnteredField::Address, &site.siteAddress},
                                                               {EnteredField::UserName, &site.userName},
                                                               {EnteredField::Email, &site.email}};
    // The password is left out because it is kept encoded in a list of its own. The order of the
    // table decides which field is named: with a bar in both address and e-mail, Address is
    // returned.
    for (const auto& [field, text] : fields)
        if (!FitsInRecordLine(*text)) return SiteRefusal{SiteRefusal::Kind::UnstorableField, field};
    return std::nullopt;
}

std::optional<SiteRefusal> ValidateSite(const SiteEntry& site) {
    if (site.siteName.empty()) return SiteRefusal{SiteRefusal::Kind::Incomplete, EnteredField::Name};
    if (site.userName.empty()) return SiteRefusal{SiteRefusal::Kind::Incomplete, EnteredField::UserName};
    if (site.password.empty()) return SiteRefusal{SiteRefusal::Kind::Incomplete, EnteredField::Password};
    if (const std::optional<SiteRefusal> unstorable = UnstorableSite(site)) return unstorable;
    // Unlike the other texts, a password may hold a bar or a line break.
    if (site.password.find('\0') != std::string::npos)
        return SiteRefusal{SiteRefusal::Kind::PasswordWithNul, EnteredField::Password};
    return std::nullopt;
}

std::string_view SiteFieldName(EnteredField field) {
    switch (field) {
        case EnteredField::Name: return "name";
        case EnteredField::Address: return "address";
        case EnteredField::UserName: return "user name";
        case EnteredField::Email: return "e-mail";
        case EnteredField::Password: return "password";
    }
    // Reached only by a value outside the enumeration.
    return "field";
}

std::string UnstorableFieldText(std::string_view fieldName) {
    return "The " + std::string(fieldName) + " must not contain the character \"|\" or a line break.";
}

std::string RefusalText(const SiteRefusal& refusal, std::string_view fieldName) {
    const std::string_view name = fieldName.empty() ? SiteFieldName(refusal.field) : fieldName;
    switch (refusal.kind) {
        case SiteRefusal::Kind::Incomplete: return "A site needs a name, a user name and a password.";
        case SiteRefusal::Kind::UnstorableField: return UnstorableFieldText(name);
        case SiteRefusal::Kind::PasswordWithNul:
            return "The " + std::string(name) + " must not contain a NUL byte.";
    }
    return {};
}

// The one check of a site before it is stored: what the store refuses, what
// a site the user enters is refused for besides, in which order, and the
// one text of each refusal.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "store/site_check.h"

namespace {

using Kind = SiteRefusal::Kind;

// One site put through both checks. An empty optional means that the check accepts the site.
struct SiteCheckCase {
    std::string name;
    SiteEntry site;
    // Expected from ValidateSite and UnstorableSite, in that order. They differ where a site could
    // be stored but is still refused on entry, such as one without a name.
    std::optional<SiteRefusal> validated, storable;
    std::string text;  // RefusalText of what ValidateSite gives
};

// Passes both checks and is the base of the other cases. Its empty address and e-mail show that
// these two may be left out, and its blanks must not count as a fault.
const SiteEntry kGood{" Shop ", "", " u ", "", " p ", false};

// Works on a copy, so kGood stays as it is, and calls can be nested to give a site two faults.
SiteEntry With(SiteEntry site, std::string SiteEntry::*field, std::string text) {
    site.*field = std::move(text);
    return site;
}

TEST(SiteCheckTest, ValidateSiteRefusesTheFirstFaultWithItsOneText) {
    // Missing fields are looked for before forbidden characters. With e-mail "a|b" and an empty
    // password, ValidateSite names the password as incomplete, while UnstorableSite, which does
    // not ask for completeness, names the e-mail. Among forbidden characters the field order
    // decides: faults in user name and e-mail name the user name. A password may hold a bar or
    // line break because it is stored encoded; a NUL is refused on entry alone. Texts with a NUL
    // are built with their length, as a plain literal would end at it.
    const SiteCheckCase cases[] = {
        {"blanks count, empty address and e-mail are fine", kGood, std::nullopt, std::nullopt, ""},
        {"no name", With(kGood, &SiteEntry::siteName, ""), SiteRefusal{Kind::Incomplete, EnteredField::Name}, std::nullopt,
         "A site needs a name, a user name and a password."},
        {"no user name", With(kGood, &SiteEntry::userName, ""), SiteRefusal{Kind::Incomplete, EnteredField::UserName},
         std::nullopt, "A site needs a name, a user name and a password."},
        {"no password", With(kGood, &SiteEntry::password, ""), SiteRefusal{Kind::Incomplete, EnteredField::Password},
         std::nullopt, "A site needs a name, a user name and a password."},
        {"incomplete before unstorable", With(With(kGood, &SiteEntry::email, "a|b"), &SiteEntry::password, ""),
         SiteRefusal{Kind::Incomplete, EnteredField::Password}, SiteRefusal{Kind::UnstorableField, EnteredField::Email},
         "A site needs a name, a user name and a password."},
        {"bar in the name", With(kGood, &SiteEntry::siteName, "a|b"),
         SiteRefusal{Kind::UnstorableField, EnteredField::Name}, SiteRefusal{Kind::UnstorableField, EnteredField::Name},
         "The name must not contain the character \"|\" or a line break."},
        {"CR in the address", With(kGood, &SiteEntry::siteAddress, "a\rb"),
         SiteRefusal{Kind::UnstorableField, EnteredField::Address},
         SiteRefusal{Kind::UnstorableField, EnteredField::Address},
         "The address must not contain the character \"|\" or a line break."},
        {"LF in the user name", With(kGood, &SiteEntry::userName, "a\n"),
         SiteRefusal{Kind::UnstorableField, EnteredField::UserName},
         SiteRefusal{Kind::UnstorableField, EnteredField::UserName},
         "The user name must not contain the character \"|\" or a line break."},
        {"NUL in the e-mail", With(kGood, &SiteEntry::email, std::string("a\0b", 3)),
         SiteRefusal{Kind::UnstorableField, EnteredField::Email}, SiteRefusal{Kind::UnstorableField, EnteredField::Email},
         "The e-mail must not contain the character \"|\" or a line break."},
        {"the first field at fault is named", With(With(kGood, &SiteEntry::email, "|"), &SiteEntry::userName, "|"),
         SiteRefusal{Kind::UnstorableField, EnteredField::UserName},
         SiteRefusal{Kind::UnstorableField, EnteredField::UserName},
         "The user name must not contain the character \"|\" or a line break."},
        {"a bar or line break in the password is stored encoded", With(kGood, &SiteEntry::password, "p|w\r\n"),
         std::nullopt, std::nullopt, ""},
        {"NUL in the password", With(kGood, &SiteEntry::password, std::string("p\0w", 3)),
         SiteRefusal{Kind::PasswordWithNul, EnteredField::Password}, std::nullopt,
         "The password must not contain a NUL byte."},
    };
    // Both checks run for every case, so a change that moves a rule from one to the other is
    // caught. An accepted site has no refusal to turn into text.
    for (const SiteCheckCase& c : cases) {
        EXPECT_EQ(ValidateSite(c.site), c.validated) << c.name;
        EXPECT_EQ(UnstorableSite(c.site), c.storable) << c.name;
        if (c.validated) {
            EXPECT_EQ(RefusalText(*c.validated), c.text) << c.name;
        }
    }
}

// The label replaces the built-in field name inside the same sentence, so "user name" becomes
// "Username". UnstorableFieldText gives that sentence from a label alone, for callers without a
// SiteRefusal.
TEST(SiteCheckTest, ACallerNamesTheFieldByItsOwnLabel) {
    EXPECT_EQ(RefusalText({Kind::UnstorableField, EnteredField::UserName}, "Username"),
              "The Username must not contain the character \"|\" or a line break.");
    EXPECT_EQ(UnstorableFieldText("default Email"),
              "The default Email must not contain the character \"|\" or a line break.");
}

}  // namespace

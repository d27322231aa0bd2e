/*
 * Checks what is shown for one site, looked up by its number in the loaded store. A record line
 * supplies the stored texts, and the coded password at the same position supplies the password.
 * Damage is returned with the fields that could still be read instead of being thrown, so the
 * tests compare both. Files are written first and loaded with LoadRegs before DetailsOf is asked.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/site_details.h"
#include "store_test_support.h"

namespace {

using SiteDetailsTest = SiteStoreTest;

TEST_F(SiteDetailsTest, GivesTheStoredTextsAndTheDecodedPasswordOfTheNumberedSite) {
    // A line holds number, name, address, user name, e-mail, subscribed flag, date added and date
    // changed; -1 stands for true and 0 for false. The bytes \xe9 and \xba are not valid UTF-8
    // here and must come through unchanged.
    StoreFiles({"0|News|http://news|tom|t@news|-1|01.02.2003|04.05.2006",
                "4|Caf\xe9|http://cafe|Jos\xe9|j@cafe|0|1\xba.01.2020|02.01.2020"},
               {"s3cret", " p|w "});
    store.LoadRegs();
    const std::optional<SiteDetails> site = DetailsOf(store, "4");
    ASSERT_TRUE(site);
    // Position is the zero-based place in the files, not the number: site 4 is on the second line.
    EXPECT_EQ(site->position, 1);
    EXPECT_EQ(site->number, "4");
    EXPECT_EQ(site->siteName, "Caf\xe9");
    EXPECT_EQ(site->siteAddress, "http://cafe");
    EXPECT_EQ(site->userName, "Jos\xe9");
    EXPECT_EQ(site->email, "j@cafe");
    EXPECT_EQ(site->dateAdded, "1\xba.01.2020");
    EXPECT_EQ(site->dateChanged, "02.01.2020");
    EXPECT_EQ(site->password, " p|w ");
    EXPECT_EQ(site->subscribed, false);
    EXPECT_FALSE(site->damage);
    EXPECT_EQ(DetailsOf(store, "0")->subscribed, true);
    EXPECT_EQ(DetailsOf(store, "0")->password, "s3cret");
    // Numbers are compared as exact text: "04" is not "4", and "1" is a position here but no
    // site's number.
    for (const char* unknown : {"1", "", "04", "4|"}) EXPECT_FALSE(DetailsOf(store, unknown)) << unknown;
}

// With two lines numbered 3 the second wins, and the password must come from that line's position
// too: "p2", not "p1".
TEST_F(SiteDetailsTest, TheLastLineWithTheNumberCounts) {
    StoreFiles({"3|first|a|u|e|0|d|d", "3|second|b|v|f|-1|d|d"}, {"p1", "p2"});
    store.LoadRegs();
    EXPECT_EQ(DetailsOf(store, "3")->siteName, "second");
    EXPECT_EQ(DetailsOf(store, "3")->password, "p2");
}

struct DamageCase {
    std::string line;
    std::string damage;
    // Empty when the flag is missing or cannot be read as a boolean.
    std::optional<bool> subscribed;
};

TEST_F(SiteDetailsTest, ADamagedLineGivesWhatCanBeReadAndItsFirstDamageInRecordOrder) {
    // The index in the message is that of the first field missing: "5|n|a|u|e" fills 0 to 4, so it
    // reports 5. In "5|n|a|u|e|maybe" fields 6 and 7 are missing too, but the bad flag at 5 comes
    // first.
    const std::vector<DamageCase> cases = {
        {"5|OnlyName", "List index out of bounds (2)", std::nullopt},
        {"5|n|a|u|e", "List index out of bounds (5)", std::nullopt},
        {"5|n|a|u|e|maybe|d1|d2", "'maybe' is not a valid boolean value", std::nullopt},
        {"5|n|a|u|e|maybe", "'maybe' is not a valid boolean value", std::nullopt},
        {"5|n|a|u|e|-1|d1", "List index out of bounds (7)", true},
    };
    for (const DamageCase& c : cases) {
        TestFolder caseFolder;
        caseFolder.Write("passwords.cvl", JoinLines({c.line}));
        caseFolder.Write("encoded.cvl", JoinLines({CodedPassword("pw")}));
        SiteStore caseStore(caseFolder.Path());
        caseStore.LoadRegs();
        const std::optional<SiteDetails> site = DetailsOf(caseStore, "5");
        ASSERT_TRUE(site) << c.line;
        ASSERT_TRUE(site->damage) << c.line;
        EXPECT_EQ(std::string(site->damage->what()), c.damage) << c.line;
        EXPECT_EQ(site->subscribed, c.subscribed) << c.line;
        EXPECT_EQ(site->password, "pw") << c.line;
        // Works out the expected texts from the line itself: a field that exists is given as it
        // stands, one that is missing is empty.
        const auto fields = TTbfunc().Split(c.line, "|");
        EXPECT_EQ(site->siteName, fields.size() > 1 ? fields[1] : "") << c.line;
        EXPECT_EQ(site->dateChanged, fields.size() > 7 ? fields[7] : "") << c.line;
    }
}

TEST_F(SiteDetailsTest, ASiteWithoutItsPasswordLineNamesItsPositionAfterItsFields) {
    // Three sites but one password. Site 1 is whole and so reports the missing password at index
    // 1. Site 2 also lacks fields from index 4 on, and that damage comes first.
    StoreFiles({"0|a|b|c|d|0|e|f", "1|g|h|i|j|0|k|l", "2|n|a|u"}, {"only the first"});
    try {
        store.LoadRegs();
    } catch (const StoreError&) {
        // The files hold different numbers of lines: shown as far as read.
    }
    const std::optional<SiteDetails> site = DetailsOf(store, "1");
    ASSERT_TRUE(site);
    EXPECT_EQ(site->password, "");
    ASSERT_TRUE(site->damage);
    EXPECT_EQ(std::string(site->damage->what()), "List index out of bounds (1)");
    EXPECT_FALSE(DetailsOf(store, "0")->damage);
    // A line that lacks fields names the first of them, before the password.
    EXPECT_EQ(std::string(DetailsOf(store, "2")->damage->what()), "List index out of bounds (4)");
}

// An unreadable flag gives an empty text, not "no", so damage is not passed off as an answer.
TEST(SubscribedTextTest, YesNoOrNothing) {
    EXPECT_STREQ(SubscribedText(true), "yes");
    EXPECT_STREQ(SubscribedText(false), "no");
    EXPECT_STREQ(SubscribedText(std::nullopt), "");
}

}  // namespace

// The record of sites deleted and edited here, which a merge reads to tell a
// delete from an add and an edit on one side from edits on both.
#include <gtest/gtest.h>

#include <string>

#include "store/ini_file.h"
#include "store/site_history.h"
#include "test_folder.h"

namespace {

// A site is known by number and date together, so number 12 with two dates makes two entries. For
// a delete the first version noted stays; for edits the newest ones are kept.
TEST(SiteHistoryTest, NotesAreKeptOnceEachWithTheirNewestVersionsAndComeBackFromTheSettings) {
    SiteHistory history;
    history.NoteDeleted("12", "05.03.2007", "v12");
    history.NoteDeleted("12", "05.03.2007", "v12-again");  // a site is deleted once
    history.NoteDeleted("12", "06.03.2007", "other");     // another site under the same number
    // Goes two past the bound: with four versions kept, e1 to e6 leave e3 to e6. Noting e6 once
    // more must neither add a copy nor push e3 out.
    for (int k = 1; k <= int(SiteHistory::kVersionsKept) + 2; ++k) history.NoteEdited("7", "01.02.2020", "e" + std::to_string(k));
    history.NoteEdited("7", "01.02.2020", "e6");  // a version is kept once

    ASSERT_EQ(history.deleted.size(), 2u);
    EXPECT_EQ(history.Deleted("12", "05.03.2007")->versions, std::vector<std::string>{"v12"});
    EXPECT_EQ(history.Deleted("12", "07.03.2007"), nullptr);
    // Asks by number alone, whatever the date, unlike Deleted.
    EXPECT_TRUE(history.NumberDeleted("12"));
    EXPECT_FALSE(history.NumberDeleted("7"));
    ASSERT_EQ(history.edited.size(), 1u);
    EXPECT_EQ(history.edited[0].versions, (std::vector<std::string>{"e3", "e4", "e5", "e6"}));
    EXPECT_TRUE(history.Edited("7", "01.02.2020"));
    EXPECT_FALSE(history.Edited("7", "02.02.2020"));
    // True for an older version still on record. e1 has been dropped, so it is no longer
    // recognised.
    EXPECT_TRUE(history.EditedAway("7", "01.02.2020", "e4"));
    EXPECT_FALSE(history.EditedAway("7", "01.02.2020", "e1"));

    TestFolder folder;
    {
        IniFile settings(folder.PathOf("settings.cvl"));
        history.WriteInto(settings);
        settings.Save();
    }
    // Reads through a second IniFile after the first has been saved, so the comparison covers the
    // file on disk and not values in memory.
    const SiteHistory read = SiteHistory::Read(IniFile(folder.PathOf("settings.cvl")));
    EXPECT_EQ(read.deleted, history.deleted);
    EXPECT_EQ(read.edited, history.edited);
}

// For a site deleted on both sides the own version stays, "v1" and not "v1-theirs". For one edited
// on both sides the versions are put together.
TEST(SiteHistoryTest, JoiningAddsWhatTheOtherHoldsAndKeepsTheNewestWithinBounds) {
    SiteHistory mine, theirs;
    mine.NoteDeleted("1", "d1", "v1");
    mine.NoteEdited("2", "d2", "a");
    theirs.NoteDeleted("1", "d1", "v1-theirs");
    theirs.NoteDeleted("3", "d3", "v3");
    theirs.NoteEdited("2", "d2", "b");
    theirs.NoteEdited("4", "d4", "c");
    mine.Join(theirs);
    ASSERT_EQ(mine.deleted.size(), 2u);
    EXPECT_EQ(mine.Deleted("1", "d1")->versions, std::vector<std::string>{"v1"});
    EXPECT_NE(mine.Deleted("3", "d3"), nullptr);
    EXPECT_TRUE(mine.EditedAway("2", "d2", "a"));
    EXPECT_TRUE(mine.EditedAway("2", "d2", "b"));
    EXPECT_TRUE(mine.Edited("4", "d4"));

    SiteHistory many;
    // Five more than the bound, numbered from 0, so 0 to 4 fall out and 5 becomes the front.
    for (std::size_t k = 0; k < SiteHistory::kKept + 5; ++k) many.NoteDeleted(std::to_string(k), "d", "v");
    EXPECT_EQ(many.deleted.size(), SiteHistory::kKept);
    EXPECT_EQ(many.deleted.front().number, "5");  // the oldest go first
    SiteHistory joined;
    joined.NoteDeleted("new", "d", "v");
    // Joined entries go behind the existing ones. The full list of the other side therefore pushes
    // out "new", which stood at the front.
    joined.Join(many);
    EXPECT_EQ(joined.deleted.size(), SiteHistory::kKept);
    EXPECT_FALSE(joined.NumberDeleted("new"));
}

}  // namespace

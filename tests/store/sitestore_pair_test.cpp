// Two data files that a sync tool delivers one at a time: the store takes a
// pair only when it belongs together, keeps showing the last whole pair
// meanwhile, refuses every change, and takes the new pair once it is whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/ini_file.h"
#include "store/pair_check.h"
#include "store_test_support.h"

namespace {

// The arrival test permutes indexes into this list.
const std::vector<std::string> kFiles = {"passwords.cvl", "encoded.cvl", "settings.cvl"};

// Every site is named "site<k>" and has the password "pw-site<k>" (or the
// password it was given since, "pw-site<k>-<n>").
void ExpectEveryPasswordOnItsSite(const SiteStore& store, const std::string& when) {
    // Guards the loop, which uses one index for both lists.
    ASSERT_EQ(store.SiteLines().size(), store.CodedPasswords().size()) << when;
    for (std::size_t k = 0; k < store.SiteLines().size(); ++k) {
        const std::string name(RecordView(store.SiteLines()[k]).Field(kSiteNameField));
        const std::string password = DecodePassword(store.CodedPasswords()[k]);
        // The hyphen behind the name matters: without it "pw-site1" would also accept "pw-site10",
        // the password of another site.
        EXPECT_TRUE(password == "pw-" + name || password.starts_with("pw-" + name + "-"))
            << when << ": site " << name << " shows the password " << password;
    }
}

// Copies the names into strings of their own, so that a list taken before a reload can still be
// compared after it.
std::vector<std::string> Names(const SiteStore& store) {
    std::vector<std::string> names;
    for (const std::string_view line : store.SiteLines())
        names.emplace_back(RecordView(line).Field(kSiteNameField));
    return names;
}

// Deriving the password from the name is what lets ExpectEveryPasswordOnItsSite spot a shifted
// password.
void AddNamed(SiteStore& store, const std::string& name) {
    store.AddSite({name, "http://" + name, "user", "", "pw-" + name, false});
}

// The same list on two machines: "here" and "remote".
class PairArrivalTest : public ::testing::Test {
protected:
    TestFolder here, remote;

    // Builds site0 to site4 in one folder and copies all three files, so both machines start from
    // the same bytes, sync records included.
    void SetUp() override {
        SiteStore store(here.Path());
        store.KeepBackups(false);
        store.LoadRegs();
        for (int k = 0; k < 5; ++k) AddNamed(store, "site" + std::to_string(k));
        for (const std::string& file : kFiles) remote.Write(file, here.Read(file));
    }
    // Brings one file from the other machine as a sync tool does: a
    // temporary file renamed into place.
    void Deliver(const std::string& file) {
        // The rename puts the file in place in one step, so the store meets either the old file or
        // the new one, never a part of it.
        here.Write(".syncthing." + file + ".tmp", remote.Read(file));
        std::filesystem::rename(here.PathOf(".syncthing." + file + ".tmp"), here.PathOf(file));
    }
    // Deleting one site and adding another leaves five lines in each file, so an old and a new
    // file still have equal line counts. Only their contents can show that they do not belong
    // together. Without the delete the count grows from five to six.
    void ChangeRemotely(bool deleteOne) {
        SiteStore store(remote.Path());
        store.KeepBackups(false);
        store.LoadRegs();
        if (deleteOne) {
            ASSERT_TRUE(store.DeleteSite("2"));
        }
        AddNamed(store, "remote5");
    }
};

TEST_F(PairArrivalTest, EveryOrderOfArrivalKeepsEachPasswordOnItsSite) {
    // Sorted at the start because next_permutation returns false only on wrapping round to sorted
    // order. All six orders are therefore run, and the list is sorted again for the next round.
    std::vector<int> order = {0, 1, 2};
    for (const bool deleteToo : {true, false}) {
        do {
            for (const bool changeBetween : {false, true}) {
                std::string what = std::string(deleteToo ? "delete and add" : "add alone") + ", order";
                for (const int file : order) what += " " + kFiles[static_cast<std::size_t>(file)];
                if (changeBetween) what += ", with changes tried in between";
                // Each combination needs fresh folders inside a single test. The folder objects
                // stay alive, so their contents are removed by hand before SetUp fills them again.
                TearDown();
                for (const auto& folder : {&here, &remote})
                    for (const auto& entry : std::filesystem::directory_iterator(folder->Path()))
                        std::filesystem::remove_all(entry.path());
                SetUp();
                ChangeRemotely(deleteToo);

                SiteStore shown(here.Path());  // the running program
                shown.KeepBackups(false);
                // Loads the old pair before anything arrives, so this store has a whole pair to
                // fall back on.
                shown.LoadRegs();
                int tries = 0;
                for (std::size_t step = 0; step < order.size(); ++step) {
                    const std::vector<std::string> before = Names(shown);
                    Deliver(kFiles[static_cast<std::size_t>(order[step])]);
                    const std::string when = what + ", after " + std::to_string(step + 1) + " file(s)";
                    try {
                        // A store that already holds a pair must not throw over a half-delivered
                        // one. It goes on showing the old pair and reports that it is waiting.
                        shown.LoadRegs();
                    } catch (const StoreError& error) {
                        ADD_FAILURE() << when << ": " << error.what();
                    }
                    ExpectEveryPasswordOnItsSite(shown, when);
                    if (shown.WaitingForPartner()) {
                        EXPECT_EQ(Names(shown), before) << when << ": the last whole pair stays shown";
                        EXPECT_THROW(AddNamed(shown, "never"), PairIncompleteError) << when;
                    }
                    // A command line started now has no pair in memory.
                    SiteStore fresh(here.Path());
                    fresh.KeepBackups(false);
                    try {
                        // Either the files form a whole pair and load, or PairIncompleteError is
                        // thrown and the list stays empty, since there is no earlier pair to show.
                        fresh.LoadRegs();
                        ExpectEveryPasswordOnItsSite(fresh, when + " (a fresh start)");
                        if (changeBetween) {
                            // This writes to the same folder that the running program has read, so
                            // that program's own next add may find the files changed.
                            AddNamed(fresh, "between" + std::to_string(++tries));
                            ExpectEveryPasswordOnItsSite(fresh, when + " (a fresh start's change)");
                        }
                    } catch (const PairIncompleteError&) {
                        EXPECT_TRUE(fresh.SiteLines().empty()) << when;
                        if (changeBetween) {
                            EXPECT_THROW(AddNamed(fresh, "never"), PairIncompleteError) << when;
                        }
                    }
                    if (changeBetween && !shown.WaitingForPartner()) {
                        try {
                            AddNamed(shown, "shown" + std::to_string(++tries));
                        } catch (const FilesChangedError&) {
                            // The refusal made the store read the files again, so the second try
                            // works on the current list and must succeed.
                            AddNamed(shown, "shown" + std::to_string(++tries));
                        }
                        ExpectEveryPasswordOnItsSite(shown, when + " (its change)");
                    }
                }
                shown.LoadRegs();
                EXPECT_FALSE(shown.WaitingForPartner()) << what;
                ExpectEveryPasswordOnItsSite(shown, what + ", at the end");
                // With changes in between, local adds and later deliveries overwrite each other,
                // so the lists need not be equal. The passwords must still fit their sites.
                if (!changeBetween) {
                    SiteStore theirs(remote.Path());
                    theirs.LoadRegs();
                    EXPECT_EQ(Names(shown), Names(theirs)) << what << ": the new pair is taken without a restart";
                }
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST_F(PairArrivalTest, AWaitingStoreSaysWhyAndTakesThePairOnceItIsWhole) {
    ChangeRemotely(true);
    SiteStore shown(here.Path());
    shown.LoadRegs();
    Deliver("passwords.cvl");
    shown.LoadRegs();
    EXPECT_TRUE(shown.WaitingForPartner());
    // Still true after LoadRegs, because the new file was seen but not taken over.
    EXPECT_TRUE(shown.ChangedOnDisk());
    EXPECT_THAT([&] { shown.DeleteSite("0"); },
                ThrowsMessage<PairIncompleteError>(StartsWith("The data files are still being changed by another "
                                                             "program")));
    EXPECT_THROW(shown.UpdateSite(0, "0", "x", "", "", "", false, "d", "d", "p"), PairIncompleteError);
    const std::string settings = here.Read("settings.cvl");
    // settings.cvl is not delivered in this test, so the new pair has to be accepted while the old
    // settings file is still in place.
    Deliver("encoded.cvl");
    // The change that finds the pair whole is refused once, as any change
    // that finds the files changed, and the sites are read again.
    EXPECT_THROW(AddNamed(shown, "late"), FilesChangedError);
    EXPECT_FALSE(shown.WaitingForPartner());
    // Taking over the new pair only reads: the refused add leaves settings.cvl as it was.
    EXPECT_EQ(here.Read("settings.cvl"), settings);
    AddNamed(shown, "late");
    ExpectEveryPasswordOnItsSite(shown, "after the pair became whole");
}

// --- Lone changes by programs that record no digest ---------------------

class LoneChangeTest : public PairArrivalTest {
protected:
    // Created on a folder that is still empty. It is loaded in SetUp, after the base class has
    // written the files.
    SiteStore shown{here.Path()};
    void SetUp() override {
        PairArrivalTest::SetUp();
        shown.KeepBackups(false);
        shown.LoadRegs();
    }
    // Rewrites one data file as a program that records no digest would.
    void Rewrite(const std::string& file, const std::function<void(std::vector<std::string>&)>& edit) {
        // Only the one data file is replaced. The digests recorded in settings.cvl still describe
        // the text from before the edit.
        std::vector<std::string> lines = ParseLines(here.Read(file));
        edit(lines);
        here.Write(file + ".new", JoinLines(lines));
        std::filesystem::rename(here.PathOf(file + ".new"), here.PathOf(file));
    }
};

struct LoneCase {
    std::string name;
    std::string file;
    std::function<void(std::vector<std::string>&)> edit;
    // Whether the store accepts the edit once the quiet time is over. If not, it goes on waiting
    // with the old pair.
    bool takenOnceQuiet;
};

TEST_F(LoneChangeTest, ALoneChangeIsTakenOnceQuietOnlyWhenThatFileCanMakeItAlone) {
    // Changing one line in place leaves the other file's lines fitting. Adding, deleting or moving
    // lines does not, because the matching change in the partner file is still to come.
    const std::vector<LoneCase> cases = {
        {"a site renamed in passwords.cvl", "passwords.cvl",
         [](std::vector<std::string>& lines) { lines[1].replace(lines[1].find("http://site1"), 12, "http://new"); },
         true},
        {"a password edited in encoded.cvl", "encoded.cvl",
         [](std::vector<std::string>& lines) { lines[3] = CodedPassword("pw-site3-2"); }, true},
        {"a site deleted from passwords.cvl alone", "passwords.cvl",
         [](std::vector<std::string>& lines) { lines.erase(lines.begin() + 2); }, false},
        {"numbers moved in passwords.cvl", "passwords.cvl",
         [](std::vector<std::string>& lines) { std::swap(lines[0], lines[1]); }, false},
        {"passwords shifted in encoded.cvl", "encoded.cvl",
         [](std::vector<std::string>& lines) {
             // One line goes and one comes, so the count stays five. The passwords of site3 and
             // site4 move up one place and would show at site2 and site3.
             lines.erase(lines.begin() + 2);
             lines.push_back(CodedPassword("pw-remote5"));
         },
         false},
        {"a site added to passwords.cvl alone", "passwords.cvl",
         [](std::vector<std::string>& lines) { lines.push_back("9|site9|||0|d|d"); }, false},
    };
    for (const LoneCase& c : cases) {
        // The store is a member and lives through all the cases. SetUp writes the files anew and
        // makes it load them.
        TearDown();
        for (const auto& entry : std::filesystem::directory_iterator(here.Path())) std::filesystem::remove_all(entry.path());
        SetUp();
        const std::vector<std::string> before = Names(shown);
        Rewrite(c.file, c.edit);
        shown.LoadRegs();
        EXPECT_TRUE(shown.WaitingForPartner()) << c.name << ": not yet quiet";
        EXPECT_EQ(Names(shown), before) << c.name;

        // With a quiet time of zero the file just written counts as quiet at once, so the test
        // need not wait.
        shown.SetQuietTime(std::chrono::seconds(0));
        shown.LoadRegs();
        EXPECT_EQ(!shown.WaitingForPartner(), c.takenOnceQuiet) << c.name;
        // Holds for refused edits too, because the old pair is then still the one shown.
        ExpectEveryPasswordOnItsSite(shown, c.name);
        if (c.takenOnceQuiet) {
            EXPECT_EQ(shown.SiteLines(), ParseLines(here.Read("passwords.cvl"))) << c.name;
            EXPECT_EQ(shown.CodedPasswords(), ParseLines(here.Read("encoded.cvl"))) << c.name;
            EXPECT_NO_THROW(AddNamed(shown, "after")) << c.name;
        }
        // Put back so that the first load of the next case finds its fresh edit not yet quiet.
        shown.SetQuietTime(SiteStore::kDefaultQuietTime);
    }
}

TEST(PairRecordTest, SettingsKeepEveryOtherLineByteForByte) {
    TestFolder folder;
    // The counters say 3 although there are no data files. The add counts on from the values
    // recorded here, giving 4 and 4, and does not count the lines anew. The bare LF breaks must
    // survive as well.
    const std::string mine = "; mine\n[main]\ntray=0\n\n[index]\nnext=3\ntotal=3\n[visual]\nflat=0\n";
    folder.Write("settings.cvl", mine);
    SiteStore store(folder.Path());
    store.KeepBackups(false);
    store.LoadRegs();
    AddNamed(store, "site0");
    const std::string written = folder.Read("settings.cvl");
    EXPECT_EQ(WithoutSyncRecords(written), "; mine\n[main]\ntray=0\n\n[index]\nnext=4\ntotal=4\n[visual]\nflat=0\n");
    const IniFile settings(folder.PathOf("settings.cvl"));
    const std::optional<PairDigests> recorded = RecordedPair(settings);
    ASSERT_TRUE(recorded);
    // The digest is taken over the file's bytes as they stand on disk, line breaks included.
    EXPECT_EQ(recorded->passwords, DigestOf(folder.Read("passwords.cvl")));
    EXPECT_EQ(recorded->encoded, DigestOf(folder.Read("encoded.cvl")));
}

}  // namespace

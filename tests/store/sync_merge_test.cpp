// Merging this machine's copy of the list with the other machine's
// conflicting copy: the rules, case by case.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "store/Coders.h"
#include "store/content_digest.h"
#include "store/line_file.h"
#include "store/record_line.h"
#include "store/sync_merge.h"

namespace {

struct Site {
    std::string number, name, added, changed, password;
    std::string Line() const {
        return BuildRecordLine(number, name, "http://" + name, "user", "", false, added, changed);
    }
    std::string Coded() const {
        TUUeCoder coder;
        coder.Encode(password);
        return coder.Coded;
    }
    std::string Version() const { return SiteVersionDigest(Line(), Coded()); }
};

// One side's copy: its sites and what its settings remember.
struct Side {
    std::vector<Site> sites;
    SiteHistory history;
    int next = 3;
    std::string passwords, encoded;
    // historyKnown false: its settings did not come with it.
    ListCopy Copy(bool historyKnown = true) {
        std::vector<std::string> lines, coded;
        for (const Site& site : sites) {
            lines.push_back(site.Line());
            coded.push_back(site.Coded());
        }
        passwords = JoinLines(lines);
        encoded = JoinLines(coded);
        return {passwords, encoded, historyKnown ? history : SiteHistory(), next, static_cast<int>(sites.size()),
                historyKnown};
    }
    void Delete(const std::string& number) {
        for (auto site = sites.begin(); site != sites.end(); ++site)
            if (site->number == number) {
                history.NoteDeleted(site->number, site->added, site->Version());
                sites.erase(site);
                return;
            }
    }
    void Edit(const std::string& number, const std::string& name, const std::string& changed) {
        for (Site& site : sites)
            if (site.number == number) {
                history.NoteEdited(site.number, site.added, site.Version());
                site.name = name;
                site.changed = changed;
                site.password = "pw-" + name;
            }
    }
    void Add(const std::string& number, const std::string& name, const std::string& added) {
        sites.push_back({number, name, added, added, "pw-" + name});
        next = std::stoi(number) + 1;
    }
};

// "number name password" for each merged site, in order.
std::vector<std::string> Shown(const MergeResult& result) {
    std::vector<std::string> shown;
    for (std::size_t k = 0; k < result.lines.size(); ++k) {
        const RecordView view(result.lines[k]);
        shown.push_back(std::string(view.Field(kNumberField)) + " " + std::string(view.Field(kSiteNameField)) + " " +
                        DecodePassword(result.coded[k]));
    }
    return shown;
}

struct MergeCase {
    std::string name;
    std::function<void(Side& local, Side& other)> change;
    std::vector<std::string> merged;
    int cameIn, changed, keptTwice, removed;
    // Whether the other side's settings came with its copy.
    bool theirHistoryKnown = true;
};

TEST(SyncMergeTest, TheRulesCaseByCase) {
    const std::string other = std::string(kOtherVersionSuffix);
    const std::vector<MergeCase> cases = {
        {"nothing changed", [](Side&, Side&) {}, {"0 a pw-a", "1 b pw-b", "2 c pw-c"}, 0, 0, 0, 0},
        {"a site added on each side",
         [](Side& local, Side& remote) {
             local.Add("3", "mine", "02.01.2020");
             remote.Add("4", "theirs", "02.01.2020");
         },
         {"0 a pw-a", "1 b pw-b", "2 c pw-c", "3 mine pw-mine", "4 theirs pw-theirs"}, 1, 0, 0, 0},
        {"one number given to different sites on the two sides",
         [](Side& local, Side& remote) {
             local.Add("3", "mine", "02.01.2020");
             remote.Add("3", "theirs", "03.01.2020");
         },
         {"0 a pw-a", "1 b pw-b", "2 c pw-c", "3 mine pw-mine", "4 theirs pw-theirs"}, 1, 0, 0, 0},
        {"one number given to different sites on the same day",
         [](Side& local, Side& remote) {
             local.Add("3", "mine", "02.01.2020");
             remote.Add("3", "theirs", "02.01.2020");
         },
         {"0 a pw-a", "1 b pw-b", "2 c pw-c", "3 mine pw-mine", "4 theirs pw-theirs"}, 1, 0, 0, 0},
        {"edited here", [](Side& local, Side&) { local.Edit("1", "b2", "05.01.2020"); },
         {"0 a pw-a", "1 b2 pw-b2", "2 c pw-c"}, 0, 0, 0, 0},
        {"edited there", [](Side&, Side& remote) { remote.Edit("1", "b2", "05.01.2020"); },
         {"0 a pw-a", "1 b2 pw-b2", "2 c pw-c"}, 0, 1, 0, 0},
        {"edited on both sides, there later",
         [](Side& local, Side& remote) {
             local.Edit("1", "mine", "05.01.2020");
             remote.Edit("1", "theirs", "06.01.2020");
         },
         {"0 a pw-a", "1 theirs pw-theirs", "2 c pw-c", "3 mine" + other + " pw-mine"}, 0, 0, 1, 0},
        {"edited on both sides, here later",
         [](Side& local, Side& remote) {
             local.Edit("1", "mine", "07.01.2020");
             remote.Edit("1", "theirs", "06.01.2020");
         },
         {"0 a pw-a", "1 mine pw-mine", "2 c pw-c", "3 theirs" + other + " pw-theirs"}, 0, 0, 1, 0},
        {"deleted there", [](Side&, Side& remote) { remote.Delete("2"); }, {"0 a pw-a", "1 b pw-b"}, 0, 0, 0, 1},
        {"deleted here", [](Side& local, Side&) { local.Delete("2"); }, {"0 a pw-a", "1 b pw-b"}, 0, 0, 0, 0},
        {"deleted there and edited here",
         [](Side& local, Side& remote) {
             remote.Delete("2");
             local.Edit("2", "c2", "05.01.2020");
         },
         {"0 a pw-a", "1 b pw-b", "2 c2 pw-c2"}, 0, 0, 0, 0},
        {"deleted here and edited there",
         [](Side& local, Side& remote) {
             local.Delete("2");
             remote.Edit("2", "c2", "05.01.2020");
         },
         {"0 a pw-a", "1 b pw-b", "2 c2 pw-c2"}, 1, 0, 0, 0},
        {"the highest number deleted here, a new site there",
         [](Side& local, Side& remote) {
             local.Add("3", "gone", "02.01.2020");
             local.Delete("3");
             remote.Add("3", "theirs", "03.01.2020");
         },
         {"0 a pw-a", "1 b pw-b", "2 c pw-c", "4 theirs pw-theirs"}, 1, 0, 0, 0},
        // An add there was killed after the site files and before the
        // settings, so no settings tell what it did; or the copy was merged
        // before its settings had come. A site nobody changed since it was
        // added is no edit: two adds, not one site edited on both.
        {"one number given on the same day, their settings unknown",
         [](Side& local, Side& remote) {
             local.Add("3", "mine", "02.01.2020");
             remote.Add("3", "theirs", "02.01.2020");
         },
         {"0 a pw-a", "1 b pw-b", "2 c pw-c", "3 mine pw-mine", "4 theirs pw-theirs"}, 1, 0, 0, 0, false},
        {"one number given on different days, their settings unknown",
         [](Side& local, Side& remote) {
             local.Add("3", "mine", "02.01.2020");
             remote.Add("3", "theirs", "03.01.2020");
         },
         {"0 a pw-a", "1 b pw-b", "2 c pw-c", "3 mine pw-mine", "4 theirs pw-theirs"}, 1, 0, 0, 0, false},
        // A later change there may be an edit: both versions stay.
        {"edited there, their settings unknown", [](Side&, Side& remote) { remote.Edit("1", "b2", "05.01.2020"); },
         {"0 a pw-a", "1 b2 pw-b2", "2 c pw-c", "3 b" + other + " pw-b"}, 0, 0, 1, 0, false},
    };
    for (const MergeCase& c : cases) {
        Side local, remote;
        for (const char* name : {"a", "b", "c"})
            local.sites.push_back({std::to_string(local.sites.size()), name, "01.01.2020", "01.01.2020",
                                   std::string("pw-") + name});
        remote = local;
        c.change(local, remote);
        const MergeResult result = MergeCopies(local.Copy(), remote.Copy(c.theirHistoryKnown));
        EXPECT_EQ(Shown(result), c.merged) << c.name;
        EXPECT_EQ(result.cameIn, c.cameIn) << c.name;
        EXPECT_EQ(result.changed, c.changed) << c.name;
        EXPECT_EQ(result.keptTwice, c.keptTwice) << c.name;
        EXPECT_EQ(result.removed, c.removed) << c.name;
        long long highest = -1;
        for (const std::string& line : result.lines) highest = std::max(highest, *RecordNumberValue(RecordNumberField(line)));
        EXPECT_GT(result.next, highest) << c.name;

        // Merged again with the same copy (as after a kill before the copies
        // were moved away), nothing changes.
        const std::string passwords = JoinLines(result.lines), encoded = JoinLines(result.coded);
        const MergeResult again =
            MergeCopies({passwords, encoded, result.history, result.next, result.total},
                        remote.Copy(c.theirHistoryKnown));
        EXPECT_EQ(again.lines, result.lines) << c.name << ", merged again";
        EXPECT_EQ(again.coded, result.coded) << c.name << ", merged again";
        EXPECT_FALSE(again.Changes()) << c.name << ", merged again";
    }
}

}  // namespace

namespace {

TEST(SyncMergeTest, CopiesMergedInTurnTakeEachInOrderAndCountThemAll) {
    Side local, first, second;
    for (const char* name : {"a", "b"})
        local.sites.push_back({std::to_string(local.sites.size()), name, "01.01.2020", "01.01.2020",
                               std::string("pw-") + name});
    first = second = local;
    first.Add("2", "from first", "02.01.2020");
    first.Edit("0", "a2", "03.01.2020");
    second.Add("2", "from second", "04.01.2020");
    second.Delete("1");

    const MergeResult none = MergeCopiesInTurn(local.Copy(), {});
    EXPECT_EQ(Shown(none), (std::vector<std::string>{"0 a pw-a", "1 b pw-b"}));
    EXPECT_FALSE(none.Changes());

    const MergeResult both = MergeCopiesInTurn(local.Copy(), {first.Copy(), second.Copy()});
    EXPECT_EQ(Shown(both),
              (std::vector<std::string>{"0 a2 pw-a2", "2 from first pw-from first", "3 from second pw-from second"}));
    EXPECT_EQ(both.cameIn, 2);
    EXPECT_EQ(both.changed, 1);
    EXPECT_EQ(both.removed, 1);
    EXPECT_EQ(both.keptTwice, 0);
    EXPECT_EQ(both.next, 4);
}

// Only the other machine's passwords file and settings came; its encoded
// file is gone. What needs no password is merged, with this machine's
// password for each site; every other site of the copy is named, never
// given a password that is not certainly its own.
TEST(SyncMergeTest, ACopyWithoutItsPasswordsMergesWhatNeedsNoPassword) {
    Side local;
    for (const char* name : {"a", "b", "c", "d"})
        local.sites.push_back({std::to_string(local.sites.size()), name, "01.01.2020", "01.01.2020",
                               std::string("pw-") + name});
    Side remote = local;
    // The password alone changed there: the line is as here, the new password is gone.
    remote.history.NoteEdited("3", "01.01.2020", remote.sites[3].Version());
    remote.sites[3].password = "pw-d2";
    remote.Edit("0", "a2", "05.01.2020");        // edited there only: taken, with this machine's password
    remote.Delete("1");                          // deleted there: goes
    remote.Edit("2", "c-there", "05.01.2020");   // edited on both sides: this machine's edit stays
    local.Edit("2", "c-here", "04.01.2020");
    remote.Add("4", "new there", "06.01.2020");  // added there: its password is gone
    local.Add("4", "new here", "06.01.2020");    // the same number and day here: a different site
    remote.Add("5", "later there", "07.01.2020");

    const MergeResult result = MergeWithoutPasswords(local.Copy(), remote.Copy());
    EXPECT_EQ(Shown(result), (std::vector<std::string>{"0 a2 pw-a", "2 c-here pw-c-here", "3 d pw-d",
                                                       "4 new here pw-new here"}));
    EXPECT_EQ(result.passwordGone, (std::vector<std::string>{"c-there", "d", "new there", "later there"}));
    EXPECT_EQ(result.changed, 1);
    EXPECT_EQ(result.removed, 1);
    EXPECT_EQ(result.cameIn + result.keptTwice, 0);
    EXPECT_GE(result.next, 6);
}

TEST(SyncMergeTest, ANextCounterAfterAMergeStaysWithinWhatANumberCanBe) {
    const std::pair<long long, int> cases[] = {
        {-5, 0}, {0, 0}, {41, 41}, {INT_MAX, INT_MAX}, {static_cast<long long>(INT_MAX) + 7, INT_MAX}, {LLONG_MIN, 0}};
    for (const auto& [next, clamped] : cases) EXPECT_EQ(ClampedNext(next), clamped) << next;
}

}  // namespace

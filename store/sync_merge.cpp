#include "store/sync_merge.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "store/content_digest.h"
#include "store/line_list.h"
#include "store/line_file.h"
#include "store/record_line.h"
#include "store/secret_memory.h"

namespace {

struct Site {
    std::string line, coded;
};

std::string_view DateAdded(std::string_view line) { return RecordView(line).Field(kDateAddedField); }

// A date text dd.mm.yyyy as yyyymmdd, for comparing; 0 when it is none.
long DateValue(std::string_view text) {
    if (text.size() != 10 || text[2] != '.' || text[5] != '.') return 0;
    long value = 0;
    for (const std::size_t k : {6u, 7u, 8u, 9u, 3u, 4u, 0u, 1u}) {
        if (text[k] < '0' || text[k] > '9') return 0;
        value = value * 10 + (text[k] - '0');
    }
    return value;
}

// Whether the site's date of change is still the date it was added.
bool NeverChanged(std::string_view line) {
    const RecordView view(line);
    return view.Field(kDateChangedField) == view.Field(kDateAddedField);
}

// The site as it would stand under any number: for telling whether it is
// already in the list under another one.
std::string ContentKey(std::string_view line, std::string_view coded) {
    const std::size_t bar = line.find('|');
    return SiteVersionDigest(bar == std::string_view::npos ? std::string_view() : line.substr(bar), coded);
}

std::string WithNumber(std::string_view line, const std::string& number) {
    const std::size_t bar = line.find('|');
    return number + std::string(bar == std::string_view::npos ? std::string_view() : line.substr(bar));
}

std::string WithNameSuffix(std::string_view line, std::string_view suffix) {
    const RecordView view(line, kSiteNameField + 1);
    if (!view.Has(kSiteNameField)) return std::string(line);
    const std::string_view name = view.Field(kSiteNameField);
    const std::size_t end = static_cast<std::size_t>(name.data() - line.data()) + name.size();
    return std::string(line.substr(0, end)) + std::string(suffix) + std::string(line.substr(end));
}

// A site's identity: its number and the date it was added.
std::string Identity(std::string_view line) {
    return std::string(RecordNumberField(line)) + "|" + std::string(DateAdded(line));
}

std::string NameOf(std::string_view line) { return std::string(RecordView(line, kSiteNameField + 1).Field(kSiteNameField)); }

std::vector<Site> SitesOf(const ListCopy& copy) {
    const LineList lines(copy.passwords), coded(copy.encoded);
    std::vector<Site> sites;
    sites.reserve(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k)
        sites.push_back({std::string(lines[k]), k < coded.size() ? std::string(coded[k]) : std::string()});
    return sites;
}

}  // namespace

MergeResult MergeCopies(const ListCopy& local, const ListCopy& other) {
    const std::vector<Site> mine = SitesOf(local), theirs = SitesOf(other);
    MergeResult result;
    result.history = local.history;
    result.history.Join(other.history);

    // The other copy's sites by number and date added.
    std::unordered_map<std::string, std::size_t> theirsByKey;
    for (std::size_t k = 0; k < theirs.size(); ++k) theirsByKey.emplace(Identity(theirs[k].line), k);
    std::vector<bool> handled(theirs.size(), false);

    long long highest = -1;
    auto noteNumber = [&highest](std::string_view number) {
        if (const auto value = RecordNumberValue(number); value && *value > highest) highest = *value;
    };
    for (const Site& site : mine) noteNumber(RecordNumberField(site.line));
    for (const Site& site : theirs) noteNumber(RecordNumberField(site.line));
    for (const SiteHistory* history : {&local.history, &other.history})
        for (const SiteHistory::Entry& entry : history->deleted) noteNumber(entry.number);
    long long next = std::max<long long>({local.next, other.next, highest + 1});

    std::vector<Site> kept, added;
    std::unordered_set<std::string> numbersTaken, contents;
    auto keep = [&](Site site) {
        numbersTaken.insert(std::string(RecordNumberField(site.line)));
        contents.insert(ContentKey(site.line, site.coded));
        kept.push_back(std::move(site));
    };
    std::vector<Site> seconds;
    std::unordered_set<std::size_t> sameIdentity;  // the other side's sites that must take a new number

    for (const Site& site : mine) {
        const std::string key = Identity(site.line);
        const auto found = theirsByKey.find(key);
        const std::string_view number = RecordNumberField(site.line);
        const std::string_view added_ = DateAdded(site.line);
        if (found == theirsByKey.end()) {
            // Not in the other copy: deleted there, or added here.
            const SiteHistory::Entry* deleted = other.history.Deleted(number, added_);
            if (deleted && !deleted->versions.empty() &&
                deleted->versions.front() == SiteVersionDigest(site.line, site.coded)) {
                ++result.removed;
                continue;
            }
            keep(site);
            continue;
        }
        handled[found->second] = true;
        const Site& theirsSite = theirs[found->second];
        if (theirsSite.line == site.line && theirsSite.coded == site.coded) {
            keep(site);
            continue;
        }
        const std::string version = SiteVersionDigest(site.line, site.coded);
        const std::string theirVersion = SiteVersionDigest(theirsSite.line, theirsSite.coded);
        const bool theirsIsOld = local.history.EditedAway(number, added_, theirVersion);
        const bool mineIsOld = other.history.EditedAway(number, added_, version);
        const bool editedHere = local.history.Edited(number, added_);
        // Without the other side's record (its settings did not come, or an
        // add there was ended before it wrote them), nothing of either
        // version is dropped; a version never changed since it was added is
        // no edit, so two such versions are two sites added under one number.
        const bool editedThere = other.historyKnown ? other.history.Edited(number, added_)
                                                    : !NeverChanged(theirsSite.line) || !NeverChanged(site.line);
        if (theirsIsOld && !mineIsOld) {
            keep(site);
        } else if (mineIsOld && !theirsIsOld) {
            keep(theirsSite);
            ++result.changed;
        } else if (!editedHere && !editedThere) {
            // Two sites that took the same number on the same day.
            keep(site);
            handled[found->second] = false;
            sameIdentity.insert(found->second);
        } else {
            const bool theirsLater = DateValue(RecordView(theirsSite.line).Field(kDateChangedField)) >
                                     DateValue(RecordView(site.line).Field(kDateChangedField));
            keep(theirsLater ? theirsSite : site);
            const Site& second = theirsLater ? site : theirsSite;
            seconds.push_back({WithNameSuffix(second.line, kOtherVersionSuffix), second.coded});
            ++result.keptTwice;
        }
    }

    auto newNumber = [&](std::string_view wanted) {
        if (!wanted.empty() && !numbersTaken.count(std::string(wanted)) &&
            !local.history.NumberDeleted(wanted) && RecordNumberValue(wanted))
            return std::string(wanted);
        if (next > INT_MAX) next = INT_MAX;
        return std::to_string(next++);
    };
    for (std::size_t k = 0; k < theirs.size(); ++k) {
        if (handled[k]) continue;
        const Site& site = theirs[k];
        // Came in already (an earlier merge of the same copy gave it a new number).
        if (contents.count(ContentKey(site.line, site.coded))) continue;
        const std::string_view number = RecordNumberField(site.line);
        const SiteHistory::Entry* deleted = local.history.Deleted(number, DateAdded(site.line));
        if (deleted && !deleted->versions.empty() &&
            deleted->versions.front() == SiteVersionDigest(site.line, site.coded))
            continue;  // deleted here, not edited there
        const bool renumber = deleted || sameIdentity.count(k);
        Site incoming{WithNumber(site.line, newNumber(renumber ? std::string_view() : number)), site.coded};
        // A site deleted here and edited there comes back under its own number.
        if (deleted && !numbersTaken.count(std::string(number))) incoming.line = site.line;
        numbersTaken.insert(std::string(RecordNumberField(incoming.line)));
        contents.insert(ContentKey(incoming.line, incoming.coded));
        added.push_back(std::move(incoming));
        ++result.cameIn;
    }
    for (Site& second : seconds) {
        if (contents.count(ContentKey(second.line, second.coded))) {
            --result.keptTwice;
            continue;
        }
        second.line = WithNumber(second.line, newNumber({}));
        contents.insert(ContentKey(second.line, second.coded));
        added.push_back(std::move(second));
    }

    result.lines.reserve(kept.size() + added.size());
    result.coded.reserve(kept.size() + added.size());
    for (std::vector<Site>* part : {&kept, &added})
        for (Site& site : *part) {
            result.lines.push_back(std::move(site.line));
            result.coded.push_back(std::move(site.coded));
        }
    result.next = static_cast<int>(std::min<long long>(next, INT_MAX));
    result.total = std::max(local.total, other.total);
    return result;
}

MergeResult MergeWithoutPasswords(const ListCopy& local, const ListCopy& other) {
    const std::vector<Site> mine = SitesOf(local);
    std::unordered_map<std::string, std::size_t> mineByKey;
    for (std::size_t k = 0; k < mine.size(); ++k) mineByKey.emplace(Identity(mine[k].line), k);
    // The other copy as far as each of its lines is certainly this machine's
    // site, with this machine's password for it: the same line, or a change
    // made there from this machine's very version of the site.
    std::vector<std::string> lines, coded, gone;
    const LineList theirs(other.passwords);
    for (const std::string_view line : theirs) {
        const std::string_view number = RecordNumberField(line);
        const std::string_view added = DateAdded(line);
        if (const auto found = mineByKey.find(Identity(line)); found != mineByKey.end()) {
            const Site& site = mine[found->second];
            // A change there that left the line as it is changed the password alone.
            const bool changedThere =
                other.history.EditedAway(number, added, SiteVersionDigest(site.line, site.coded));
            if ((site.line == line) != changedThere) {
                lines.emplace_back(line);
                coded.push_back(site.coded);
                continue;
            }
        } else if (local.history.Deleted(number, added) && !other.history.Edited(number, added)) {
            continue;  // deleted here and not changed there: it stays deleted
        }
        gone.push_back(NameOf(line));
    }
    const std::string passwords = JoinLines(lines);
    std::string encoded = JoinLines(coded);
    MergeResult result =
        MergeCopies(local, {passwords, encoded, other.history, other.next, other.total, other.historyKnown});
    for (std::string& text : coded) WipeText(text);
    WipeText(encoded);
    result.passwordGone = std::move(gone);
    return result;
}

MergeResult MergeCopiesInTurn(const ListCopy& local, const std::vector<ListCopy>& others) {
    MergeResult result;
    {
        const LineList lines(local.passwords), coded(local.encoded);
        result.lines = lines.Texts();
        result.coded = coded.Texts();
    }
    result.history = local.history;
    result.next = local.next;
    result.total = local.total;
    std::string passwords, encoded;
    const auto wipeSteps = [&] {
        WipeText(passwords);
        WipeText(encoded);
    };
    try {
        for (std::size_t k = 0; k < others.size(); ++k) {
            const ListCopy current{k == 0 ? local.passwords : std::string_view(passwords),
                                   k == 0 ? local.encoded : std::string_view(encoded), result.history, result.next,
                                   result.total};
            MergeResult step = MergeCopies(current, others[k]);
            step.cameIn += result.cameIn;
            step.changed += result.changed;
            step.keptTwice += result.keptTwice;
            step.removed += result.removed;
            for (std::string& text : result.lines) WipeText(text);
            for (std::string& text : result.coded) WipeText(text);
            wipeSteps();
            result = std::move(step);
            if (k + 1 < others.size()) {
                passwords = JoinLines(result.lines);
                encoded = JoinLines(result.coded);
            }
        }
    } catch (...) {
        wipeSteps();
        throw;
    }
    wipeSteps();
    return result;
}

int ClampedNext(long long next) { return static_cast<int>(std::clamp<long long>(next, 0, INT_MAX)); }

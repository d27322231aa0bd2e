/*
 * Keeps two bounded lists, of deleted and of edited sites, as keys in two sections of the
 * settings. The store reads them, notes its change, writes them back and then saves the settings,
 * since WriteInto alone does not save. A merge uses Join to combine the histories of two copies.
 * Except for NumberDeleted, lookups go through Find, which needs both number and date to match.
 */
#include "store/site_history.h"

#include <algorithm>

#include "store/ini_file.h"

namespace {

constexpr const char* kDeletedSection = "deleted";
constexpr const char* kEditedSection = "edited";

std::vector<SiteHistory::Entry> ReadEntries(const IniFile& settings, const char* section) {
    std::vector<SiteHistory::Entry> entries;
    for (const auto& [number, value] : settings.SectionKeys(section)) {
        SiteHistory::Entry entry{number, {}, {}};
        std::size_t start = 0;
        bool first = true;
        // Splits at spaces and skips empty pieces: "05.03.2007 ab cd" gives that date and the
        // versions "ab" and "cd". An empty value still yields an entry, with no date and no
        // versions.
        while (start <= value.size()) {
            std::size_t end = value.find(' ', start);
            if (end == std::string::npos) end = value.size();
            if (end > start) {
                if (first) entry.dateAdded = value.substr(start, end - start);
                else entry.versions.push_back(value.substr(start, end - start));
                first = false;
            }
            start = end + 1;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void WriteEntries(IniFile& settings, const char* section, const std::vector<SiteHistory::Entry>& entries) {
    std::vector<std::pair<std::string, std::string>> keys;
    keys.reserve(entries.size());
    for (const SiteHistory::Entry& entry : entries) {
        std::string value = entry.dateAdded;
        // The space is the only separator, so a version holding one would be read back as two.
        for (const std::string& version : entry.versions) value += " " + version;
        keys.emplace_back(entry.number, std::move(value));
    }
    settings.SetSection(section, keys);
}

SiteHistory::Entry* Find(std::vector<SiteHistory::Entry>& entries, std::string_view number,
                         std::string_view dateAdded) {
    // Runs backwards so that the newest of several matching entries is found. The pointer returned
    // is good only until the vector next grows or shrinks.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        if (entry->number == number && entry->dateAdded == dateAdded) return &*entry;
    return nullptr;
}

// Drops from the front, where the oldest are: of 2003 entries the first 3 go.
void Trim(std::vector<SiteHistory::Entry>& entries) {
    if (entries.size() > SiteHistory::kKept)
        entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(SiteHistory::kKept));
}

void AddVersion(SiteHistory::Entry& entry, const std::string& version) {
    // A version already listed keeps its place, so noting it again pushes no older one out. A
    // fifth different version removes the first.
    if (std::find(entry.versions.begin(), entry.versions.end(), version) != entry.versions.end()) return;
    entry.versions.push_back(version);
    if (entry.versions.size() > SiteHistory::kVersionsKept) entry.versions.erase(entry.versions.begin());
}

}  // namespace

SiteHistory SiteHistory::Read(const IniFile& settings) {
    return {ReadEntries(settings, kDeletedSection), ReadEntries(settings, kEditedSection)};
}

void SiteHistory::WriteInto(IniFile& settings) const {
    // An empty list leaves its section in the settings as it is.
    if (!deleted.empty()) WriteEntries(settings, kDeletedSection, deleted);
    if (!edited.empty()) WriteEntries(settings, kEditedSection, edited);
}

void SiteHistory::NoteDeleted(std::string_view number, std::string_view dateAdded, const std::string& version) {
    // The first note of a deletion stands; a later one for the same number and date does not
    // replace its version.
    if (Find(deleted, number, dateAdded)) return;
    deleted.push_back({std::string(number), std::string(dateAdded), {version}});
    Trim(deleted);
}

void SiteHistory::NoteEdited(std::string_view number, std::string_view dateAdded, const std::string& versionBefore) {
    // A known site keeps its place in the list, so trimming goes by when a site was first noted,
    // not by its latest edit.
    if (Entry* entry = Find(edited, number, dateAdded)) {
        AddVersion(*entry, versionBefore);
        return;
    }
    edited.push_back({std::string(number), std::string(dateAdded), {versionBefore}});
    Trim(edited);
}

// New entries from the other side go after the own ones, so trimming takes the own oldest first:
// 1500 own and 1000 new leave 2000, without the first 500 own.
void SiteHistory::Join(const SiteHistory& other) {
    for (const Entry& entry : other.deleted)
        if (!Find(deleted, entry.number, entry.dateAdded)) deleted.push_back(entry);
    for (const Entry& entry : other.edited) {
        if (Entry* mine = Find(edited, entry.number, entry.dateAdded)) {
            for (const std::string& version : entry.versions) AddVersion(*mine, version);
        } else {
            edited.push_back(entry);
        }
    }
    Trim(deleted);
    Trim(edited);
}

const SiteHistory::Entry* SiteHistory::Deleted(std::string_view number, std::string_view dateAdded) const {
    // The cast lets one Find serve const and non-const callers; nothing is written through it
    // here.
    return Find(const_cast<std::vector<Entry>&>(deleted), number, dateAdded);
}

bool SiteHistory::EditedAway(std::string_view number, std::string_view dateAdded, const std::string& version) const {
    const Entry* entry = Find(const_cast<std::vector<Entry>&>(edited), number, dateAdded);
    return entry && std::find(entry->versions.begin(), entry->versions.end(), version) != entry->versions.end();
}

bool SiteHistory::Edited(std::string_view number, std::string_view dateAdded) const {
    return Find(const_cast<std::vector<Entry>&>(edited), number, dateAdded) != nullptr;
}

bool SiteHistory::NumberDeleted(std::string_view number) const {
    // Matches whatever the date; a deletion trimmed from the list is no longer seen.
    return std::any_of(deleted.begin(), deleted.end(), [&](const Entry& entry) { return entry.number == number; });
}

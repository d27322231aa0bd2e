// A short record, in settings.cvl, of the sites deleted and edited here, so
// that a merge of two copies of the list can tell a site deleted on one side
// from one added on the other, and an edit on one side from edits on both.
//
//   [deleted]                      [edited]
//   12=05.03.2007 <version>        7=01.02.2020 <version before> <...>
//
// A site is known by its record number and the date it was added; a version
// is SiteVersionDigest of its line and encoded password.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class IniFile;

struct SiteHistory {
    struct Entry {
        std::string number, dateAdded;
        std::vector<std::string> versions;  // deleted: the version deleted; edited: versions edited away
        bool operator==(const Entry&) const = default;
    };
    // Oldest first; at most kKept of each.
    std::vector<Entry> deleted, edited;
    static constexpr std::size_t kKept = 2000;
    static constexpr std::size_t kVersionsKept = 4;

    static SiteHistory Read(const IniFile& settings);
    // Sets both sections in the settings (saved with them).
    void WriteInto(IniFile& settings) const;

    void NoteDeleted(std::string_view number, std::string_view dateAdded, const std::string& version);
    void NoteEdited(std::string_view number, std::string_view dateAdded, const std::string& versionBefore);
    // Adds what other holds and this does not.
    void Join(const SiteHistory& other);

    const Entry* Deleted(std::string_view number, std::string_view dateAdded) const;
    // Whether this version of the site was edited away here.
    bool EditedAway(std::string_view number, std::string_view dateAdded, const std::string& version) const;
    // Whether the site was edited here.
    bool Edited(std::string_view number, std::string_view dateAdded) const;
    // Whether a site with this number was ever deleted here.
    bool NumberDeleted(std::string_view number) const;
};

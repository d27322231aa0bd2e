/*
 * Tells a sync tool's conflict copies by their file names and collects them from folders. Both
 * name tests go through NameFits and differ only in the stem and extension they hand it. The
 * folder walks try the name first and ask IsRegularFile only about names that pass. A folder that
 * cannot be opened adds no copies and raises no error.
 */
#include "store/conflict_copies.h"

#include <algorithm>
#include <dirent.h>
#include <set>

#include "store/safe_write.h"

namespace {

bool NameFits(std::string_view name, std::string_view stem, std::string_view extension = ".cvl") {
    // The <= asks for at least one character between stem and extension, so "passwords.cvl" is not
    // its own copy, and it keeps the subtraction below from wrapping around.
    if (name.size() <= stem.size() + extension.size() || !name.starts_with(stem) || !name.ends_with(extension))
        return false;
    // "passwords.sync-conflict-X.cvl" leaves ".sync-conflict-X", 16 characters; the bare prefix
    // has 15 and is refused.
    const std::string_view middle = name.substr(stem.size(), name.size() - stem.size() - extension.size());
    // Syncthing
    if (middle.starts_with(".sync-conflict-")) return middle.size() > 15;
    // Nextcloud and Dropbox
    return middle.starts_with(" (") && middle.ends_with(")") &&
           middle.find("conflicted copy") != std::string_view::npos;
}

}  // namespace

bool IsConflictCopyName(std::string_view name, DataFileKind& kind) {
    const std::pair<std::string_view, DataFileKind> stems[] = {
        {"passwords", DataFileKind::Passwords}, {"encoded", DataFileKind::Encoded}, {"settings", DataFileKind::Settings}};
    for (const auto& [stem, which] : stems)
        if (NameFits(name, stem)) {
            // Written only on a match; FindConflictCopies leaves its kind unset and reads it only
            // after true.
            kind = which;
            return true;
        }
    return false;
}

bool IsVaultConflictCopyName(std::string_view name) { return NameFits(name, "sites", ".cvault"); }

std::vector<std::string> FindVaultConflictCopies(const std::string& folder) {
    std::vector<std::string> copies;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return copies;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string path = folder + "/" + entry->d_name;
        if (IsVaultConflictCopyName(entry->d_name) && IsRegularFile(path)) copies.push_back(path);
    }
    ::closedir(dir);
    std::sort(copies.begin(), copies.end());
    return copies;
}

std::vector<ConflictCopy> FindConflictCopies(const std::vector<std::string>& folders) {
    std::vector<ConflictCopy> copies;
    std::set<std::string> seen;
    for (const std::string& folder : folders) {
        if (!seen.insert(folder).second) continue;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir)) {
            DataFileKind kind;
            if (!IsConflictCopyName(entry->d_name, kind)) continue;
            const std::string path = folder + "/" + entry->d_name;
            if (IsRegularFile(path)) copies.push_back({path, kind});
        }
        ::closedir(dir);
    }
    // Ordered by whole path, so copies from one folder are not mixed up by readdir's arbitrary
    // order.
    std::sort(copies.begin(), copies.end(), [](const ConflictCopy& a, const ConflictCopy& b) { return a.path < b.path; });
    return copies;
}

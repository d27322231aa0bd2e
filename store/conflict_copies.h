// The copies a sync tool leaves beside a file that two machines changed
// apart: Syncthing's "passwords.sync-conflict-20261216-101010-ABCDEFG.cvl",
// Nextcloud's "passwords (conflicted copy 2026-12-16 101010).cvl" and
// Dropbox's "passwords (Anna's conflicted copy 2026-12-16).cvl", for each of
// the three data files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class DataFileKind { Passwords, Encoded, Settings };

struct ConflictCopy {
    std::string path;
    DataFileKind kind;
};

// Whether a file name is a conflict copy of one of the data files, and of which.
bool IsConflictCopyName(std::string_view name, DataFileKind& kind);

// The conflict copies in these folders (each looked at once), regular files
// only, in name order.
std::vector<ConflictCopy> FindConflictCopies(const std::vector<std::string>& folders);

// The same for the vault (sites.cvault): "sites.sync-conflict-...cvault" and
// the like, regular files in the folder, in name order.
bool IsVaultConflictCopyName(std::string_view name);
std::vector<std::string> FindVaultConflictCopies(const std::string& folder);

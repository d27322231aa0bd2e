/*
 * Keeps numbered snapshots of the data files, and lists, prunes and removes them. A PendingBackup
 * links the files into a hidden folder before they are replaced; Keep then renames that folder to
 * the next number and prunes the oldest, while Drop or the destructor removes it. The state lives
 * in the folder names on disk, which are read anew on each call; in memory there is only the link
 * function. The functions that read or drop generations walk the folders of all machines, whereas
 * Keep touches this machine's alone. Removal deletes regular files with known names and leaves the
 * folder to rmdir, so a user's file keeps its folder alive.
 */
#include "store/backup_generations.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "store/conflict_copies.h"
#include "store/content_digest.h"
#include "store/safe_write.h"
#include "store/vault_file.h"

namespace {

int LinkToTarget(const char* existing, const char* link) {
    // Through a symbolic link the generation keeps the target's bytes.
    return ::linkat(AT_FDCWD, existing, AT_FDCWD, link, AT_SYMLINK_FOLLOW);
}

// Shared by the whole process and changed through SetBackupLinkFunction without a lock, so swap it
// only while no backup is being made.
BackupLinkFunction linkFile = &LinkToTarget;

// A generation is put together under this prefix and renamed to its name
// once its files are in, so a generation never holds one file alone; one on
// its way out is renamed under the other prefix first, so that a kill never
// leaves half a generation under a generation's name.
constexpr std::string_view kIncompletePrefix = ".new-";
// GenerationNumber wants digits before the first underscore, so a name with either prefix is never
// taken for a finished generation.
constexpr std::string_view kLeavingPrefix = ".gone-";

struct Generation {
    unsigned long long number = 0;
    std::string name;
};

std::string Reason(int error) { return std::strerror(error); }

bool Digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number of a generation's name, which only this program makes:
// "NNNNNN_YYYY-MM-DD_HH.MM.SS_UTC".
std::optional<unsigned long long> GenerationNumber(std::string_view name) {
    const std::size_t underscore = name.find('_');
    // Eighteen digits at most keep the value below 10^18, which fits the 64 bits of the result
    // without an overflow check. Six is the least that GenerationName writes.
    if (underscore == std::string_view::npos || underscore < 6 || underscore > 18) return std::nullopt;
    const std::string_view number = name.substr(0, underscore), rest = name.substr(underscore);
    // "_2024-05-01_12.30.05_UTC": d stands for a digit.
    constexpr std::string_view pattern = "_dddd-dd-dd_dd.dd.dd_UTC";
    if (!Digits(number) || rest.size() != pattern.size()) return std::nullopt;
    for (std::size_t k = 0; k < pattern.size(); ++k)
        if (pattern[k] == 'd' ? (rest[k] < '0' || rest[k] > '9') : rest[k] != pattern[k]) return std::nullopt;
    unsigned long long value = 0;
    // Leading zeros fall away: "000042" gives 42.
    for (const char c : number) value = value * 10 + static_cast<unsigned>(c - '0');
    return value;
}

std::string GenerationName(unsigned long long number, std::time_t when) {
    std::tm utc{};
    ::gmtime_r(&when, &utc);
    char name[64];
    // The padding is a minimum width: 42 becomes "000042", while 1000000 takes seven digits and is
    // still read back by GenerationNumber.
    std::snprintf(name, sizeof name, "%06llu_%04d-%02d-%02d_%02d.%02d.%02d_UTC", number, utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return name;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link to a folder is no folder here, and neither
    // listing nor removal goes through one.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The files a generation holds when this program made it.
bool IsOwnFileName(std::string_view name) {
    DataFileKind kind;
    return name == "passwords.cvl" || name == "encoded.cvl" || name == "settings.cvl" || name == kVaultFileName ||
           IsConflictCopyName(name, kind) || IsVaultConflictCopyName(name);
}

// Whether a folder holds nothing but files this program puts into generations.
bool HoldsOnlyOwnFiles(const std::string& path) {
    DIR* folder = ::opendir(path.c_str());
    // A folder that cannot be read counts as holding something else, which keeps it out of
    // pruning.
    if (!folder) return false;
    // An empty folder passes as the program's own.
    bool own = true;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        const std::string file = path + "/" + std::string(name);
        // The name alone is not enough: a subfolder or a symbolic link called "passwords.cvl" also
        // makes the folder count as mixed.
        if (!IsOwnFileName(name) || ::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) own = false;
    }
    ::closedir(folder);
    return own;
}

// Removes this program's files from a folder and the folder, when nothing
// else is in it. Returns the reason it could not go, or 0.
int RemoveOwnFolder(const std::string& path) {
    if (DIR* folder = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            const std::string file = path + "/" + entry->d_name;
            struct stat info {};
            // A failed unlink is not reported by itself; the file left behind makes the rmdir
            // below fail, and that reason is returned.
            if (IsOwnFileName(entry->d_name) && ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode))
                ::unlink(file.c_str());
        }
        ::closedir(folder);
    }
    // rmdir refuses a folder that still has something in it, and this is what protects a user's
    // files.
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}

// Whether any file this program puts into generations is still in a folder.
bool HoldsAnyOwnFile(const std::string& path) {
    DIR* folder = ::opendir(path.c_str());
    if (!folder) return false;
    // Goes by names alone, without a look at the file type. A folder that is gone or cannot be
    // opened gives false.
    bool any = false;
    while (const dirent* entry = ::readdir(folder)) any = any || IsOwnFileName(entry->d_name);
    ::closedir(folder);
    return any;
}

// The folders in "backups" that hold each machine's generations.
std::vector<std::string> MachineFolders(const std::string& dataFolder) {
    std::vector<std::string> machines;
    const std::string backups = dataFolder + "/backups";
    DIR* dir = ::opendir(backups.c_str());
    if (!dir) return machines;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Names with a leading dot are passed over, "." and ".." among them; Sanitised sees to it
        // that a machine's folder never starts with one.
        if (!name.starts_with(".") && IsFolder(backups + "/" + name)) machines.push_back(backups + "/" + name);
    }
    ::closedir(dir);
    return machines;
}

// A generation leaves under another name first, then goes.
int RemoveGeneration(const std::string& folder, const std::string& name) {
    const std::string leaving = folder + "/" + std::string(kLeavingPrefix) + name;
    if (::rename((folder + "/" + name).c_str(), leaving.c_str()) != 0) return errno;
    // If this fails, the folder stays under its leaving name, and the next OwnGenerations for this
    // machine tries again.
    return RemoveOwnFolder(leaving);
}

// This machine's generations that hold only what the program put there,
// oldest first; clears what earlier runs left half made or half removed.
std::vector<Generation> OwnGenerations(const std::string& folder) {
    std::vector<Generation> generations;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return generations;
    // Collected first and removed after the listing is closed, so the folder does not change while
    // it is being read.
    std::vector<std::string> leftOvers;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsFolder(folder + "/" + name)) continue;
        if (name.starts_with(kIncompletePrefix) || name.starts_with(kLeavingPrefix)) {
            leftOvers.push_back(name);
        } else if (const auto number = GenerationNumber(name); number && HoldsOnlyOwnFiles(folder + "/" + name)) {
            generations.push_back({*number, name});
        }
    }
    ::closedir(dir);
    for (const std::string& name : leftOvers) RemoveOwnFolder(folder + "/" + name);
    // readdir gives no useful order, and callers rely on the oldest being first. Comparing numbers
    // rather than names stays right when the digits grow from six to seven.
    std::sort(generations.begin(), generations.end(),
              [](const Generation& a, const Generation& b) { return a.number < b.number; });
    return generations;
}

// The highest generation number in a folder, whatever is in the generations.
unsigned long long HighestNumber(const std::string& folder) {
    // Mixed generations count here, unlike in OwnGenerations, so that their numbers are not given
    // out again. With no generation the result is 0, and the first one gets number 1.
    unsigned long long highest = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (const auto number = GenerationNumber(entry->d_name)) highest = std::max(highest, *number);
        ::closedir(dir);
    }
    return highest;
}

bool CopyBytes(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        // write may take fewer bytes than offered, so the loop goes on from where it stopped until
        // the whole block is out.
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            done += written;
        }
    }
}

// Returns the reason the copy failed, or 0.
int CopyFile(const std::string& from, const std::string& to) {
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return errno;
    // O_EXCL makes the copy fail rather than write over something already under that name.
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (target < 0) {
        // Saved at once, since close may change errno.
        const int reason = errno;
        ::close(source);
        return reason;
    }
    const bool copied = CopyBytes(source, target) && ::fsync(target) == 0;
    // A write that takes no bytes need not set errno; EIO then keeps a failure from being returned
    // as 0, which means success.
    const int reason = copied ? 0 : (errno ? errno : EIO);
    ::close(source);
    // Some file systems report a failed write only on close, so this counts as a failed copy. An
    // earlier reason takes precedence.
    if (::close(target) != 0 && copied) return errno;
    return reason;
}

// A hard link: the file about to be replaced lives on as it is, mode and
// all, and nothing is copied. A copy for the owner only where the file
// system cannot link. Returns the reason it failed, or 0.
int KeepFile(const std::string& from, const std::string& to) {
    // A link shares its bytes with the original, so it preserves the old version only because the
    // change renames a new file over the old one instead of writing into it. Whatever makes the
    // link fail, a copy is tried, and the reason returned is the copy's.
    if (linkFile(from.c_str(), to.c_str()) == 0) return 0;
    return CopyFile(from, to);
}

bool Exists(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link that leads nowhere counts as missing, as does a file whose
    // status cannot be read.
    return ::stat(path.c_str(), &info) == 0;
}

// Makes a host name fit for a folder name: "my host" becomes "my_host", ".lan" becomes "host.lan"
// and an empty name "host". Slashes go too, so the result stays a single path component.
std::string Sanitised(std::string text) {
    for (char& c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            c = '_';
    if (text.empty() || text.front() == '.') text.insert(0, "host");
    return text;
}

}  // namespace

std::string MachineBackupName(const std::string& dataFolder) {
    // Zero-filled and offered one byte short, so the name is terminated even when gethostname cuts
    // it off.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    // Resolving links gives one folder the same name by whatever path it is reached. If that
    // fails, the path as given is digested.
    char* real = ::realpath(dataFolder.c_str(), nullptr);
    const std::string path = real ? real : dataFolder;
    std::free(real);
    char id[16];
    // The low 32 bits of the hash as eight hex digits. A change to this would give the machine a
    // new folder, and the generations in the old one would no longer be pruned by Keep.
    std::snprintf(id, sizeof id, "%08llx", static_cast<unsigned long long>(DigestOf(path).hash & 0xffffffffu));
    return Sanitised(host) + "-" + id;
}

PendingBackup::PendingBackup(const std::string& dataFolder, const std::string& passwordsPath,
                             const std::string& encodedPath, const std::string& settingsPath) {
    // Leaves both building_ and problem_ empty, so Keep reports neither a generation nor a
    // problem.
    if (!Exists(passwordsPath) || (!encodedPath.empty() && !Exists(encodedPath))) return;
    const std::string backups = dataFolder + "/backups";
    machineFolder_ = backups + "/" + MachineBackupName(dataFolder);
    // The outer folder comes first, since mkdir makes one level at a time. One that exists already
    // is fine.
    for (const std::string* folder : {&backups, static_cast<const std::string*>(&machineFolder_)}) {
        if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
            problem_ = "Cannot create the folder \"" + *folder + "\". " + Reason(errno);
            return;
        }
    }
    // mkdtemp overwrites the six X in place, so the string holds the real folder name afterwards.
    std::string building = machineFolder_ + "/" + std::string(kIncompletePrefix) + "XXXXXX";
    if (!::mkdtemp(building.data())) {
        problem_ = "Cannot create a backup in \"" + machineFolder_ + "\". " + Reason(errno);
        return;
    }
    for (const std::string* file : {&passwordsPath, &encodedPath, &settingsPath}) {
        // Compares addresses to tell which file this is: only the settings file may be missing,
        // while an empty path is skipped for any of the three.
        if (file->empty() || (file == &settingsPath && !Exists(*file))) continue;
        if (const int reason = KeepFile(*file, building + "/" + NameOfPath(*file))) {
            RemoveOwnFolder(building);
            problem_ = "Cannot keep a backup of \"" + *file + "\". " + Reason(reason);
            return;
        }
    }
    // Set only once all files are in; a non-empty building_ means that this object has a complete
    // folder to keep or to drop.
    building_ = building;
}

PendingBackup::~PendingBackup() { Drop(); }

PendingBackup::PendingBackup(PendingBackup&& other) noexcept
    : machineFolder_(std::move(other.machineFolder_)),
      building_(std::move(other.building_)),
      problem_(std::move(other.problem_)) {
    // A moved-from string has no guaranteed content. Cleared, it keeps the other object's
    // destructor from removing the folder that now belongs to this one.
    other.building_.clear();
}

PendingBackup& PendingBackup::operator=(PendingBackup&& other) noexcept {
    if (this != &other) {
        // The folder this object held so far has to go before its name is overwritten, or nothing
        // would remove it until a later clean-up.
        Drop();
        machineFolder_ = std::move(other.machineFolder_);
        building_ = std::move(other.building_);
        problem_ = std::move(other.problem_);
        other.building_.clear();
    }
    return *this;
}

void PendingBackup::Drop() {
    // Does nothing after a successful Keep, which has cleared building_, so a generation once kept
    // survives the destructor.
    if (!building_.empty()) RemoveOwnFolder(building_);
    building_.clear();
}

BackupOutcome PendingBackup::Keep() {
    BackupOutcome outcome;
    // Hands on what the constructor could not do, as it reports failures only through problem_.
    outcome.problem = problem_;
    if (building_.empty()) return outcome;
    try {
        // A name already taken (a folder the listing could not see) moves the
        // number on; a few tries are plenty, and a save never waits on more.
        unsigned long long number = HighestNumber(machineFolder_) + 1;
        const std::time_t now = std::time(nullptr);
        int renamed = -1;
        // With 41 as the highest number, 42 is tried first, then 43 if that name is taken. Errors
        // other than a taken name would not go away with another number, so they end the loop.
        for (int attempt = 0; attempt < 100 && renamed != 0; ++attempt, ++number) {
            const std::string name = GenerationName(number, now);
            renamed = ::rename(building_.c_str(), (machineFolder_ + "/" + name).c_str());
            if (renamed == 0) outcome.generationFolder = machineFolder_ + "/" + name;
            else if (errno != EEXIST && errno != ENOTEMPTY) break;
        }
        if (renamed != 0) {
            // building_ stays set here, so the destructor still removes the unnamed folder.
            outcome.problem = "Cannot keep a backup in \"" + machineFolder_ + "\". " + Reason(errno);
            return outcome;
        }
        // Must follow the rename and come before the pruning: from here on the folder is a
        // generation, and Drop must not touch it.
        building_.clear();

        // Runs after the rename because OwnGenerations clears all folders with the incomplete
        // prefix, and this one would have been among them.
        const std::vector<Generation> generations = OwnGenerations(machineFolder_);
        // Twelve generations give a surplus of 2, so the entries 0 and 1, the oldest, go. The
        // comparison guards the unsigned subtraction, which would wrap to a huge number for fewer
        // than ten.
        const std::size_t surplus = generations.size() > std::size_t{kBackupGenerationsKept}
                                        ? generations.size() - kBackupGenerationsKept
                                        : 0;
        for (std::size_t k = 0; k < surplus; ++k) {
            // A generation that cannot go does not stop the loop; the first problem is the one
            // reported.
            if (const int reason = RemoveGeneration(machineFolder_, generations[k].name); reason && outcome.problem.empty())
                outcome.problem = "Cannot remove the old backup \"" + machineFolder_ + "/" + generations[k].name +
                                  "\". " + Reason(reason);
        }
    } catch (const std::exception& error) {
        // When pruning throws, generationFolder is already filled in, so the outcome can name a
        // kept generation and a problem together.
        outcome.problem = std::string("Cannot keep a backup. ") + error.what();
    }
    return outcome;
}

BackupOutcome KeepBackupGeneration(const std::string& dataFolder, const std::string& passwordsPath,
                                   const std::string& encodedPath, const std::string& settingsPath) {
    try {
        PendingBackup pending(dataFolder, passwordsPath, encodedPath, settingsPath);
        return pending.Keep();
    } catch (const std::exception& error) {
        return {std::string(), std::string("Cannot keep a backup. ") + error.what()};
    }
}

bool MoveIntoGeneration(const std::string& path, const std::string& generationFolder) {
    // An empty folder name would otherwise turn the target into a path in the root folder. rename
    // replaces a file of the same name and fails across file systems, which gives false.
    return !generationFolder.empty() && ::rename(path.c_str(), (generationFolder + "/" + NameOfPath(path)).c_str()) == 0;
}

std::vector<std::string> NewestKeptSettings(const std::string& dataFolder) {
    std::vector<std::string> found;
    for (const std::string& machine : MachineFolders(dataFolder)) {
        unsigned long long newest = 0;
        std::string newestName;
        if (DIR* generations = ::opendir(machine.c_str())) {
            while (const dirent* entry = ::readdir(generations))
                if (const auto number = GenerationNumber(entry->d_name); number && *number >= newest) {
                    newest = *number;
                    newestName = entry->d_name;
                }
            ::closedir(generations);
        }
        // Looks into the newest generation only: if it was kept without a settings file, the
        // machine contributes nothing, even when an older one has it.
        if (!newestName.empty() && Exists(machine + "/" + newestName + "/settings.cvl"))
            found.push_back(machine + "/" + newestName + "/settings.cvl");
    }
    return found;
}

std::vector<std::string> KeptGenerationFiles(const std::string& dataFolder, const std::string& name) {
    // The paths come in the order readdir gives them, not by age.
    std::vector<std::string> found;
    for (const std::string& machine : MachineFolders(dataFolder)) {
        if (DIR* generations = ::opendir(machine.c_str())) {
            while (const dirent* entry = ::readdir(generations))
                if (GenerationNumber(entry->d_name) && Exists(machine + "/" + entry->d_name + "/" + name))
                    found.push_back(machine + "/" + entry->d_name + "/" + name);
            ::closedir(generations);
        }
    }
    return found;
}

namespace {

// The names of the generations in one machine's folder, with those half made or half removed.
std::vector<std::string> GenerationNames(const std::string& machine) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(machine.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // Unlike OwnGenerations, this also takes generations that hold a user's files, and it
            // removes nothing.
            const bool ours = GenerationNumber(name) || name.starts_with(kIncompletePrefix) ||
                              name.starts_with(kLeavingPrefix);
            if (ours && IsFolder(machine + "/" + name)) names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

}  // namespace

std::vector<std::string> GenerationFolders(const std::string& dataFolder) {
    std::vector<std::string> folders;
    for (const std::string& machine : MachineFolders(dataFolder))
        for (const std::string& name : GenerationNames(machine)) folders.push_back(machine + "/" + name);
    return folders;
}

std::vector<std::string> DropGenerationsWhere(const std::string& dataFolder,
                                              const std::function<bool(const std::string&)>& drop) {
    // GenerationNames returns a finished list before the first removal, so renaming and deleting
    // below cannot disturb the walk.
    std::vector<std::string> problems;
    for (const std::string& machine : MachineFolders(dataFolder)) {
        for (const std::string& name : GenerationNames(machine)) {
            const std::string path = machine + "/" + name;
            if (!drop(path)) continue;
            // A whole generation leaves as pruning takes one; from a folder
            // that holds the user's files too only this program's files go.
            const int reason = GenerationNumber(name) && HoldsOnlyOwnFiles(path) ? RemoveGeneration(machine, name)
                                                                                : RemoveOwnFolder(path);
            // A folder that is not empty is no failure in itself, since a user's file may be what
            // holds it.
            if (reason && (reason != ENOTEMPTY && reason != EEXIST)) {
                problems.push_back("Cannot remove \"" + path + "\". " + Reason(reason));
            } else if (HoldsAnyOwnFile(path)) {
                problems.push_back("Cannot remove the files in \"" + path + "\"");
            }
        }
    }
    return problems;
}

BackupLinkFunction SetBackupLinkFunction(BackupLinkFunction function) {
    // Returned so that a test can put the earlier function back when it is done.
    const BackupLinkFunction previous = linkFile;
    linkFile = function;
    return previous;
}

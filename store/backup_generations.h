// Earlier versions of the data files: before a change replaces the passwords
// and encoded files, the three files as they stood are kept as one
// generation in the folder "backups" beside them, in a folder of this
// machine's own, the last ten kept:
//
//   backups/<host>-<folder id>/000042_2024-05-01_12.30.05_UTC/passwords.cvl
//   backups/<host>-<folder id>/000042_2024-05-01_12.30.05_UTC/encoded.cvl
//   backups/<host>-<folder id>/000042_2024-05-01_12.30.05_UTC/settings.cvl
//
// A synced data folder carries the backups of every machine that uses it;
// each machine adds to and prunes its own folder only. A generation is named
// by its number, which grows by one with each generation, and the time (UTC)
// its files were replaced; names sort by age. To go back to one, copy its
// passwords and encoded files over the ones beside the program while the
// program is closed.
#pragma once

#include <functional>
#include <string>
#include <vector>

constexpr int kBackupGenerationsKept = 10;

// This machine's folder name in "backups": the host name and a short
// fingerprint of the data folder's real path, so that two program folders
// on one host keep apart too.
std::string MachineBackupName(const std::string& dataFolder);

// What keeping a generation came to. The change goes ahead whatever it
// says: a backup that could not be kept must never cost the user's change.
struct BackupOutcome {
    std::string generationFolder;  // the new generation; empty when none was kept
    std::string problem;           // why none was kept or the oldest could not go; empty when all went well
};

// A generation being made for a change: the files about to be replaced are
// linked (each keeps its own mode; copied, owner-only, only where a link is
// impossible) into a folder that is not yet a generation. It becomes one
// only when the change has counted (Keep); a change that fails drops it
// (Drop, or destroying it), so the generations stay as they were.
class PendingBackup {
public:
    PendingBackup() = default;
    // Called when the new files are ready and before the first rename over
    // the old ones; the caller holds the lock on the data folder. Nothing is
    // made when either site file does not exist yet. An empty encodedPath
    // keeps a vault (passwordsPath) with the settings. Never throws.
    PendingBackup(const std::string& dataFolder, const std::string& passwordsPath, const std::string& encodedPath,
                  const std::string& settingsPath);
    ~PendingBackup();
    PendingBackup(PendingBackup&& other) noexcept;
    PendingBackup& operator=(PendingBackup&& other) noexcept;
    PendingBackup(const PendingBackup&) = delete;
    PendingBackup& operator=(const PendingBackup&) = delete;

    // Names the generation and drops this machine's oldest beyond
    // kBackupGenerationsKept. Never throws.
    BackupOutcome Keep();
    void Drop();
    const std::string& Problem() const { return problem_; }

private:
    std::string machineFolder_, building_, problem_;
};

// Prepares and keeps in one step.
BackupOutcome KeepBackupGeneration(const std::string& dataFolder, const std::string& passwordsPath,
                                   const std::string& encodedPath, const std::string& settingsPath = {});

// Moves a file into a generation folder under its own name. False when it cannot.
bool MoveIntoGeneration(const std::string& path, const std::string& generationFolder);

// The settings files kept in the newest generation of every machine, which
// remember counters an older settings file brought back may not.
std::vector<std::string> NewestKeptSettings(const std::string& dataFolder);

// The file of this name (passwords.cvl, say) in every generation of every
// machine, where one is kept.
std::vector<std::string> KeptGenerationFiles(const std::string& dataFolder, const std::string& name);

// The folders of every machine's generations, with what earlier runs left
// half made or half removed.
std::vector<std::string> GenerationFolders(const std::string& dataFolder);

// Drops the generations of every machine, and what earlier runs left half
// made or half removed, for which drop (given the folder's path) says so:
// this program's files go, and each folder with them once nothing of the
// user's is left in it. A folder or file that is no generation stays, and so
// does a user's file inside one. Returns what could not go.
std::vector<std::string> DropGenerationsWhere(const std::string& dataFolder,
                                              const std::function<bool(const std::string&)>& drop);

// The link(2) every generation tries first; tests swap it for one that fails
// as a file system without hard links does. Returns the one it replaces.
using BackupLinkFunction = int (*)(const char* existing, const char* link);
BackupLinkFunction SetBackupLinkFunction(BackupLinkFunction function);

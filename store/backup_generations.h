// Earlier versions of the site files: before a change replaces the
// passwords and encoded files, the pair as it stood is kept as one
// generation in the folder "backups" beside them, the last ten kept.
//
//   backups/000042_2024-05-01_12.30.05_UTC/passwords.cvl
//   backups/000042_2024-05-01_12.30.05_UTC/encoded.cvl
//
// A generation is named by its number, which grows by one with each
// generation, and the time (UTC) its files were replaced; names sort by age.
// To go back to one, copy its two files over the ones beside the program
// while the program is closed.
#pragma once

#include <string>

constexpr int kBackupGenerationsKept = 10;

// What keeping a generation came to. The change goes ahead whatever it
// says: a backup that could not be kept must never cost the user's change.
struct BackupOutcome {
    std::string generationFolder;  // the new generation; empty when none was kept
    std::string problem;           // why none was kept or the oldest could not go; empty when all went well
};

// Keeps the current passwords and encoded files as the newest generation and
// drops the oldest beyond kBackupGenerationsKept. Called when both new files
// are ready and before the first rename over the old ones; the caller holds
// the lock on the data folder. The files are hard links (the old files are
// about to be replaced, so nothing is copied) with a copy only where a link
// is impossible or would share a mode other than 0600; through a symbolic
// link it keeps the target's bytes. Nothing is kept when either file does
// not exist yet. Never throws.
BackupOutcome KeepBackupGeneration(const std::string& dataFolder, const std::string& passwordsPath,
                                   const std::string& encodedPath);

// The link(2) every generation tries first; tests swap it for one that fails
// as a file system without hard links does. Returns the one it replaces.
using BackupLinkFunction = int (*)(const char* existing, const char* link);
BackupLinkFunction SetBackupLinkFunction(BackupLinkFunction function);

// Crash-safe replacement of a file: the new bytes go to a temporary file in
// the same folder, are flushed to disk, and only then renamed over the old
// file, so a crash or a full disk never leaves a half-written file behind.
#pragma once

#include <string>
#include <string_view>

// The fixed temporary name beside a file; fixed so that a later start can
// find what an interrupted write left behind.
std::string TempPathFor(const std::string& path);

// A file's replacement, written and flushed but not yet in place. Destroying
// it before Commit removes the temporary file and leaves the old file alone.
class StagedFile {
public:
    // Throws "Cannot create file" when the file is read-only or the temporary
    // file cannot be made, "Stream write error" when the bytes cannot all be
    // written and flushed (full disk).
    StagedFile(std::string path, std::string_view bytes);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Renames the temporary file over the file and syncs the folder.
    // Throws "Cannot create file" when the rename fails; the old file then stays.
    void Commit();

private:
    std::string path_;
    std::string tempPath_;
    bool committed_ = false;
};

// Stages and commits in one step.
void WriteFileSafely(const std::string& path, std::string_view bytes);

// Puts the left-over temporary file of path in its place.
// Throws "Cannot create file" when the rename fails.
void AdoptTempFile(const std::string& path);

// Removes a left-over temporary file (regular files only); no error if absent.
void RemoveLeftOverFile(const std::string& path);

// The rename every commit goes through; tests swap it to make a rename fail
// the way a real file system can. Returns the one it replaces.
using RenameFunction = int (*)(const char* from, const char* to);
RenameFunction SetRenameFunction(RenameFunction rename);

bool IsRegularFile(const std::string& path);
bool PathExists(const std::string& path);

// Crash-safe replacement of a file: the new bytes go to a temporary file in
// the same folder, are flushed to disk, and only then renamed over the old
// file, so a crash or a full disk never leaves a half-written file behind.
// A file reached through a symbolic link is replaced where the link points;
// the link itself stays as it is.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/file_stamp.h"

// The temporary name beside a file: the file's name, ".tmp" and the number of
// this process, so that two processes never write the same temporary file and
// a later start can still find what an interrupted write left behind.
std::string TempPathFor(const std::string& path);

// The temporary files that writes of path left behind, by this process or
// any other: regular files named as TempPathFor names them, or with ".tmp"
// alone as earlier versions named them.
std::vector<std::string> LeftOverTempFiles(const std::string& path);

// Which write a temporary file belongs to: the part of its name after
// "<file>.tmp" (empty for the name of earlier versions).
std::string TempFileWriter(const std::string& tempPath, const std::string& path);

// Where writes to path end up: path with every symbolic link on its last
// part followed, also to a target that does not exist yet. A link that leads
// nowhere after many steps is returned as it is.
std::string ResolveLinks(const std::string& path);

// A file's bytes handed over piece by piece, in order, to the function given.
using ByteSource = std::function<void(const std::function<void(std::string_view)>& write)>;

// A file's replacement, written and flushed but not yet in place. Destroying
// it before Commit removes the temporary file and leaves the old file alone.
class StagedFile {
public:
    // Throws "Cannot create file" when the file is read-only or the temporary
    // file cannot be made, "Stream write error" when the bytes cannot all be
    // written and flushed (full disk). Error texts name path as given.
    StagedFile(std::string path, std::string_view bytes);
    // The same with bytes made while they are written.
    StagedFile(std::string path, const ByteSource& bytes);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Renames the temporary file over the file (the link's target for a
    // link) and syncs that folder. Throws "Cannot create file" when the
    // rename fails; the old file then stays.
    void Commit();

    // The stamp the file has once committed.
    const FileStamp& Stamp() const { return stamp_; }

private:
    std::string path_;
    std::string target_;
    std::string tempPath_;
    FileStamp stamp_;
    bool committed_ = false;
};

// Stages and commits in one step; returns the stamp of the file written.
FileStamp WriteFileSafely(const std::string& path, std::string_view bytes);

// Puts a left-over temporary file in the place of path (path's link target).
// Throws "Cannot create file" when the rename fails.
void AdoptTempFile(const std::string& tempPath, const std::string& path);

// Removes a left-over temporary file (regular files only); no error if absent.
void RemoveLeftOverFile(const std::string& path);

// Removes what path names (its link's target for a link), as when a file
// that did not exist before a write is taken back. Throws "Cannot create file".
void RemoveWrittenFile(const std::string& path);

// The rename every commit goes through; tests swap it to make a rename fail
// the way a real file system can. Returns the one it replaces.
using RenameFunction = int (*)(const char* from, const char* to);
RenameFunction SetRenameFunction(RenameFunction rename);

// Whether path itself is a regular file (a link is not).
bool IsRegularFile(const std::string& path);
// Whether path names something, following links: a link to nothing does not exist.
bool PathExists(const std::string& path);

// Crash-safe replacement of a file: the new bytes go to a file of their own
// in the same folder, are flushed to disk, and only then take the old file's
// place, so a crash or a full disk never leaves a half-written file behind.
// The new file has no name while it is written (O_TMPFILE), so a process
// ended part-way leaves nothing; only a file system without such files
// gets a named temporary file from the start. A file reached through a
// symbolic link is replaced where the link points; the link itself stays as
// it is. The data files and the export both go through here.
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

// The folder a path names a file in ("." for a bare name, "/" at the root)
// and the file's own name.
std::string FolderOfPath(const std::string& path);
std::string NameOfPath(const std::string& path);

// A file's bytes handed over piece by piece, in order, to the function given.
using ByteSource = std::function<void(const std::function<void(std::string_view)>& write)>;

// What a staged file is for, which decides how it stands until it is
// committed and what it takes from the file it replaces.
enum class StagedAs {
    // Under TempPathFor's name once all its bytes are written, so that a
    // process ended between the commits of two files leaves the second one
    // to be finished by the next start. A new file is the owner's only; a
    // replaced one keeps its mode and owner.
    DataFile,
    // Without a name until Commit, and only the owner's (mode 0600) whatever
    // it replaces: a file of secrets in the clear.
    PrivateFile,
};

// A file's replacement, written and flushed but not yet in place. Destroying
// it before Commit removes the temporary file and leaves the old file alone.
class StagedFile {
public:
    // Throws "Cannot create file" when the file is read-only or the temporary
    // file cannot be made, "Stream write error" when the bytes cannot all be
    // written and flushed (full disk). Error texts name path as given.
    StagedFile(std::string path, std::string_view bytes, StagedAs kind = StagedAs::DataFile);
    // The same with bytes made while they are written.
    StagedFile(std::string path, const ByteSource& bytes, StagedAs kind = StagedAs::DataFile);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Puts the new file in the place of the file (the link's target for a
    // link) and syncs that folder: renamed over it, or, for a private file
    // where none stood, linked there at once (over an old file a private
    // file takes TempPathFor's name just before the rename). Throws "Cannot
    // create file" when that fails; the old file then stays.
    void Commit();

    // The stamp the file has once committed.
    const FileStamp& Stamp() const { return stamp_; }

private:
    void NameAsTemporary();

    std::string path_;
    std::string target_;
    std::string tempPath_;
    StagedAs kind_;
    // The new file while it has no name yet; -1 once it has one.
    int unnamed_ = -1;
    // The new file stands under tempPath_.
    bool named_ = false;
    FileStamp stamp_;
    bool committed_ = false;
};

// Stages and commits in one step; returns the stamp of the file written.
FileStamp WriteFileSafely(const std::string& path, std::string_view bytes);

// Writes bytes that hold secrets in the clear (an export) to path. A regular
// file, or none yet, is replaced as a PrivateFile: only the owner can read
// it, and a process ended before the end leaves nothing behind. A named
// pipe, a terminal or another device at path (also through links) is
// written to as a stream and stays what it is. Throws StoreError "Cannot
// create file" or "Stream write error"; error texts name path as given.
void WritePrivateFile(const std::string& path, std::string_view bytes);

// Writes all bytes to an open stream (standard output, a pipe). Throws
// "Stream write error".
void WriteToStream(int fd, std::string_view bytes);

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

// Whether new files are made without a name where the system can. Tests
// switch it off to take the way of file systems without such files.
// Returns the setting it replaces.
bool AllowUnnamedFiles(bool allow);

// Whether path itself is a regular file (a link is not).
bool IsRegularFile(const std::string& path);
// Whether path names something, following links: a link to nothing does not exist.
bool PathExists(const std::string& path);

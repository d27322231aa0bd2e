// What identifies the contents of a file on disk without reading it: its
// device and inode, size and modification time to the nanosecond. A file
// replaced by rename gets another inode; one changed in place another size or
// time.
#pragma once

#include <string>
#include <sys/stat.h>

struct FileStamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0;
    unsigned type = 0;  // the file type bits of the mode
    long long size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;

    static FileStamp Of(const struct stat& info);
    bool operator==(const FileStamp&) const = default;
};

// The stamp of what path names, following symbolic links; a path that names
// nothing (or a link to nothing) gives a stamp that does not exist.
FileStamp StampOf(const std::string& path);

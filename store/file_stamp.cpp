/*
 * Copies the identifying fields of a stat result into a FileStamp; StampOf returns a default
 * stamp, with exists false, when stat fails for whatever reason.
 */
#include "store/file_stamp.h"

FileStamp FileStamp::Of(const struct stat& info) {
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.type = info.st_mode & S_IFMT;
    stamp.size = info.st_size;
    stamp.modifiedSeconds = info.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = info.st_mtim.tv_nsec;
    return stamp;
}

FileStamp StampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return FileStamp::Of(info);
}

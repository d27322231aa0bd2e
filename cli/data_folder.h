// Where the command line finds the sites, and the lock that keeps it and a
// running program from changing them at once.
#pragma once

#include <string>

// The folder of the running executable, where the program keeps its files.
// Throws StoreError when the system cannot tell.
std::string ProgramFolder();

// Holds the data folder for the whole run, as the running program holds it
// (flock on the folder itself), so the command line never changes files the
// program is working on. Throws StoreError "Corvalen is already running on
// these files" when another holds it, or when the folder cannot be opened.
class DataFolderLock {
public:
    explicit DataFolderLock(const std::string& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

private:
    int fd_ = -1;
};

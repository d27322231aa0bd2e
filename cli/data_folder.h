// Where the command line finds the sites, and taking the data folder's lock
// so that it and a running program never change the files at once.
#pragma once

#include <string>

class DataFilesLock;

// The folder of the running executable, where the program keeps its files.
// Throws StoreError when the system cannot tell.
std::string ProgramFolder();

// Takes the store's lock on the data folder, and on the folders its files
// really live in, for the rest of the command. Throws StoreError "Corvalen is
// already running on these files" when the program (or another command)
// holds one of them, whichever path it took, or when the folder cannot be
// locked.
void TakeDataFolder(DataFilesLock& lock, const std::string& folder);

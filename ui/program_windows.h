// The program's windows: one instance of each for the whole run.
#pragma once

#include <string>

class TovixMain;
class TovixSmall;
class TovixSett;
class TovixAdd;
class TovixEdit;
class TovixNet;
class TovixAbout;
class TovixSearch;
class TovixSplash;

extern TovixMain* ovixMain;
extern TovixSmall* ovixSmall;
extern TovixSett* ovixSett;
extern TovixAdd* ovixAdd;
extern TovixEdit* ovixEdit;
extern TovixNet* ovixNet;
extern TovixAbout* ovixAbout;
extern TovixSearch* ovixSearch;
extern TovixSplash* ovixSplash;

// Creates the nine windows hidden, main window first; it loads the store from
// dataFolder. The others are owned by the main window.
void CreateProgramWindows(const std::string& dataFolder);
void DestroyProgramWindows();

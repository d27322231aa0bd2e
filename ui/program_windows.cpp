/*
 * Makes and deletes the program's nine windows and holds the global pointers through which other
 * code reaches them. The pointers are null until CreateProgramWindows has run and again after
 * DestroyProgramWindows.
 */
#include "ui/program_windows.h"

#include "ui/ovix_uni_sett.h"
#include "ui/ovix_uni_small.h"
#include "ui/ovix_unit_add.h"
#include "ui/ovix_unit_edit.h"
#include "ui/ovix_unit_main.h"
#include "ui/ovix_unit_search.h"
#include "ui/ovix_unit_splash.h"
#include "ui/unit_about.h"
#include "ui/unit_internet.h"

TovixMain* ovixMain = nullptr;
TovixSmall* ovixSmall = nullptr;
TovixSett* ovixSett = nullptr;
TovixAdd* ovixAdd = nullptr;
TovixEdit* ovixEdit = nullptr;
TovixNet* ovixNet = nullptr;
TovixAbout* ovixAbout = nullptr;
TovixSearch* ovixSearch = nullptr;
TovixSplash* ovixSplash = nullptr;

void CreateProgramWindows(const std::string& dataFolder) {
    // The main window comes first because its pointer is handed to each of the other eight
    // constructors.
    ovixMain = new TovixMain(dataFolder);
    ovixSmall = new TovixSmall(ovixMain);
    ovixSett = new TovixSett(ovixMain);
    ovixAdd = new TovixAdd(ovixMain);
    ovixEdit = new TovixEdit(ovixMain);
    ovixNet = new TovixNet(ovixMain);
    ovixAbout = new TovixAbout(ovixMain);
    ovixSearch = new TovixSearch(ovixMain);
    ovixSplash = new TovixSplash(ovixMain);
}

void DestroyProgramWindows() {
    delete ovixMain;  // owns the other eight
    // Deleting leaves the nine pointers at their old addresses, so they are cleared here; a second
    // call then deletes null, which does nothing.
    ovixMain = nullptr;
    ovixSmall = nullptr;
    ovixSett = nullptr;
    ovixAdd = nullptr;
    ovixEdit = nullptr;
    ovixNet = nullptr;
    ovixAbout = nullptr;
    ovixSearch = nullptr;
    ovixSplash = nullptr;
}

// Data folders for the window benchmarks: realistic sites written as the
// program's own data files; the program started on one; and a watch for a
// widget's first paint.
#pragma once

#include <QEvent>
#include <QObject>
#include <string>

#include "store/sitestore.h"
#include "ui/ovix_unit_main.h"

// The program as its start makes it: the store, then the main window, which
// loads it and makes the other windows.
struct BenchProgram {
    explicit BenchProgram(const std::string& folder) : store(folder), main(store) {}
    SiteStore store;
    TovixMain main;
};

// Notes that the widget it filters has painted.
class FirstPaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Writes passwords.cvl, encoded.cvl and settings.cvl with `sites` sites into
// folder. Every other site's name contains "Shop", so a search for it finds half.
void WriteBenchSites(const std::string& folder, int sites);

// A temporary folder with `sites` sites, written at the first call for that
// size and kept until the process ends.
const std::string& SitesFolder(int sites);

// Reads both data files whole and splits every record line of the passwords
// file into its fields with the program's own Split; returns a count made
// from the result, so the work cannot be skipped.
long long ReadAndSplitDataFiles(const std::string& folder);

// The process's peak resident memory (VmHWM) in kilobytes.
long long PeakResidentKb();

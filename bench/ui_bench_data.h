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

// The two kinds of generated sites. Generated: random letters (names that
// differ in their first bytes); every other name contains "Shop", so a
// search for it finds half. RealLooking: names as people write them, which
// share their first words ("Mail Bank 123", "Shop Travel 98"), addresses that
// all begin "https://www.", user names and e-mails that share their first
// letters ("anna.bank123"), a few names and user names beyond ASCII (UTF-8).
enum class SiteNames { Generated, RealLooking };

// Writes passwords.cvl, encoded.cvl and settings.cvl with `sites` sites into
// folder.
void WriteBenchSites(const std::string& folder, int sites, SiteNames names = SiteNames::Generated);

// The kind SitesFolder writes; Generated unless set.
void SetBenchSiteNames(SiteNames names);
SiteNames BenchSiteNames();
// Takes "--names=real" or "--names=generated" out of the arguments and sets
// the kind by it; false for any other --names value.
bool TakeSiteNamesArgument(int& argc, char** argv);
const char* SiteNamesCaption();

// A temporary folder with `sites` sites of the kind set, written at the
// first call for that size and kept until the process ends.
const std::string& SitesFolder(int sites);

// Reads both data files whole and splits every record line of the passwords
// file into its fields with the program's own Split; returns a count made
// from the result, so the work cannot be skipped.
long long ReadAndSplitDataFiles(const std::string& folder);

// The process's peak resident memory (VmHWM) in kilobytes.
long long PeakResidentKb();

// The main window's watch of the data files: files changed by another program
// are read again and shown, never overwritten from stale lists, and a sync
// tool's conflicting copies are merged as soon as they are whole.
#pragma once

#include <QTimer>
#include <functional>
#include <optional>
#include <string>

#include "platform/folder_watch.h"
#include "store/sitestore.h"

class DataFileWatch {
public:
    // What the window does for the watch.
    struct Window {
        // The program is ending: nothing is read any more.
        std::function<bool()> ending;
        // A dialog is open over the lists: the reload waits until it has closed.
        std::function<bool()> busy;
        // Shows the lists as the files now are, keeping the selected sites.
        std::function<void()> refill;
        // The files hold a vault locked since with another master password:
        // the sites are locked until that one is given. With the failure met
        // while reading them, if any.
        std::function<void(const std::optional<std::string>& failure)> locked;
        // Tells the user what a reload met, once the lists show it.
        std::function<void(const std::optional<std::string>& failure, const std::optional<ConflictMerge>& merged)>
            report;
    };
    // Watches the files the store names; conflicting copies that came while
    // the program was closed, or a data file still waiting for its partner,
    // are taken up once the event loop runs.
    DataFileWatch(SiteStore& store, Window window);
    ~DataFileWatch();
    DataFileWatch(const DataFileWatch&) = delete;
    DataFileWatch& operator=(const DataFileWatch&) = delete;

    // Watches the files the store names now (after a change of form, an unlock).
    void Watch();
    // Reads the files again when they changed on disk and shows the lists as
    // they now are. While a dialog is open this waits until it has closed.
    void Check();
    // A check waits: for a dialog to close, or for a data file's partner.
    bool Waiting() const { return retry_.isActive(); }

private:
    SiteStore& store_;
    const Window window_;
    TFolderWatch folders_;
    QTimer retry_;
};

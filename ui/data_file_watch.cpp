#include "ui/data_file_watch.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <utility>

#include "store/safe_write.h"
#include "store/store_errors.h"

DataFileWatch::DataFileWatch(SiteStore& store, Window window) : store_(store), window_(std::move(window)) {
    // Files another step of the store read again are shown at once.
    store_.SetReloadListener([this] { window_.refill(); });
    retry_.setInterval(500);
    QObject::connect(&retry_, &QTimer::timeout, &retry_, [this] { Check(); });
    folders_.SetOnChange([this] { Check(); });
    Watch();
    QTimer::singleShot(0, &retry_, [this] { Check(); });
}

DataFileWatch::~DataFileWatch() { store_.SetReloadListener({}); }

void DataFileWatch::Watch() {
    const auto local = [](const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); };
    QStringList folders{local(store_.DataFolder())}, files;
    // A linked file is written where its link points, so that is where to look.
    for (const std::string& path : store_.DataFiles()) {
        const QString target = local(ResolveLinks(path));
        files << target;
        folders << QFileInfo(target).absolutePath();
    }
    folders_.Watch(folders, files);
}

void DataFileWatch::Check() {
    Watch();
    const bool ending = window_.ending();
    // Locked sites are read at the unlock; there is nothing shown to refresh.
    const bool copies = !ending && !store_.Locked() && store_.HasConflictCopies();
    if (ending || store_.Locked() || (!store_.ChangedOnDisk() && !copies)) {
        retry_.stop();
        return;
    }
    // Lists change under an open dialog only when the user makes a change there.
    if (window_.busy()) {
        retry_.start();
        return;
    }
    retry_.stop();
    std::optional<std::string> failure;
    try {
        store_.LoadRegs();
    } catch (const PairIncompleteError&) {
        // Said once when it began; the list stays as it was meanwhile.
    } catch (const StoreError& error) {
        failure = error.what();
    }
    // A sync tool's conflicting copies are merged as soon as they are whole.
    std::optional<ConflictMerge> merged;
    if (copies) {
        try {
            if (const ConflictMerge merge = store_.MergeConflictCopies(); merge.copiesMerged > 0) merged = merge;
        } catch (const StoreError& error) {
            if (!failure) failure = error.what();
        }
    }
    if (store_.Locked()) {
        window_.locked(failure);
        return;
    }
    // The lists must show the new lines before anything else runs, the report included.
    window_.refill();
    // One data file waits for its partner: look again until it has come.
    if (store_.WaitingForPartner()) retry_.start();
    window_.report(failure, merged);
}

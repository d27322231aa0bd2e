#include "platform/folder_watch.h"

#include <QFileInfo>

TFolderWatch::TFolderWatch(QObject* parent) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] {
        if (onChange_) onChange_();
    });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_, qOverload<>(&QTimer::start));
    connect(&watcher_, &QFileSystemWatcher::fileChanged, &settle_, qOverload<>(&QTimer::start));
}

void TFolderWatch::Watch(const QStringList& folders, const QStringList& files) {
    QStringList wantedFolders, wantedFiles;
    for (const QString& folder : folders)
        if (QFileInfo(folder).isDir() && !wantedFolders.contains(folder)) wantedFolders << folder;
    for (const QString& file : files)
        if (QFileInfo(file).isFile() && !wantedFiles.contains(file)) wantedFiles << file;

    QStringList goneFolders;
    for (const QString& folder : watcher_.directories())
        if (!wantedFolders.contains(folder)) goneFolders << folder;
    if (!goneFolders.isEmpty()) watcher_.removePaths(goneFolders);
    QStringList newFolders;
    for (const QString& folder : wantedFolders)
        if (!watcher_.directories().contains(folder)) newFolders << folder;
    if (!newFolders.isEmpty()) watcher_.addPaths(newFolders);

    // A file replaced by rename is another file under the same name, and a
    // watch stays with the file it was set on: files are watched afresh.
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!wantedFiles.isEmpty()) watcher_.addPaths(wantedFiles);
}

QStringList TFolderWatch::Watched() const { return watcher_.directories() + watcher_.files(); }

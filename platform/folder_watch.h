// Tells the program that something changed in the folders and files it keeps
// its data in: a file written, replaced by rename, created or removed. Many
// changes close together are told once, after things have settled.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class TFolderWatch : public QObject {
    Q_OBJECT
public:
    explicit TFolderWatch(QObject* parent = nullptr);

    // Watches these folders (for files renamed into them, created or removed)
    // and these files (for writes in place), adding what is not yet watched
    // and dropping what is no longer asked for. Paths that do not exist are
    // left out; call again after a change to pick up new files.
    void Watch(const QStringList& folders, const QStringList& files);
    QStringList Watched() const;

    // Runs once changes have been quiet for the settle time.
    void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
    static constexpr int kSettleMs = 250;

private:
    QFileSystemWatcher watcher_;
    QTimer settle_;
    std::function<void()> onChange_;
};

// Helpers shared by the tests of the splash, About and Links windows.
#pragma once

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/help_router.h"

#include "window_test_support.h"

// Runs dialog.exec(), giving up after deadlineMs so that a window that never
// closes fails the test instead of hanging it. Returns the exec() result, or
// nullopt when the deadline ended it.
inline std::optional<int> ExecWithDeadline(QDialog& dialog, int deadlineMs) {
    bool expired = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &dialog, [&] {
        expired = true;
        dialog.hide();  // ends exec() even for a window that refuses to close
    });
    deadline.start(deadlineMs);
    const int result = dialog.exec();
    if (expired) return std::nullopt;
    return result;
}

// Sets what the desktop "has" for the help file while it lives, and records
// which file it was asked about.
class ViewerProbe {
public:
    explicit ViewerProbe(bool hasViewer, bool hasBrowser = false) {
        SetHelpViewerProbe([this, hasViewer, hasBrowser](const QString& file) {
            asked_.push_back(file);
            return file.endsWith(QStringLiteral(".html")) ? hasBrowser : hasViewer;
        });
    }
    ~ViewerProbe() { SetHelpViewerProbe({}); }
    const QStringList& Asked() const { return asked_; }

private:
    QStringList asked_;
};

// Runs the test with another current folder, restoring the old one afterwards.
class ElsewhereCurrentFolder {
public:
    ElsewhereCurrentFolder() : old_(QDir::currentPath()) { QDir::setCurrent(temp_.path()); }
    ~ElsewhereCurrentFolder() { QDir::setCurrent(old_); }

private:
    QTemporaryDir temp_;
    QString old_;
};

// Processes events until the condition holds or timeoutMs has passed.
template <class Condition>
bool WaitFor(Condition condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        Settle(10);
    }
    return true;
}

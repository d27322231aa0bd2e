// Helpers shared by the tests of the splash, About and Links windows.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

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

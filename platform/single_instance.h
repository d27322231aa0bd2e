// One running copy of the program per data folder. The copy that has the
// folder open answers on a local socket named after the folder and the user;
// a second copy started on the same folder asks it to show itself and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(QObject* parent = nullptr);

    // The socket both copies use: in the user's own runtime folder, named after
    // the folder's canonical path and the user, never beside the data files.
    static QString ServerName(const QString& folder);

    // The running copy: answers second copies; onShow runs for each request.
    // Only the holder of the folder's lock calls this, so a socket left by a
    // copy that was killed is taken over. False when it cannot listen.
    bool Listen(const QString& folder, std::function<void()> onShow);
    QString FullServerName() const { return server_.fullServerName(); }

    // A second copy: asks the running copy of folder to show itself and waits
    // up to timeoutMs for its answer, also while that copy is still starting.
    static bool AskRunningCopyToShow(const QString& folder, int timeoutMs = 5000);

private:
    QLocalServer server_;
    std::function<void()> onShow_;
};

// Says that Corvalen is already running on the files in folder but did not
// answer, for a second copy that then ends.
void ReportAlreadyRunning(const QString& folder);

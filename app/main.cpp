#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include "error_report.h"
#include "folder_lock.h"
#include "ovix_unit_main.h"
#include "program_windows.h"
#include "single_instance.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    // Lets the desktop match the window to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("corvalen"));
    // The data files live beside the executable.
    const QString folder = QCoreApplication::applicationDirPath();

    // One copy of the program writes a data folder at a time. A second copy
    // hands over to the one that has the folder open and ends.
    FolderLock lock;
    const FolderLock::Result locked = lock.Take(QFile::encodeName(folder).toStdString());
    if (locked == FolderLock::Result::HeldElsewhere) {
        if (TSingleInstance::AskRunningCopyToShow(folder)) return 0;
        ReportAlreadyRunning(folder);
        return 1;
    }
    // Where the folder cannot be locked, a copy that answers still has it open.
    if (locked == FolderLock::Result::Unavailable && TSingleInstance::AskRunningCopyToShow(folder, 1000)) return 0;
    TSingleInstance instance;
    instance.Listen(folder, [] {
        if (ovixMain) ovixMain->ShowAndRaise();
    });

    CreateProgramWindows(QFile::encodeName(folder).toStdString());
    ovixMain->show();
    const int result = app.exec();
    DestroyProgramWindows();
    return result;
}

#include <QCoreApplication>
#include <QGuiApplication>

#include "error_report.h"
#include "ovix_unit_main.h"
#include "program_windows.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    // Lets the desktop match the window to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("corvalen"));
    // The data files live beside the executable.
    CreateProgramWindows(QCoreApplication::applicationDirPath().toStdString());
    ovixMain->show();
    const int result = app.exec();
    DestroyProgramWindows();
    return result;
}

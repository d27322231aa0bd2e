#include <QCoreApplication>
#include <QGuiApplication>
#include <string>
#include <vector>

#include "error_report.h"
#include "ovix_unit_main.h"
#include "program_windows.h"
#include "window_platform.h"

int main(int argc, char** argv) {
    // In a Wayland session the program asks for X11 when the desktop offers
    // it, unless the user chose a platform.
    std::string platformOption = "-platform";
    std::string platform = ChooseWindowPlatform(ProcessEnvironment, std::vector<std::string>(argv, argv + argc));
    std::vector<char*> arguments(argv, argv + argc);
    if (!platform.empty()) arguments.insert(arguments.begin() + 1, {platformOption.data(), platform.data()});
    arguments.push_back(nullptr);
    int count = int(arguments.size()) - 1;

    TApplication app(count, arguments.data());
    // Lets the desktop match the window to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("corvalen"));
    // The data files live beside the executable.
    CreateProgramWindows(QCoreApplication::applicationDirPath().toStdString());
    ovixMain->show();
    const int result = app.exec();
    DestroyProgramWindows();
    return result;
}

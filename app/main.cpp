#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/error_report.h"
#include "platform/single_instance.h"
#include "platform/window_platform.h"
#include "store/data_lock.h"
#include "store/sitestore.h"
#include "ui/browser_link_service.h"
#include "ui/browsers_dialog.h"
#include "ui/ovix_uni_sett.h"
#include "ui/auto_type.h"
#include "ui/ovix_unit_main.h"

int main(int argc, char** argv) {
    // In a Wayland session the program asks for X11 when the desktop offers
    // it, unless the user chose a platform.
    const std::vector<std::string> words(argv, argv + argc);
    if (!HasWindowSystem(ProcessEnvironment, words)) {
        std::fprintf(stderr, "%s\n", kNoWindowSystemText);
        return 1;
    }
    EnsureRuntimeFolder();
    std::string platformOption = "-platform";
    std::string platform = ChooseWindowPlatform(ProcessEnvironment, words);
    std::vector<char*> arguments(argv, argv + argc);
    if (!platform.empty()) arguments.insert(arguments.begin() + 1, {platformOption.data(), platform.data()});
    arguments.push_back(nullptr);
    int count = int(arguments.size()) - 1;

    TApplication app(count, arguments.data());
    // Lets the desktop match the window to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("corvalen"));
    // The data files live beside the executable.
    const QString folder = QCoreApplication::applicationDirPath();
    const std::string dataFolder = QFile::encodeName(folder).toStdString();
    // Copies that reach the same files through different paths (a folder of
    // links, the links' target folder) name the same folder to each other.
    const QString filesFolder = QFile::decodeName(QByteArray::fromStdString(RealDataFolder(dataFolder)));

    // One copy of the program writes a set of data files at a time. A second
    // copy hands over to the one that has them open and ends.
    DataFilesLock lock;
    const FolderLock::Result locked = lock.Take(dataFolder);
    if (locked == FolderLock::Result::HeldElsewhere) {
        if (TSingleInstance::AskRunningCopyToShow(filesFolder)) return 0;
        ReportAlreadyRunning(folder);
        return 1;
    }
    // Where the folder cannot be locked, a copy that answers still has it open.
    if (locked == FolderLock::Result::Unavailable && TSingleInstance::AskRunningCopyToShow(filesFolder, 1000))
        return 0;

    SiteStore store(dataFolder);
    // A second copy is answered from now on; its request shows the main window
    // once there is one.
    TovixMain* mainWindow = nullptr;
    TSingleInstance instance;
    instance.Listen(filesFolder, [&mainWindow] {
        if (mainWindow) mainWindow->ShowAndRaise();
    });

    TovixMain window(store);  // loads the store and makes the other windows
    mainWindow = &window;
    // Browsers with Corvalen's extension ask for the accounts of their pages here.
    TBrowserLinkService browsers(store, &window, [&window] { window.ShowAndRaise(); },
                                 [&window] { window.RefillKeepingSelection(); });
    browsers.Listen(QFile::encodeName(filesFolder).toStdString());
    window.SettingsDialog()->SetBrowsersCommand([&window, &dataFolder] {
        TBrowsersDialog dialog(dataFolder, window.SettingsDialog());
        dialog.exec();
    });
    window.show();
    // Ctrl+Alt+A types the login of the window in front (X11).
    TAutoType autoType(store, [&window] { window.ShowAndRaise(); }, &window);
    const int result = app.exec();
    mainWindow = nullptr;
    return result;
}

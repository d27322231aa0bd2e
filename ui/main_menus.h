// The main window's three menus: the tray icon's, the site list's context
// menu and the "Copy Data" button's. Each item runs the window's command for
// it; the menus are the window's children, so its keys reach their shortcuts.
// The site list's items have keys that work anywhere in the window and act on
// the selected row, as the menu opened on it does.
#pragma once

#include <QKeySequence>
#include <functional>

class QAction;
class QMenu;
class QWidget;

class MainMenus {
public:
    using Command = std::function<void()>;
    // The command behind each item.
    struct Commands {
        Command showFull, showSmall, about, help, exit, masterPassword, passwordHealth, lock;
        Command copyUsername, copyPassword, editSite, deleteSite, importSites, exportSites;
        Command copyEmail, copyAddress;
        // Shows the selected row's site in the detail panel.
        Command showSelected;
    };
    MainMenus(QWidget& window, const Commands& commands);

    QMenu* Tray() const { return popupTray_; }
    QMenu* SiteList() const { return popup_; }
    QMenu* CopyData() const { return popupMenu1_; }
    // Shows "Show Full" or "Show Small" of the tray menu; the shown one
    // becomes the default item.
    void SwitchTrayItems(bool offerFullWindow);
    // Every item that reads or changes a site waits for the unlock; "Lock" is
    // there only with a master password.
    void ShowLockState(bool vault, bool locked);

    // The keys of the site list's items, for the hints of the buttons that run the same commands.
    static QKeySequence EditKey();
    static QKeySequence DeleteKey();

private:
    QMenu* popupTray_ = nullptr;
    QMenu* popup_ = nullptr;
    QMenu* popupMenu1_ = nullptr;
    QAction* showFull1_ = nullptr;
    QAction* showSmall1_ = nullptr;
    QAction* masterPassword1_ = nullptr;
    QAction* passwordHealth1_ = nullptr;
    QAction* lock1_ = nullptr;
};

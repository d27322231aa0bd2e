/*
 * Builds the three menus once, in the constructor, and afterwards only switches the state of their
 * actions. Each item is connected to its own copy of a command, so the Commands passed in may be
 * gone once the constructor returns. The actions whose state is set one by one are kept as
 * members; the site list's are reached through their menu. SwitchTrayItems sets visibility and
 * ShowLockState enables the show items, so the two can be called in either order.
 */
#include "ui/main_menus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>
#include <utility>

namespace {

// The menu owns the action and is also the context of the connection, so both end with it. The
// command must hold a function, since calling an empty std::function throws.
QAction* AddItem(QMenu* menu, const char* objectName, const char* caption, const MainMenus::Command& command) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QLatin1String(objectName));
    QObject::connect(action, &QAction::triggered, menu, command);
    return action;
}

QAction* AddSeparator(QMenu* menu, const char* objectName) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QLatin1String(objectName));
    return separator;
}

// The item's key works anywhere in the window, also with the menu closed.
void AddWindowShortcut(QWidget& window, QAction* action, const QKeySequence& key) {
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    // The menu still owns the action; listing it in the window as well ties the shortcut to a
    // widget that is visible while the menu is closed.
    window.addAction(action);
}

}  // namespace

MainMenus::MainMenus(QWidget& window, const Commands& commands) {
    popupTray_ = new QMenu(&window);
    popupTray_->setObjectName(QStringLiteral("PopupTray"));
    showFull1_ = AddItem(popupTray_, "ShowFull1", "Show Full", commands.showFull);
    showSmall1_ = AddItem(popupTray_, "ShowSmall1", "Show Small", commands.showSmall);
    AddSeparator(popupTray_, "N2");
    AddItem(popupTray_, "About1", "About", commands.about);
    AddItem(popupTray_, "Help1", "Help", commands.help);
    // Below the program's own items: the master password's, "Lock" only with one.
    AddSeparator(popupTray_, "N5");
    masterPassword1_ = AddItem(popupTray_, "MasterPassword1", "Master Password...", commands.masterPassword);
    passwordHealth1_ = AddItem(popupTray_, "PasswordHealth1", "Password Health...", commands.passwordHealth);
    lock1_ = AddItem(popupTray_, "Lock1", "Lock", commands.lock);
    // The tray's Lock is also the main window's Ctrl+L.
    AddWindowShortcut(window, lock1_, QKeySequence(Qt::CTRL | Qt::Key_L));
    AddSeparator(popupTray_, "N3");
    AddItem(popupTray_, "Exit1", "Exit", commands.exit);
    // Both show items stay visible until SwitchTrayItems is first called.
    popupTray_->setDefaultAction(showFull1_);

    popup_ = new QMenu(&window);
    popup_->setObjectName(QStringLiteral("Popup"));
    // Opening the menu has shown the selected row already; its key shows it first.
    const auto ofSelected = [show = commands.showSelected](const Command& copy) {
        // Both functions are captured by value, because the action runs them long after the
        // constructor's arguments are gone.
        return [show, copy] {
            show();
            copy();
        };
    };
    QAction* copyUsername1 = AddItem(popup_, "CopyUsername1", "Copy Username", ofSelected(commands.copyUsername));
    QAction* copyPassword1 = AddItem(popup_, "CopyPassword1", "Copy Password", ofSelected(commands.copyPassword));
    AddSeparator(popup_, "N1");
    QAction* editWebSite1 = AddItem(popup_, "EditWebSite1", "Edit WebSite", commands.editSite);
    QAction* deleteWebSite1 = AddItem(popup_, "DeleteWebSite1", "Delete WebSite", commands.deleteSite);
    AddWindowShortcut(window, copyUsername1, QKeySequence(Qt::CTRL | Qt::Key_B));
    // The list's own copy of a cell would put a password on the clipboard unguarded.
    AddWindowShortcut(window, copyPassword1, QKeySequence(Qt::CTRL | Qt::Key_C));
    // Taken from EditKey(), as the delete key is from DeleteKey(), so that a button's hint names
    // the same key.
    AddWindowShortcut(window, editWebSite1, EditKey());
    AddWindowShortcut(window, deleteWebSite1, DeleteKey());
    // Below the list's own items: sites in and out as CSV files, also by key.
    AddSeparator(popup_, "N4");
    QAction* importSites1 = AddItem(popup_, "ImportSites1", "Import Sites...", commands.importSites);
    QAction* exportSites1 = AddItem(popup_, "ExportSites1", "Export Sites...", commands.exportSites);
    // Not kept in a member: ShowLockState reaches this second entry by going through the whole
    // menu.
    AddItem(popup_, "MasterPassword2", "Master Password...", commands.masterPassword);
    AddItem(popup_, "PasswordHealth2", "Password Health...", commands.passwordHealth);
    AddWindowShortcut(window, importSites1, QKeySequence(Qt::CTRL | Qt::Key_I));
    AddWindowShortcut(window, exportSites1, QKeySequence(Qt::CTRL | Qt::Key_E));

    popupMenu1_ = new QMenu(&window);
    popupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
    // These items run the bare copy commands, without showing the selected row first as the site
    // list's do.
    AddItem(popupMenu1_, "MenuItem1", "Copy Username", commands.copyUsername);
    AddItem(popupMenu1_, "MenuItem2", "Copy Password", commands.copyPassword);
    AddItem(popupMenu1_, "CopyEmail1", "Copy Email", commands.copyEmail);
    AddItem(popupMenu1_, "MenuItem3", "Copy WebSite Address", commands.copyAddress);
}

QKeySequence MainMenus::EditKey() { return QKeySequence(Qt::Key_F2); }
QKeySequence MainMenus::DeleteKey() { return QKeySequence(Qt::Key_Delete); }

// One of the two items is visible at a time: with false, "Show Small" appears and becomes the
// default, and "Show Full" is hidden.
void MainMenus::SwitchTrayItems(bool offerFullWindow) {
    showFull1_->setVisible(offerFullWindow);
    showSmall1_->setVisible(!offerFullWindow);
    popupTray_->setDefaultAction(offerFullWindow ? showFull1_ : showSmall1_);
}

void MainMenus::ShowLockState(bool vault, bool locked) {
    showSmall1_->setEnabled(!locked);
    masterPassword1_->setEnabled(!locked);
    passwordHealth1_->setEnabled(!locked);
    // Disabling an action also silences its shortcut, so Ctrl+C and Delete do nothing in the
    // window while the sites are locked.
    for (QAction* action : popup_->actions()) action->setEnabled(!locked);
    lock1_->setVisible(vault);
    // With a vault that is locked already, "Lock" stays visible but grey; without a vault it is
    // hidden and disabled.
    lock1_->setEnabled(vault && !locked);
}

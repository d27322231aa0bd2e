// The main window's side of the master password: the unlock view in the
// list's place while the sites are locked, and the locking and unlocking.
// Locking closes the windows over the sites and empties what shows them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/sitestore.h"

class MainMenus;
class QDialog;
class QLabel;
class QLineEdit;
class QWidget;
class TClipboardGuard;
class TIdleWatch;

class LockView {
public:
    // The window's parts that the lock shows, hides or turns off.
    struct Parts {
        // Takes the list's place while locked: the field, its button, and
        // under them why the last unlock failed.
        QWidget* unlockView;
        QLineEdit* password;
        QLabel* failure;
        QWidget* siteList;
        QWidget* siteDetails;
        // The commands that read or change a site.
        std::vector<QWidget*> siteCommands;
    };
    // clearSites empties the lists and the detail panel; panel is the compact
    // panel, closed with the dialogs.
    LockView(SiteStore& store, Parts parts, MainMenus& menus, TIdleWatch& idleWatch, TClipboardGuard& clipboard,
             QDialog& panel, std::function<void()> clearSites);

    // Shows the unlock view while the store is locked, the lists otherwise,
    // with the commands that need the sites enabled only then; the idle lock
    // watches only while there are sites to lock. The master password field
    // is emptied either way.
    void Show();
    // With a master password on: the open dialogs and the compact panel close
    // without saving, the lists and the detail panel empty, a password of ours
    // leaves the clipboard, and the store forgets the sites and the key.
    // Nothing without a master password or while locked already.
    void Lock();
    // Unlocks with the typed master password, and empties the field. Gives
    // what the unlock merged of the sync tool's conflicting copies, or
    // nothing while the sites stay locked; a refusal is said in the view.
    std::optional<ConflictMerge> Unlock();
    // Says in the view why the sites are locked (a failure met while they were read).
    void ShowFailure(const std::string& storeText);

private:
    // Closes every dialog and the compact panel, as Esc closes them.
    void CloseWindowsOverSites();

    SiteStore& store_;
    const Parts parts_;
    MainMenus& menus_;
    TIdleWatch& idleWatch_;
    TClipboardGuard& clipboard_;
    QDialog& panel_;
    const std::function<void()> clearSites_;
};

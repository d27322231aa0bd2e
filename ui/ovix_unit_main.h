// The main window: tool bar, site list, detail panel, tray icon.
#pragma once

#include <QMessageBox>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "store/site_details.h"
#include "store/sitestore.h"

class DataFileWatch;
class LockView;
class MainMenus;
class QDialog;
class QMenu;
class QSessionManager;
class SiteListModel;
class CompactSiteModel;
class SiteRows;
class TTrayIcon;
class TClipboardGuard;
class TIdleWatch;
class TScreenLockWatch;
class TovixMasterPassword;
class TPasswordHealth;
class QTimer;
class TovixSmall;
class TovixSett;
class TovixAdd;
class TovixEdit;
class TovixNet;
class TovixAbout;
class TovixSearch;
class TovixSplash;
namespace Ui {
class TovixMain;
}

class TovixMain : public QWidget {
    Q_OBJECT
public:
    // Creating the window loads the store, then makes the program's other
    // nine windows hidden, in the program's order, as its own: the compact
    // panel, Settings, Add, Edit, Links, About, Search, the splash window and
    // the Master Password dialog.
    // The dialogs hand back what the user entered; this window applies it to
    // the store and refills its lists.
    explicit TovixMain(SiteStore& store, QWidget* parent = nullptr);
    ~TovixMain() override;

    void LoadRegs();
    void FillList();
    void FillSearch();
    void ShowItem(int row);
    void SplashScreen();
    void SetFlat(bool flat);

    // The record number in the first column of the selected row, if a row is selected.
    std::optional<std::string> SelectedNumber() const;

    // The windows this window opens.
    TovixSmall* Panel() const { return panel_; }
    TovixSett* SettingsDialog() const { return settings_; }
    TovixAdd* AddDialog() const { return add_; }
    TovixEdit* EditDialog() const { return edit_; }
    TovixNet* LinksWindow() const { return links_; }
    TovixAbout* AboutWindow() const { return about_; }
    TovixSearch* SearchDialog() const { return search_; }
    TovixSplash* Splash() const { return splash_; }
    TovixMasterPassword* MasterPasswordDialog() const { return masterPassword_; }
    // Shows or hides the tray items "Show Full" and "Show Small" as a pair; the
    // shown one becomes the default item.
    void SwitchTrayItems(bool offerFullWindow);
    // Ends the run at once, without the exit question.
    void EndProgram();
    // Brings the main window to the front for a second copy of the program
    // started on the same files: shown as "Show Full" shows it when hidden,
    // restored, raised and activated when shown.
    void ShowAndRaise();

    // Reads the files again when they changed on disk (another program wrote
    // them) and shows the lists as they now are, keeping the selected site.
    // While a dialog is open this waits until it has closed.
    void CheckFilesOnDisk();
    bool ReloadWaiting() const;
    // Refills both lists, keeping the selected site of each by its number.
    void RefillKeepingSelection();
    // Selects the main list's row of this site and shows it; false when no row has it.
    bool SelectSite(const std::string& number);
    TTrayIcon* TrayIcon() const { return trayIcon_; }
    // Every copied password of the main window and the compact panel goes
    // through this, which takes it off the clipboard again.
    TClipboardGuard* ClipboardGuard() const { return clipboard_; }
    QMenu* PopupTray() const;
    // Lock the sites after the user left the program alone for a while, and
    // when the desktop's screen locks.
    TIdleWatch* IdleWatch() const { return idleWatch_; }
    TScreenLockWatch* ScreenLockWatch() const { return screenLockWatch_; }

    // Locking, with a master password on: the open dialogs and the compact
    // panel close without saving, the lists and the detail panel empty, a
    // password of ours leaves the clipboard, and the store forgets the sites
    // and the key. The unlock view then takes the list's place, and the
    // dialogs that held a site's texts or a master password are replaced by
    // new ones. Nothing without a master password or while locked already.
    void LockSites();
    // Shows the unlock view while the store is locked, the lists otherwise,
    // with the commands that need the sites enabled only then.
    void ShowLockState();

    // Commands, each reporting its own failure.
    // "Close Program" button (the door) and tray item "Exit"
    void ExitClick();
    // "Show Small Panel" tool button and tray item "Show Small"
    void ToolButton1Click();
    // "Program Settings" tool button
    void ToolButton2Click();
    // "Add New Site" tool button
    void ToolButton3Click();
    // "About" tool button and tray item "About"
    void ToolButton9Click();
    // "Internet Links" tool button
    void ToolButton10Click();
    // "Help" tool button and tray item "Help"
    void ToolButton12Click();
    // "Find Web" tool button
    void ToolButton13Click();
    // A click on the tray icon and tray item "Show Full"
    void ShowFull1Click();
    // A click in the site list: shows the selected site
    void ListView1Click();
    // A click on a column header of the site list: sorts by it
    void ListView1ColumnClick(int column);
    // "Show Search Results" button
    void SpeedButton1Click();
    // "Show All Sites" button
    void SpeedButton2Click();
    // "Go to WebSite" button
    void SpeedButton7Click();
    // "Copy Data" button
    void SpeedButton8Click();
    // "Edit WebSite" buttons and menu item
    void SpeedButton9Click();
    // "Delete Website" buttons and menu item
    void SpeedButton10Click();
    // "Copy Username" menu items
    void MenuItem1Click();
    // "Copy Password" menu items
    void MenuItem2Click();
    // "Copy WebSite Address" menu item
    void MenuItem3Click();
    // "Copy Email" menu item
    void CopyEmail1Click();
    // Sites in from another password keeper's CSV export, and every site out
    // to a CSV file: the site list's context menu, Ctrl+I and Ctrl+E.
    void ImportSites1Click();
    void ExportSites1Click();
    // Tray item and Ctrl+L "Lock"
    void Lock1Click();
    // "Unlock" button of the unlock view, and Enter in its field; the list
    // then takes the keyboard, on the site selected before the lock
    void UnlockClick();
    // Tray item, list menu item and Settings' "Master Password..."
    void MasterPassword1Click();
    // "Password Health..." menu items (site list and tray)
    void PasswordHealth1Click();

    // The question asked before the window closes; true allows the close.
    bool FormCloseQuery();
    int SortColumn() const { return sortColumn_; }

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Creation of the window: loads the store and applies two settings
    void FormCreate();
    void MakeWindows();
    void MakeAddDialog();
    void MakeEditDialog();
    void MakeSearchDialog();
    void MakeMasterPasswordDialog();
    // After a lock: the dialogs that held a site's texts or a master password
    // have their fields overwritten and emptied, and go; new ones, never
    // shown, take their places.
    void RenewDialogsAfterLock();
    // Every showing of the window: the splash once, then the lists refilled
    void FormShow();
    // The tray, site list and "Copy Data" menus, each item running its handler.
    void BuildMenus();
    void BuildListView();
    void ConnectCommands();
    // A handler run as a command: a failure goes to the error report.
    std::function<void()> Command(void (TovixMain::*handler)());
    void ShowFill(std::shared_ptr<const SiteRows> rows);
    // One short step of making the shown rows' text column ranks.
    void MakeRanksAhead();
    void FreeRanks();
    void ShowSite(const std::string& number);
    void LoadPictures();
    // The window a question or a refusal shows over.
    QWidget* MessageOwner();
    void SessionEndRequested(QSessionManager& manager);
    // Shows one of the program's windows modally over the main window; the
    // command waits until it closes.
    void ShowModal(QDialog* window);
    // True while window is up or its earlier showing has not returned yet (a
    // command reached again through the tray); a window that is up comes to
    // the front.
    static bool ModalShowingRuns(QDialog* window);
    // Empties both lists, the detail panel and the compact panel's site,
    // overwriting their texts.
    void ClearLists();

    std::unique_ptr<Ui::TovixMain> ui_;
    SiteStore& store_;
    // The site the detail panel shows; the copy commands take its texts.
    SiteDetails shownSite_;
    SiteListModel* listModel_ = nullptr;
    CompactSiteModel* compactModel_ = nullptr;
    TTrayIcon* trayIcon_ = nullptr;
    TClipboardGuard* clipboard_ = nullptr;
    QTimer* ranksAhead_ = nullptr;
    std::unique_ptr<MainMenus> menus_;
    TovixSmall* panel_ = nullptr;
    TovixSett* settings_ = nullptr;
    TovixAdd* add_ = nullptr;
    TovixEdit* edit_ = nullptr;
    TovixNet* links_ = nullptr;
    TovixAbout* about_ = nullptr;
    TovixSearch* search_ = nullptr;
    TovixSplash* splash_ = nullptr;
    TovixMasterPassword* masterPassword_ = nullptr;
    TPasswordHealth* health_ = nullptr;  // made when first asked for
    TIdleWatch* idleWatch_ = nullptr;
    TScreenLockWatch* screenLockWatch_ = nullptr;
    std::unique_ptr<DataFileWatch> fileWatch_;
    std::unique_ptr<LockView> lockView_;
    // The record number of the row selected when the sites were locked.
    std::optional<std::string> selectedBeforeLock_;
    bool splashShown_ = false;
    bool centred_ = false;
    bool ending_ = false;
    bool remapping_ = false;
    int sortColumn_ = 0;
};

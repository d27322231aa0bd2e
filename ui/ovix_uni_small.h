// The compact panel: an always-on-top stand-in for the main window with the
// site names, five detail lines of the selected site and copy commands.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "store/site_details.h"

class CompactSiteModel;
class TClipboardGuard;
class QMenu;
class SiteStore;
namespace Ui {
class TovixSmall;
}

class TovixSmall : public QDialog {
    Q_OBJECT
public:
    // sites is the list the main window fills; store gives the shown site's
    // details; passwords are copied through the main window's clipboard guard.
    TovixSmall(const SiteStore& store, CompactSiteModel* sites, TClipboardGuard& clipboard, QWidget* parent = nullptr);
    ~TovixSmall() override;

    // Every showing of the panel: the first site shown
    void FormShow();
    // A site chosen in the site list: its details shown
    void ListBox1Click();
    // "Copy UserName" menu item
    void CopyUserName1Click();
    // "Copy Password" menu item
    void CopyPassword1Click();
    // "Copy Email" menu item
    void CopyEmail1Click();
    // "Copy WebSite" menu item
    void CopyWebSite1Click();
    // "Go to WebSite" menu item
    void GotoWebSite1Click();
    // Clipboard button: the copy menu
    void SpeedButton1Click();
    // Door button: ends the program
    void SpeedButton2Click();
    // Monitor button: back to the main window
    void SpeedButton3Click();

    // The record number of the selected entry, if one is selected.
    std::optional<std::string> SelectedNumber() const;
    // Selects the entry of this site and shows it; the first entry when no
    // number is given or no entry has it.
    void SelectSite(const std::optional<std::string>& number);
    // Forgets the shown site: its lines and texts overwritten and emptied.
    void ClearSite();

    // The five lines of the detail list as shown.
    QStringList DetailLines() const;
    // The site the detail lines show; the copy commands take its texts.
    const SiteDetails& ShownSite() const { return shown_; }
    QMenu* PopupSmall() const { return popupSmall_; }

    void setVisible(bool visible) override;

signals:
    // The panel came up, its first site shown.
    void Opened();
    // The door button: the program ends at once.
    void EndProgramRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildMenu();

    const SiteStore& store_;
    CompactSiteModel* sites_;
    TClipboardGuard& clipboard_;
    std::unique_ptr<Ui::TovixSmall> ui_;
    SiteDetails shown_;
    QMenu* popupSmall_ = nullptr;
};

// The main window: tool bar, site list, detail panel, tray icon.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "sitestore.h"

class QMenu;

class TovixMain : public QWidget {
    Q_OBJECT
public:
    // Creating the window loads the store kept in dataFolder.
    explicit TovixMain(const std::string& dataFolder, QWidget* parent = nullptr);
    ~TovixMain() override;

    // The site store; the other windows read it and change it through its operations.
    SiteStore& Store();

    void LoadRegs();
    void FillList();
    void FillSearch();
    void ShowItem(int row);
    void OpenPopup(QWidget* control, QMenu* menu);
    void SplashScreen();
    void SetFlat(bool flat);

    // The record number in the first column of the selected row, if a row is selected.
    std::optional<std::string> SelectedNumber() const;

private:
    std::unique_ptr<SiteStore> store_;
};

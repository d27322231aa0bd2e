// A store on a fresh data folder, the dialogs made on it as the main window
// makes them, and helpers to drive modal dialogs from a test.
#pragma once

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "store/sitestore.h"
#include "window_test_support.h"

class TovixAdd;
class TovixEdit;
class TovixMain;
class TovixSearch;
class TovixSett;

// Settings that keep the splash window out of the way, plus whatever a test adds.
inline std::string SettingsText(const std::string& more = "") {
    return "[visual]\r\nsplash=0\r\n" + more;
}

class DialogTest : public ::testing::Test {
protected:
    // Writes the settings and loads a store from the folder as it stands.
    void Start(const std::string& settings = SettingsText());
    SiteStore& Store() { return *store_; }

    DataFolder folder;

private:
    std::unique_ptr<SiteStore> store_;
};

// The dialogs as the main window makes them, each handing what the user
// entered to store.
std::unique_ptr<TovixAdd> MakeAddDialog(SiteStore& store);
std::unique_ptr<TovixEdit> MakeEditDialog(SiteStore& store);
std::unique_ptr<TovixSearch> MakeSearchDialog(SiteStore& store);
std::unique_ptr<TovixSett> MakeSettingsDialog(SiteStore& store);

template <class Control>
Control* Find(QWidget* window, const char* name) {
    auto* control = window->findChild<Control*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// Shows dialog modally, runs steps once it is up and returns exec()'s result.
// A dialog that steps leave open is closed after a while, failing the test.
int RunModal(QDialog* dialog, std::function<void()> steps);

// A key pressed with the focus on control, the way a user presses it.
void PressKey(QWidget* control, int key);

// Selects the main list's row that carries the record number; false when none does.
bool SelectMainRow(const TovixMain* main, const std::string& number);

// Leaves the main list with no row selected.
void ClearMainSelection(const TovixMain* main);

// A program started on a fresh data folder, and helpers to drive its modal
// dialogs from a test.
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
#include <string>

#include "store/sitestore.h"
#include "ui/program_windows.h"
#include "window_test_support.h"

// Settings that keep the splash window out of the way, plus whatever a test adds.
inline std::string SettingsText(const std::string& more = "") {
    return "[visual]\r\nsplash=0\r\n" + more;
}

class DialogTest : public ::testing::Test {
protected:
    void TearDown() override { DestroyProgramWindows(); }

    // Starts the program's windows on the folder as it stands.
    void Start(const std::string& settings = SettingsText()) {
        folder.Write("settings.cvl", settings);
        CreateProgramWindows(folder.PathBytes());
    }
    SiteStore& Store();

    DataFolder folder;
};

template <class Control>
Control* Find(QWidget* window, const char* name) {
    auto* control = window->findChild<Control*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// Shows dialog modally, runs steps once it is up and returns exec()'s result.
// A dialog that steps leave open is closed after a while, failing the test.
int RunModal(QDialog* dialog, std::function<void()> steps);

// exec() for a dialog that must not open; one that does is closed again, failing the test.
int ExecExpectingNoShowing(QDialog* dialog);

// A key pressed with the focus on control, the way a user presses it.
void PressKey(QWidget* control, int key);

// Selects the main list's row that carries the record number; false when none does.
bool SelectMainRow(const std::string& number);

// Leaves the main list with no row selected.
void ClearMainSelection();

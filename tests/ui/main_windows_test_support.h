// Shared set-up of the main window and compact panel tests: sites written as
// data files, the nine windows created on them, and handles on the controls.
#pragma once

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/tray_icon.h"
#include "store/Coders.h"
#include "ui/ovix_uni_small.h"
#include "ui/ovix_unit_main.h"
#include "ui/program_windows.h"
#include "window_test_support.h"

struct TestSite {
    std::string number, name, address, user, email, subscribed, password;
    std::string added = "01.02.2020", changed = "03.04.2021";

    std::string Line() const {
        return number + "|" + name + "|" + address + "|" + user + "|" + email + "|" + subscribed + "|" + added + "|" +
               changed;
    }
};

inline const char* kQuietSettings = "[visual]\r\nsplash=0\r\n[main]\r\nexit=0\r\n";
inline const char* kAskingSettings = "[visual]\r\nsplash=0\r\n[main]\r\nexit=1\r\n";

class MainWindowsTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (ovixMain) DestroyProgramWindows();
    }

    void WriteSites(const std::vector<TestSite>& sites) {
        std::string lines, coded;
        for (const TestSite& site : sites) {
            lines += site.Line() + "\r\n";
            coded += EncodedPassword(site.password) + "\r\n";
        }
        folder.Write("passwords.cvl", lines);
        folder.Write("encoded.cvl", coded);
    }

    // Writes the sites, creates the windows and shows the main window.
    void Start(const std::vector<TestSite>& sites, const std::string& settings = kQuietSettings) {
        WriteSites(sites);
        folder.Write("settings.cvl", settings);
        StartOnFolder();
    }

    void StartOnFolder() {
        CreateProgramWindows(folder.PathBytes());
        ovixMain->show();
        Settle();
    }

    static QTableView* List() { return ovixMain->findChild<QTableView*>("ListView1"); }
    static QListView* CompactList() { return ovixSmall->findChild<QListView*>("ListBox1"); }
    static QString Label(const char* name) { return ovixMain->findChild<QLabel*>(name)->text(); }
    static QToolButton* MainButton(const char* name) { return ovixMain->findChild<QToolButton*>(name); }
    static QToolButton* PanelButton(const char* name) { return ovixSmall->findChild<QToolButton*>(name); }
    static QAction* Item(const char* name) { return ovixMain->findChild<QAction*>(name); }
    static QAction* PanelItem(const char* name) { return ovixSmall->findChild<QAction*>(name); }

    static QString Cell(int row, int column) {
        return List()->model()->index(row, column).data().toString();
    }
    static QStringList Column(int column) {
        QStringList texts;
        for (int row = 0; row < List()->model()->rowCount(); ++row) texts << Cell(row, column);
        return texts;
    }
    static QStringList CompactNames() {
        QStringList names;
        QAbstractItemModel* model = CompactList()->model();
        for (int row = 0; row < model->rowCount(); ++row) names << model->index(row, 0).data().toString();
        return names;
    }
    static int SelectedRow() {
        const QModelIndexList rows = List()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    // A click on a row, as the user makes it.
    static void ClickRow(int row) {
        QTableView* list = List();
        const QModelIndex index = list->model()->index(row, 1);
        list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        emit list->clicked(index);
    }
    static void ClickHeader(int column) { emit List()->horizontalHeader()->sectionClicked(column); }

    static QString ClipboardText() { return QGuiApplication::clipboard()->text(); }
    static void SetClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

    // Opens the compact panel from the tool bar, runs body while it is up, then
    // closes it with its monitor button.
    static void InPanel(const std::function<void()>& body) {
        bool ran = false;
        WhenModalShown([&](QWidget*) {
            ran = true;
            body();
            if (ovixSmall->isVisible()) PanelButton("SpeedButton3")->click();
        });
        MainButton("ToolButton1")->click();
        EXPECT_TRUE(ran);
    }

    // Runs the program's own event loop with action queued; the result is the
    // loop's exit code, 99 when the program did not end within a few seconds.
    static int RunProgramLoop(const std::function<void()>& action) {
        QTimer::singleShot(0, action);
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        safety.start(5000);
        return QCoreApplication::exec();
    }

    DataFolder folder;
};

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '{';
    for (const QString& text : texts) *out << '"' << text.toStdString() << "\" ";
    *out << '}';
}

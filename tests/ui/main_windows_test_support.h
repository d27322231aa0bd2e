// Shared set-up of the main window and compact panel tests: sites written as
// data files, the store and the nine windows made on them as the program makes
// them, and handles on the controls.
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
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/tray_icon.h"
#include "store/Coders.h"
#include "store/sitestore.h"
#include "ui/master_password.h"
#include "ui/ovix_uni_sett.h"
#include "ui/ovix_uni_small.h"
#include "ui/ovix_unit_add.h"
#include "ui/ovix_unit_edit.h"
#include "ui/ovix_unit_main.h"
#include "ui/ovix_unit_search.h"
#include "ui/unit_about.h"
#include "ui/unit_internet.h"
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

// The program as its start makes it: the store on a data folder, then the
// main window, which loads it and makes the other nine windows.
struct TestProgram {
    explicit TestProgram(const std::string& folder) : store(folder), main(store) {}
    SiteStore store;
    TovixMain main;
};

class MainWindowsTest : public ::testing::Test {
protected:
    void TearDown() override { Stop(); }

    void WriteSites(const std::vector<TestSite>& sites) {
        std::string lines, coded;
        for (const TestSite& site : sites) {
            lines += site.Line() + "\r\n";
            coded += EncodedPassword(site.password) + "\r\n";
        }
        folder.Write("passwords.cvl", lines);
        folder.Write("encoded.cvl", coded);
    }

    // Writes the sites, starts the program and shows the main window.
    void Start(const std::vector<TestSite>& sites, const std::string& settings = kQuietSettings) {
        WriteSites(sites);
        folder.Write("settings.cvl", settings);
        StartOnFolder();
    }

    void StartOnFolder() { StartOn(folder); }
    void StartOn(const DataFolder& data) {
        program_ = std::make_unique<TestProgram>(data.PathBytes());
        Main()->show();
        Settle();
    }
    // Ends the program's windows, as the end of its run does.
    void Stop() { program_.reset(); }

    SiteStore& Store() const { return program_->store; }
    TovixMain* Main() const { return &program_->main; }
    TovixSmall* Panel() const { return Main()->Panel(); }

    QTableView* List() const { return Main()->findChild<QTableView*>("ListView1"); }
    QListView* CompactList() const { return Panel()->findChild<QListView*>("ListBox1"); }
    QString Label(const char* name) const { return Main()->findChild<QLabel*>(name)->text(); }
    QToolButton* MainButton(const char* name) const { return Main()->findChild<QToolButton*>(name); }
    QToolButton* PanelButton(const char* name) const { return Panel()->findChild<QToolButton*>(name); }
    QAction* Item(const char* name) const { return Main()->findChild<QAction*>(name); }
    QAction* PanelItem(const char* name) const { return Panel()->findChild<QAction*>(name); }

    QString Cell(int row, int column) const { return List()->model()->index(row, column).data().toString(); }
    QStringList Column(int column) const {
        QStringList texts;
        for (int row = 0; row < List()->model()->rowCount(); ++row) texts << Cell(row, column);
        return texts;
    }
    QStringList CompactNames() const {
        QStringList names;
        QAbstractItemModel* model = CompactList()->model();
        for (int row = 0; row < model->rowCount(); ++row) names << model->index(row, 0).data().toString();
        return names;
    }
    int SelectedRow() const {
        const QModelIndexList rows = List()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    // A click on a row, or on a column header, with the mouse on the list itself.
    void ClickRow(int row) const {
        QTableView* list = List();
        const QModelIndex index = list->model()->index(row, 1);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }
    void ClickHeader(int column) const {
        QHeaderView* header = List()->horizontalHeader();
        const int middle = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(middle, header->height() / 2));
    }

    static QString ClipboardText() { return QGuiApplication::clipboard()->text(); }
    static void SetClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

    // Opens the compact panel from the tool bar, runs body while it is up, then
    // closes it with its monitor button.
    void InPanel(const std::function<void()>& body) const {
        bool ran = false;
        WhenModalShown([&](QWidget*) {
            ran = true;
            body();
            if (Panel()->isVisible()) PanelButton("SpeedButton3")->click();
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

private:
    std::unique_ptr<TestProgram> program_;
};

inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '{';
    for (const QString& text : texts) *out << '"' << text.toStdString() << "\" ";
    *out << '}';
}

/*
 * Builds a store on a test's data folder, makes dialogs whose callbacks pass the entered values to
 * that store, and drives dialogs and the main window's list from test code. Start has to run
 * before a test uses the store, because the store pointer is empty until then. The dialog
 * callbacks capture the store by reference, so the store must outlive the dialogs made on it.
 */
#include "dialog_test_support.h"

#include <QApplication>
#include <QTimer>

#include "store/site_entry.h"
#include "ui/ovix_uni_sett.h"
#include "ui/ovix_unit_add.h"
#include "ui/ovix_unit_edit.h"
#include "ui/ovix_unit_main.h"
#include "ui/ovix_unit_search.h"

void DialogTest::Start(const std::string& settings) {
    folder.Write("settings.cvl", settings);
    // A second call destroys the earlier store, and references taken from Store() before it no
    // longer hold.
    store_ = std::make_unique<SiteStore>(folder.PathBytes());
    store_->LoadRegs();
}

std::unique_ptr<TovixAdd> MakeAddDialog(SiteStore& store) {
    return std::make_unique<TovixAdd>(store, [&store](const SiteEntry& site) { store.AddSite(site); });
}

std::unique_ptr<TovixEdit> MakeEditDialog(SiteStore& store) {
    return std::make_unique<TovixEdit>(
        store, [&store](const std::string& number, const std::string& dateAdded, const SiteEntry& site) {
            ReplaceSiteEntry(store, number, dateAdded, site);
        });
}

std::unique_ptr<TovixSearch> MakeSearchDialog(SiteStore& store) {
    return std::make_unique<TovixSearch>([&store](const SearchRequest& request) {
        store.SearchSites(request.text, request.windowsText, request.byName, request.byAddress, request.byUser,
                          request.byEmail);
    });
}

std::unique_ptr<TovixSett> MakeSettingsDialog(SiteStore& store) {
    return std::make_unique<TovixSett>(store, [&store](const ProgramSettings& values) { store.SaveSettings(values); });
}

int RunModal(QDialog* dialog, std::function<void()> steps) {
    // Registered before exec(), which blocks until the dialog closes.
    WhenModalShown([steps](QWidget*) { steps(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Fires inside exec()'s own event loop. The rejection ends that loop, so the test run goes on
    // with the failure recorded.
    QObject::connect(&watchdog, &QTimer::timeout, dialog, [dialog] {
        ADD_FAILURE() << "the dialog stayed open";
        dialog->reject();
    });
    watchdog.start(15000);
    return dialog->exec();
}

void PressKey(QWidget* control, int key) {
    control->setFocus();
    // Through the window system: the key reaches the window before the control.
    QTest::keyClick(control->window()->windowHandle(), Qt::Key(key));
}

bool SelectMainRow(const TovixMain* main, const std::string& number) {
    auto* view = main->findChild<QAbstractItemView*>(QStringLiteral("ListView1"));
    if (!view || !view->model()) return false;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // The text must match exactly, and the first matching row wins: "7" does not find a row
        // that shows "07".
        if (model->data(index).toString() == QString::fromStdString(number)) {
            view->setCurrentIndex(index);
            view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return true;
        }
    }
    return false;
}

void ClearMainSelection(const TovixMain* main) {
    auto* view = main->findChild<QAbstractItemView*>(QStringLiteral("ListView1"));
    ASSERT_NE(view, nullptr);
    // clear() drops the current index as well as the selection, which clearSelection() would not.
    view->selectionModel()->clear();
}

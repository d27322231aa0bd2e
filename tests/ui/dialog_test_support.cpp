#include "dialog_test_support.h"

#include <QApplication>
#include <QTimer>

#include "ui/ovix_unit_main.h"

SiteStore& DialogTest::Store() {
    return ovixMain->Store();
}

namespace {

int ExecWithWatchdog(QDialog* dialog, int timeoutMs) {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, dialog, [dialog] {
        ADD_FAILURE() << "the dialog stayed open";
        dialog->reject();
    });
    watchdog.start(timeoutMs);
    return dialog->exec();
}

}  // namespace

int RunModal(QDialog* dialog, std::function<void()> steps) {
    WhenModalShown([steps](QWidget*) { steps(); });
    return ExecWithWatchdog(dialog, 15000);
}

int ExecExpectingNoShowing(QDialog* dialog) {
    return ExecWithWatchdog(dialog, 500);
}

void PressKey(QWidget* control, int key) {
    control->setFocus();
    QTest::keyClick(control, Qt::Key(key));
}

bool SelectMainRow(const std::string& number) {
    auto* view = ovixMain->findChild<QAbstractItemView*>(QStringLiteral("ListView1"));
    if (!view || !view->model()) return false;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (model->data(index).toString() == QString::fromStdString(number)) {
            view->setCurrentIndex(index);
            view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return true;
        }
    }
    return false;
}

void ClearMainSelection() {
    auto* view = ovixMain->findChild<QAbstractItemView*>(QStringLiteral("ListView1"));
    ASSERT_NE(view, nullptr);
    view->selectionModel()->clear();
}

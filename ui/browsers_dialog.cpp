/*
 * Lists the stored browser associations and lets the user take one away. Fill and RemoveClick each
 * build their own BrowserAccess on the data folder, so the dialog keeps no copy of the
 * associations beyond the rows it shows. The id in a row's third column is what ties the selected
 * row to its stored association.
 */
#include "ui/browsers_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "browser_link/browser_access.h"
#include "platform/error_report.h"
#include "platform/text_codec.h"
#include "store/store_errors.h"
#include "ui/message_box.h"

TBrowsersDialog::TBrowsersDialog(std::string dataFolder, QWidget* parent)
    : QDialog(parent), dataFolder_(std::move(dataFolder)), list_(new QTreeWidget(this)),
      remove_(new QPushButton(QStringLiteral("&Remove"), this)) {
    setObjectName(QStringLiteral("TBrowsersDialog"));
    setWindowTitle(QStringLiteral("Browsers"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Browsers allowed to ask Corvalen for the accounts of their pages:"), this));
    list_->setObjectName(QStringLiteral("BrowserList"));
    list_->setHeaderLabels({QStringLiteral("Browser"), QStringLiteral("Allowed on"), QStringLiteral("Id")});
    list_->setRootIsDecorated(false);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    remove_->setObjectName(QStringLiteral("RemoveButton"));
    buttons->addWidget(remove_);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(remove_, &QPushButton::clicked, this, [this] { RemoveClick(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Remove follows the selection, so it can be clicked only while a row is selected.
    connect(list_, &QTreeWidget::itemSelectionChanged, this,
            [this] { remove_->setEnabled(!list_->selectedItems().isEmpty()); });
    resize(520, 260);
    Fill();
}

void TBrowsersDialog::Fill() {
    list_->clear();
    for (const Association& association : BrowserAccess(dataFolder_).Associations())
        list_->addTopLevelItem(new QTreeWidgetItem(
            {StoreText(association.browser), StoreText(association.added), QString::fromStdString(association.id)}));
    // A freshly filled list has no row selected yet.
    remove_->setEnabled(false);
}

void TBrowsersDialog::RemoveClick() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return;
    // Column 2 is where Fill puts the id, so a change in the column order must be made here too.
    const std::string id = selected.front()->text(2).toStdString();
    try {
        BrowserAccess(dataFolder_).Remove(id);
    } catch (const StoreError& error) {
        ShowMessage(this, QMessageBox::Critical, kProgramTitle, QString::fromStdString(error.what()));
    }
    // Filled again after a failed removal as well, so the list shows what is stored, not what the
    // click intended.
    Fill();
}

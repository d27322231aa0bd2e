// The main window's site list: six columns over the rows of the last fill,
// shown in the order of the last column sort.
#pragma once

#include <QAbstractTableModel>
#include <memory>
#include <string>
#include <vector>

#include "lists/site_rows.h"

class SiteListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(std::shared_ptr<const SiteRows> rows);
    const std::shared_ptr<const SiteRows>& Rows() const { return rows_; }
    // Sorts the shown rows by a column, ascending; selections move with their rows.
    void SortBy(int column);
    // The record number of the shown row at this position.
    std::string NumberAt(int viewRow) const;
    // The fill row shown at this position.
    int FillRowAt(int viewRow) const { return order_.size() ? order_[std::size_t(viewRow)] : viewRow; }

    static const char* ColumnCaption(int column);
    static int ColumnWidth(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::shared_ptr<const SiteRows> rows_;
    int count_ = 0;
    // Position shown -> fill row; none while the rows are in fill order.
    PageArray<int> order_;
};

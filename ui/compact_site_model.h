// The compact panel's site list: the site names of the last fill, in fill
// order, read from the same fill as the main list.
#pragma once

#include <QAbstractListModel>
#include <memory>
#include <string>

#include "lists/site_rows.h"

class CompactSiteModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void SetRows(std::shared_ptr<const SiteRows> rows);
    // The record number carried by the entry at this position.
    std::string NumberAt(int entry) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::shared_ptr<const SiteRows> rows_;
};

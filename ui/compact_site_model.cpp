/*
 * Serves the site names of a shared SiteRows as a flat list; SetRows swaps the rows inside a model
 * reset, so views read everything anew.
 */
#include "ui/compact_site_model.h"

#include "ui/shown_text.h"

void CompactSiteModel::SetRows(std::shared_ptr<const SiteRows> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Needs rows from SetRows first; entry counts from 0.
std::string CompactSiteModel::NumberAt(int entry) const {
    return rows_->Number(entry);
}

int CompactSiteModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !rows_ ? 0 : rows_->Count();
}

QVariant CompactSiteModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || !rows_) return {};
    return ShownStoreText(rows_->Field(index.row(), kSiteNameField));
}

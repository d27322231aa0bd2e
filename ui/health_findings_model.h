// The rows of the Password Health window: one finding a row, worst first,
// as the report gave them.
#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "store/password_health.h"

class HealthFindingsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    enum Column { kSiteColumn, kAddressColumn, kUserColumn, kReasonColumn, kColumnCount };

    void SetFindings(std::vector<HealthFinding> findings);
    const std::vector<HealthFinding>& Findings() const { return findings_; }
    // The record number of the site on this row.
    const std::string& NumberAt(int row) const { return findings_[std::size_t(row)].number; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<HealthFinding> findings_;
};

/*
 * Presents password findings as a read-only table, one row each in the order received. SetFindings
 * replaces them all inside a model reset, and data and headerData then answer the view from the
 * vector and a fixed caption list.
 */
#include "ui/health_findings_model.h"

#include "ui/shown_text.h"

void HealthFindingsModel::SetFindings(std::vector<HealthFinding> findings) {
    beginResetModel();
    findings_ = std::move(findings);
    endResetModel();
}

int HealthFindingsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(findings_.size());
}

int HealthFindingsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant HealthFindingsModel::data(const QModelIndex& index, int role) const {
    // The tooltip repeats the cell's text, so a value cut off by a narrow column can still be
    // read.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    const HealthFinding& finding = findings_[std::size_t(index.row())];
    switch (index.column()) {
    case kSiteColumn: return OneLine(ShownStoreText(finding.siteName));
    case kAddressColumn: return OneLine(ShownStoreText(finding.siteAddress));
    case kUserColumn: return OneLine(ShownStoreText(finding.userName));
    case kReasonColumn: return QString::fromStdString(finding.reason);
    default: return {};
    }
}

QVariant HealthFindingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Captions must stay in the order of the Column enum, one for each column: section 1 is
    // kAddressColumn, "Address".
    static const char* const kCaptions[] = {"Site", "Address", "User name", "Reason"};
    return section >= 0 && section < kColumnCount ? QString::fromLatin1(kCaptions[section]) : QVariant();
}

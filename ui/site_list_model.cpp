/*
 * Serves the rows of one fill to a table view, with column sorting laid over them. The rows
 * themselves are never moved: order_ maps a position shown to a fill row, and data() and
 * NumberAt() both go through FillRowAt(), so they agree on which row is meant.
 */
#include "ui/site_list_model.h"

#include "ui/shown_text.h"

namespace {
constexpr int kColumnCount = 6;
constexpr const char* kCaptions[kColumnCount] = {"Num", "WebSite", "User Name", "Password", "Email", "Subscribed"};
constexpr int kWidths[kColumnCount] = {50, 160, 100, 90, 90, 60};
}  // namespace

// The column is not checked here or in ColumnWidth(); it must be 0 to 5.
const char* SiteListModel::ColumnCaption(int column) { return kCaptions[column]; }
int SiteListModel::ColumnWidth(int column) { return kWidths[column]; }

void SiteListModel::SetRows(std::shared_ptr<const SiteRows> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    count_ = rows_ ? rows_->Count() : 0;
    // An empty order means fill order, so new rows drop the last sort.
    order_ = PageArray<int>();
    endResetModel();
}

void SiteListModel::SortBy(int column) {
    if (!rows_ || count_ == 0) return;
    const std::size_t count = std::size_t(count_);
    PageArray<int> sorted;
    sorted.Resize(count);
    SortRows(*rows_, column, order_.size() ? order_.data() : nullptr, count, sorted.data());
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read only after the signal above, since views may create persistent indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    if (!before.isEmpty()) {
        // Where each fill row is shown after the sort, to move persistent indexes.
        PageArray<int> shownAt;
        shownAt.Resize(count);
        // The inverse of the sorted order: sorted {2, 0, 1} gives shownAt {1, 2, 0}.
        for (std::size_t position = 0; position < count; ++position) shownAt[std::size_t(sorted[position])] = int(position);
        for (const QModelIndex& index : before) {
            // FillRowAt() must still read the old order here, so order_ is replaced only after
            // this loop.
            after.push_back(index.isValid() ? createIndex(shownAt[std::size_t(FillRowAt(index.row()))], index.column())
                                            : QModelIndex());
        }
    }
    order_ = std::move(sorted);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::string SiteListModel::NumberAt(int viewRow) const {
    return rows_->Number(FillRowAt(viewRow));
}

int SiteListModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : count_;
}

int SiteListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant SiteListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || !rows_) return {};
    // Passwords are decoded here, for the rows on screen only, and only as
    // far as a cell can show them.
    return ShownStoreText(ColumnBytes(*rows_, FillRowAt(index.row()), index.column(), kShownBytes));
}

QVariant SiteListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount) return {};
    return QString::fromLatin1(kCaptions[section]);
}

Qt::ItemFlags SiteListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

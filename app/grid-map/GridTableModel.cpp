/*
 * Presents the controller's rows to a Qt table view without copying them; only the column list and
 * the highlight colour are stored here. Section 0 is the time column, so a data column at section
 * n is columns_[n - 1]. Because rows are read live, reload() has to follow a change of the
 * controller's rows, while a moved highlight needs only refreshHighlight().
 */
#include "GridTableModel.hpp"

#include <QFontDatabase>

namespace veltrana::app {

GridTableModel::GridTableModel(const GridController& controller, QObject* parent)
    : QAbstractTableModel(parent), controller_(controller)
{
}

// The reset makes attached views ask again for row and column counts and drop their old indexes.
void GridTableModel::reload(std::vector<GridColumn> columns)
{
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

// The previously highlighted row is not remembered, so the whole table is reported as changed,
// limited to the background role. An empty table has no valid corner indexes and is left out.
void GridTableModel::refreshHighlight()
{
    if (rowCount() == 0 || columnCount() == 0) return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

// Section 1 gives columns_[0].id; a section outside the table falls back to the time column's id.
QString GridTableModel::columnId(int section) const
{
    if (section <= 0 || section > static_cast<int>(columns_.size())) return kGridTimeColumnId;
    return columns_[static_cast<std::size_t>(section - 1)].id;
}

// Row ids need not equal table positions, hence the linear search; the first match wins.
std::optional<int> GridTableModel::rowOf(int rowId) const
{
    const auto& rows = controller_.rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == rowId) return static_cast<int>(i);
    return std::nullopt;
}

int GridTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(controller_.rows().size());
}

int GridTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size()) + 1;
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const DataRow& row = controller_.rows()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: {
        if (index.column() == 0) return row.time;
        // find() gives a null pointer when the row has no value for this column, which shows as
        // "-".
        const QString* found = row.sensorValues.find(columns_[static_cast<std::size_t>(index.column() - 1)].id);
        return found ? *found : QStringLiteral("-");
    }
    case Qt::FontRole:
        if (index.column() == 0) return {};
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    case Qt::BackgroundRole:
        if (controller_.highlightedRowId() == row.id) return highlightColor_;
        return {};
    case Qt::TextAlignmentRole: return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    const QString title =
        section == 0 ? kGridTimeColumnId : columns_[static_cast<std::size_t>(section - 1)].title;
    if (role == Qt::DisplayRole) return title;
    if (role == Qt::ToolTipRole) return QStringLiteral("Click to sort by ") + title;
    return {};
}

}  // namespace veltrana::app

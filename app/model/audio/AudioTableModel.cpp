/*
 * Answers item views from a single Table value whose columns carry functions of the row number, so
 * no cell text is stored here. The setRows template wraps an entry list into such functions and
 * hands the result to replace, which swaps the whole table inside a model reset. From then on data
 * and headerData look up the column and compute the answer for the requested role. Row and column
 * counts come from that same table, so they cannot disagree with the cells.
 */
#include "model/audio/AudioTableModel.hpp"

#include "model/audio/AudioReading.hpp"

namespace veltrana::app {

namespace {

constexpr int stretchIndent = 8;

// Given as an int, the form every item view and delegate reads.
Qt::Alignment qtAlignment(AudioColumnAlignment alignment)
{
    switch (alignment) {
    case AudioColumnAlignment::center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case AudioColumnAlignment::trailing: return Qt::AlignTrailing | Qt::AlignVCenter;
    // Leading leaves the switch and shares the final return, which also covers a value outside the
    // enumerators.
    case AudioColumnAlignment::leading: break;
    }
    return Qt::AlignLeading | Qt::AlignVCenter;
}

}  // namespace

AudioTableModel::AudioTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void AudioTableModel::replace(Table table)
{
    // The swap must stay between begin and end: views drop their indexes and re-read the counts,
    // which may both change.
    beginResetModel();
    table_ = std::move(table);
    endResetModel();
}

// The table is flat, so a valid parent, which is a cell, has no children.
int AudioTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : table_.rows; }

int AudioTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(table_.columns.size());
}

int AudioTableModel::headerIndent(const Column& column)
{
    // A set indent of 0 differs from none: on a stretching column it gives 0 instead of 8.
    if (column.indent) return *column.indent;
    return column.width ? 0 : stretchIndent;
}

QVariant AudioTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= table_.rows || index.column() >= columnCount()) return {};
    const Column& column = table_.columns[static_cast<std::size_t>(index.column())];
    const int row = index.row();
    const bool icon = static_cast<bool>(column.isEnabled);
    switch (role) {
    case Qt::DisplayRole:
        // An icon cell has no text even if the column also has a value function.
        if (icon) return {};
        if (column.value) return column.value(row);
        if (column.rowNumber) return QString::number(row + 1);
        return QString();
    case Qt::TextAlignmentRole: return static_cast<int>(qtAlignment(column.alignment));
    case EnabledRole: return icon ? QVariant(column.isEnabled(row)) : QVariant();
    case SymbolNameRole: return icon ? QVariant(audio_reading::enabledSymbolName(column.isEnabled(row))) : QVariant();
    case RowBackgroundRole:
        return static_cast<int>(table_.tintedRow && table_.tintedRow(row) ? AudioRowBackground::accentTint
                                                                          : AudioRowBackground::clear);
    case CellStyleRole: return static_cast<int>(column.style);
    case SingleLineRole: return column.singleLine;
    // Just the cell drops the indent; the caption above an icon column still follows headerIndent.
    case IndentRole: return icon ? 0 : headerIndent(column);
    default: return {};
    }
}

QVariant AudioTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    const Column& column = table_.columns[static_cast<std::size_t>(section)];
    switch (role) {
    case Qt::DisplayRole: return column.label;
    case Qt::TextAlignmentRole: return static_cast<int>(qtAlignment(column.alignment));
    case IndentRole: return headerIndent(column);
    case ColumnWidthRole: return column.width ? QVariant(*column.width) : QVariant();
    default: return {};
    }
}

QHash<int, QByteArray> AudioTableModel::roleNames() const
{
    // Starting from the base names keeps "display" and the other standard roles available.
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(EnabledRole, "enabled");
    names.insert(SymbolNameRole, "symbolName");
    names.insert(RowBackgroundRole, "rowBackground");
    names.insert(CellStyleRole, "cellStyle");
    names.insert(SingleLineRole, "singleLine");
    names.insert(IndentRole, "indent");
    names.insert(ColumnWidthRole, "columnWidth");
    return names;
}

}  // namespace veltrana::app

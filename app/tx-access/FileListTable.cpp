/*
 * Supplies a file table with its cells and its sort order. The model holds a flat list of entries,
 * replaced as a whole by setEntries, and answers each role by column; one constructor flag
 * switches between the log and the setup form. The proxy orders rows by the entries' raw dates,
 * byte counts and names, not by the text shown. It casts its source model without a check, so it
 * must be placed directly on a FileListTableModel.
 */
#include "FileListTable.hpp"

#include "SymbolIcon.hpp"

#include <QFont>
#include <QFontDatabase>
#include <QLocale>

namespace veltrana::app {

FileListTableModel::FileListTableModel(bool withOpenColumn, QObject* parent)
    : QAbstractTableModel(parent), withOpenColumn_(withOpenColumn)
{
}

bool FileListTableModel::setEntries(const QList<FileListEntry>& entries)
{
    // An unchanged list skips the reset, which would make attached views drop their selection. The
    // result tells the caller whether anything changed.
    if (entries == entries_) return false;
    beginResetModel();
    entries_ = entries;
    endResetModel();
    return true;
}

int FileListTableModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int FileListTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    // The count is the last column's number plus one, so openColumn must stay the highest number,
    // directly after sizeColumn.
    return withOpenColumn_ ? openColumn + 1 : sizeColumn + 1;
}

QString FileListTableModel::fileSymbolName(const FileListEntry& entry) const
{
    // Logs are plain documents; setups show a setup document, their
    // transmitter backups a restore mark.
    if (withOpenColumn_) return QStringLiteral("doc.text");
    return entry.category == u"Backup" ? QStringLiteral("clock.arrow.circlepath") : QStringLiteral("doc.badge.gearshape");
}

QVariant FileListTableModel::data(const QModelIndex& index, int role) const
{
    // A row past the end yields an empty value instead of reaching at(), which requires a valid
    // position.
    if (!index.isValid() || index.row() >= entries_.size()) return {};
    const FileListEntry& entry = entries_.at(index.row());
    const bool backup = entry.category == u"Backup";
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case modelColumn: return entry.modelName;
        case modifiedColumn: return entry.dateModified;
        case filenameColumn: return entry.filename;
        case sizeColumn: return entry.size;
        default: return {};
        }
    case Qt::ToolTipRole:
        // A name shortened in a narrow window reads whole here.
        if (index.column() == filenameColumn) return entry.url;
        if (index.column() == modelColumn) return entry.modelName;
        return {};
    case Qt::DecorationRole:
        if (index.column() == filenameColumn) return symbolIcon(fileSymbolName(entry));
        return {};
    // Gives the name behind the icon as text, from the same function, so the two cannot disagree.
    case symbolNameRole:
        if (index.column() == filenameColumn) return fileSymbolName(entry);
        return {};
    case Qt::FontRole:
        if (index.column() == filenameColumn) {
            QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            // A backup's name is set at 85 percent, so 10 points become 8.5.
            if (backup) font.setPointSizeF(font.pointSizeF() * 0.85);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == sizeColumn) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant FileListTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case modelColumn: return QStringLiteral("Model");
    case modifiedColumn: return QStringLiteral("Modified");
    case filenameColumn: return QStringLiteral("Filename");
    case sizeColumn: return QStringLiteral("Size");
    default: return QString();
    }
}

FileListSortProxy::FileListSortProxy(QObject* parent) : QSortFilterProxyModel(parent)
{
    // The C locale's collator compares code points and ignores the numeric
    // mode, so log10 would come before log2; English orders as a browser does.
    if (QLocale().language() == QLocale::C) collator_ = QCollator(QLocale(QLocale::English));
    // Set after the possible replacement above, since assigning a new collator would discard both
    // modes.
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

Qt::SortOrder FileListSortProxy::firstOrder(int column)
{
    return column == FileListTableModel::modifiedColumn ? Qt::DescendingOrder : Qt::AscendingOrder;
}

// A newly chosen column starts in its first order and a repeated click flips it: Modified gives
// newest first, Modified again oldest first, then Size smallest first.
void FileListSortProxy::headerClicked(int column)
{
    if (column == FileListTableModel::openColumn) return;
    Qt::SortOrder order = firstOrder(column);
    if (column == sortColumn()) order = sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sort(column, order);
}

bool FileListSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const auto* model = static_cast<const FileListTableModel*>(sourceModel());
    // The proxy passes source indexes here, so their rows address the entries directly, whatever
    // order is on screen.
    const FileListEntry& a = model->entries().at(left.row());
    const FileListEntry& b = model->entries().at(right.row());
    switch (left.column()) {
    case FileListTableModel::modifiedColumn:
        // Files without a date sort as the oldest.
        if (!a.rawDate || !b.rawDate) return !a.rawDate && b.rawDate;
        return *a.rawDate < *b.rawDate;
    // Compares bytes because the shown text would mislead: as text, "10 KB" comes before "9 KB".
    case FileListTableModel::sizeColumn: return a.sizeBytes < b.sizeBytes;
    case FileListTableModel::modelColumn: return collator_.compare(a.modelName, b.modelName) < 0;
    default: return collator_.compare(a.filename, b.filename) < 0;
    }
}

}  // namespace veltrana::app

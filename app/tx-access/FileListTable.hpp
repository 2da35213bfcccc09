#pragma once

#include "FileListEntry.hpp"

#include <QAbstractTableModel>
#include <QCollator>
#include <QList>
#include <QSortFilterProxyModel>

namespace veltrana::app {

// The rows of one TX Access file list; the entries are replaced whole when
// the listing changes and left alone when it reads the same.
class FileListTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { modelColumn, modifiedColumn, filenameColumn, sizeColumn, openColumn };
    // The symbol name behind a Filename cell's icon.
    static constexpr int symbolNameRole = Qt::UserRole + 1;

    explicit FileListTableModel(bool withOpenColumn, QObject* parent = nullptr);

    // True when the rows changed.
    bool setEntries(const QList<FileListEntry>& entries);
    const QList<FileListEntry>& entries() const { return entries_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // The log list is the one with an Open column.
    QString fileSymbolName(const FileListEntry& entry) const;

    QList<FileListEntry> entries_;
    bool withOpenColumn_;
};

// Sorts by the column's key: names as a file browser does (numbers by value,
// letter case ignored), dates by the date, sizes by the byte count. A first
// click on a header takes the column's own direction (newest first for
// "Modified"), the next click on it reverses.
class FileListSortProxy : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit FileListSortProxy(QObject* parent = nullptr);

    static Qt::SortOrder firstOrder(int column);
    // What a click on the header of `column` does to the current sort.
    void headerClicked(int column);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QCollator collator_;
};

}  // namespace veltrana::app

/*
 * Computes the texts, symbol and badge of a file's list row once and serves the rows through a Qt
 * list model. Setting the files rebuilds every row inside a model reset, while moving the active
 * mark only touches the flags that change. Files and rows are parallel vectors, so an index into
 * one must stay good for the other.
 */
#include "model/home/LibraryFileRow.hpp"

#include "model/settings/LibrarySettings.hpp"

#include <QLocale>

namespace veltrana::app {

QString libraryFileFormatLabel(LibraryFileType type)
{
    switch (type) {
    case LibraryFileType::tlm: return QStringLiteral("Spektrum TLM");
    case LibraryFileType::csv: return QStringLiteral("FrSky CSV");
    case LibraryFileType::tlmx: return QStringLiteral("Veltrana");
    case LibraryFileType::ispm: return QStringLiteral("Setup (ISPM)");
    }
    return {};
}

LibraryFileRow LibraryFileRow::make(const LibraryFile& file, bool isActive)
{
    LibraryFileRow row;
    row.symbol = libraryFileTypeSymbol(file.fileType);
    row.symbolColor = libraryFileTypeColorName(file.fileType);
    row.formatLabel = libraryFileFormatLabel(file.fileType);
    row.sizeText = libraryFileSizeText(file.fileSize);
    row.isActive = isActive;
    if (file.fileType == LibraryFileType::ispm) {
        row.titleTexts = {file.versionLabel()};
        return row;
    }
    // Has to come before the lines below, which dereference the date. An undated log therefore
    // gets no badge either, however many sessions it holds.
    if (!file.fileDate) {
        row.titleTexts = {file.fileName};
        return row;
    }
    const QLocale locale;
    row.titleTexts = {locale.toString(file.fileDate->date(), QLocale::ShortFormat),
                      locale.toString(file.fileDate->time(), QLocale::ShortFormat)};
    if (const std::optional<int> session = file.sessionNumber()) {
        // A session number wins over the count. A missing count reads as 0, so a TLMX log needs at
        // least 2 sessions for this badge.
        row.badge = QStringLiteral("Session %1").arg(*session);
    } else if (file.fileType == LibraryFileType::tlmx && file.tlmxSessionCount.value_or(0) >= 2) {
        row.badge = QStringLiteral("Multi-Session");
    }
    return row;
}

LibraryFileListModel::LibraryFileListModel(QObject* parent) : QAbstractListModel(parent) {}

void LibraryFileListModel::setFiles(std::vector<LibraryFile> files, const std::optional<QString>& activePath)
{
    beginResetModel();
    files_ = std::move(files);
    activePath_ = activePath;
    rows_.clear();
    rows_.reserve(files_.size());
    // An empty optional equals no url, so without an active path no row is marked.
    for (const LibraryFile& file : files_) rows_.push_back(LibraryFileRow::make(file, activePath_ == file.url));
    endResetModel();
}

void LibraryFileListModel::setActivePath(const std::optional<QString>& activePath)
{
    if (activePath_ == activePath) return;
    activePath_ = activePath;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const bool active = activePath_ == files_[i].url;
        if (rows_[i].isActive == active) continue;
        rows_[i].isActive = active;
        // Moving the mark from row 2 to row 5 repaints just those two rows, and the view keeps its
        // selection, which a reset would clear.
        const QModelIndex changed = index(static_cast<int>(i));
        emit dataChanged(changed, changed);
    }
}

int LibraryFileListModel::rowCount(const QModelIndex& parent) const
{
    // A list item has no children; reporting rows for a valid parent would make the list appear
    // nested inside itself.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant LibraryFileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (role == Qt::DisplayRole) return rows_[row].titleTexts.join(QLatin1Char(' '));
    if (role == Qt::ToolTipRole) return files_[row].fileName;
    return {};
}

}  // namespace veltrana::app

/*
 * Turns library models and files into the texts, symbol names and colour names of the settings
 * page, and serves them through two table models. Each table model holds its own contents,
 * replaced as a whole inside a model reset, so views never see a half-changed table. A data
 * request is resolved by column first and role second; an empty QVariant means the cell has
 * nothing for that role. The models table has fixed columns, while the files table looks each
 * position up in a column list chosen at construction.
 */
#include "model/settings/LibrarySettings.hpp"
#include "model/support/RawValueLookup.hpp"

#include <QLocale>

#include <algorithm>

namespace veltrana::app {
namespace {

QString emDash() { return QStringLiteral("\u2014"); }

}  // namespace

QString librarySettingsTabRawValue(LibrarySettingsTab tab)
{
    // There is no default branch, so compilers can warn when a new tab is left out; a value
    // outside the enum falls through to the null string.
    switch (tab) {
    case LibrarySettingsTab::models: return QStringLiteral("models");
    case LibrarySettingsTab::modelFiles: return QStringLiteral("modelFiles");
    case LibrarySettingsTab::telemetryFiles: return QStringLiteral("telemetryFiles");
    }
    return {};
}

std::optional<LibrarySettingsTab> librarySettingsTabFromRawValue(const QString& rawValue)
{
    // Reading goes through the same function that writes the raw text, so the two directions can't
    // drift apart. A new tab must also be added to allLibrarySettingsTabs to be found.
    return enumFromRawValue(allLibrarySettingsTabs, librarySettingsTabRawValue, rawValue);
}

QString librarySettingsTabLabel(LibrarySettingsTab tab)
{
    switch (tab) {
    case LibrarySettingsTab::models: return QStringLiteral("Models");
    case LibrarySettingsTab::modelFiles: return QStringLiteral("Model Files");
    case LibrarySettingsTab::telemetryFiles: return QStringLiteral("Telemetry Files");
    }
    return {};
}

std::vector<LibraryFile> flattenedLibraryFiles(const QList<LibraryModel>& models, LibraryFileKind kind)
{
    std::vector<LibraryFile> files;
    for (const LibraryModel& model : models) {
        // Both branches are vectors owned by the model, so the reference binds to one of them
        // without copying it.
        const std::vector<LibraryFile>& own = kind == LibraryFileKind::telemetry ? model.telemetryFiles
                                                                                 : model.setupFiles;
        files.insert(files.end(), own.begin(), own.end());
    }
    // Sorting must wait until every model's files are in, since it orders them across models.
    sortNewestFileDateFirst(files);
    return files;
}

QString libraryCountsText(qsizetype modelCount, qsizetype fileCount, qsizetype favoriteCount)
{
    // Each arg() fills the lowest-numbered marker left, so the calls must follow the order of the
    // markers: 3, 12 and 1 give "3 model(s), 12 file(s), 1 favorite(s)".
    return QStringLiteral("%1 model(s), %2 file(s), %3 favorite(s)").arg(modelCount).arg(fileCount).arg(favoriteCount);
}

QString libraryDateText(const std::optional<QDateTime>& date)
{
    // A date that is present but invalid shows the dash as well, instead of an empty cell.
    if (!date || !date->isValid()) return emDash();
    return QLocale().toString(date->date(), QLocale::ShortFormat);
}

QString libraryFileSizeText(std::int64_t bytes)
{
    // One decimal at most: 1500 bytes read "1.5 kB" in an English locale.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString librarySourceBadgeText(const LibrarySource& source)
{
    if (source.kind == LibrarySource::Kind::transmitter) return QStringLiteral("TX:") + source.serial;
    return QStringLiteral("Imported");
}

QString libraryFileTypeSymbol(LibraryFileType type)
{
    switch (type) {
    case LibraryFileType::tlm: return QStringLiteral("waveform.path");
    case LibraryFileType::csv: return QStringLiteral("tablecells");
    case LibraryFileType::tlmx: return QStringLiteral("doc.richtext");
    case LibraryFileType::ispm: return QStringLiteral("radio");
    }
    return {};
}

QString libraryFileTypeColorName(LibraryFileType type)
{
    switch (type) {
    case LibraryFileType::tlm: return QStringLiteral("blue");
    case LibraryFileType::csv: return QStringLiteral("green");
    case LibraryFileType::tlmx: return QStringLiteral("purple");
    case LibraryFileType::ispm: return QStringLiteral("orange");
    }
    return {};
}

// ---- Models tab ----

LibraryModelsTableModel::LibraryModelsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void LibraryModelsTableModel::setContents(const QList<LibraryModel>& models, const QSet<QString>& favorites)
{
    // Models and favorites change within one reset because the star cells depend on both. Indexes
    // that views held before it become invalid.
    beginResetModel();
    models_ = models;
    favorites_ = favorites;
    endResetModel();
}

QString LibraryModelsTableModel::modelName(int row) const
{
    // An invalid QModelIndex has row -1, so passing its row here gives a null string rather than
    // reading outside the list.
    if (row < 0 || row >= models_.size()) return {};
    return models_[row].name;
}

int LibraryModelsTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent asks for the children of a cell. A flat table has none, and returning the row
    // count there would make a tree view nest the table inside itself.
    return parent.isValid() ? 0 : static_cast<int>(models_.size());
}

int LibraryModelsTableModel::columnCount(const QModelIndex& parent) const
{
    // columnCount_ is the enumerator after the last column, which makes it the count (5). New
    // columns go before it.
    return parent.isValid() ? 0 : columnCount_;
}

QVariant LibraryModelsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= models_.size()) return {};
    const LibraryModel& model = models_[index.row()];
    // Favorites are matched by name, so models of the same name would share one star state.
    const bool isFavorite = favorites_.contains(model.name);
    switch (index.column()) {
    case favorite:
        if (role == librarySymbolRole) return isFavorite ? QStringLiteral("star.fill") : QStringLiteral("star");
        if (role == libraryColorRole) return isFavorite ? QStringLiteral("yellow") : QStringLiteral("secondary");
        if (role == Qt::ToolTipRole) return isFavorite ? QStringLiteral("Remove from favorites")
                                                       : QStringLiteral("Add to favorites");
        return {};
    case name:
        if (role == Qt::DisplayRole) return model.name;
        return {};
    case telemetry:
    case setups:
        if (role == Qt::DisplayRole) {
            // The count stays a number instead of text, so the view can format it for the locale.
            // The cast picks a type QVariant takes directly, which std::size_t isn't on every
            // platform.
            return static_cast<qlonglong>(index.column() == telemetry ? model.telemetryFiles.size()
                                                                      : model.setupFiles.size());
        }
        if (role == libraryColorRole) return QStringLiteral("secondary");
        return {};
    case latestFile:
        if (role == Qt::DisplayRole) return libraryDateText(model.latestDate());
        if (role == libraryColorRole) return QStringLiteral("secondary");
        return {};
    default: return {};
    }
}

QVariant LibraryModelsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The vertical header gets nothing, which replaces the row numbers the base class would show.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case favorite: return QStringLiteral("Fav");
    case name: return QStringLiteral("Model Name");
    case telemetry: return QStringLiteral("Telemetry");
    case setups: return QStringLiteral("Setups");
    case latestFile: return QStringLiteral("Latest File");
    default: return {};
    }
}

// ---- File tabs ----

LibraryFilesTableModel::LibraryFilesTableModel(LibraryFileKind kind, QObject* parent) : QAbstractTableModel(parent)
{
    // The same column can stand at different positions: position 1 is the file name for setups but
    // the model for telemetry files. Code that needs a column's position must look it up in
    // columns() rather than cast the enumerator.
    if (kind == LibraryFileKind::setup) {
        columns_ = {Column::model, Column::fileName, Column::version, Column::date, Column::size, Column::source};
    } else {
        columns_ = {Column::type, Column::model, Column::fileName, Column::date, Column::size, Column::source};
    }
}

void LibraryFilesTableModel::setFiles(std::vector<LibraryFile> files)
{
    beginResetModel();
    files_ = std::move(files);
    endResetModel();
}

int LibraryFilesTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(files_.size());
}

int LibraryFilesTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant LibraryFilesTableModel::data(const QModelIndex& index, int role) const
{
    // Row and column are both checked because they index vectors directly below. The models table
    // leaves an unknown column to its switch instead.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const LibraryFile& file = files_[static_cast<std::size_t>(index.row())];
    switch (columns_[static_cast<std::size_t>(index.column())]) {
    case Column::type:
        if (role == librarySymbolRole) return libraryFileTypeSymbol(file.fileType);
        if (role == libraryColorRole) return libraryFileTypeColorName(file.fileType);
        if (role == Qt::ToolTipRole) return libraryFileTypeRawValue(file.fileType).toUpper();
        return {};
    case Column::model:
        if (role == Qt::DisplayRole) return file.modelName;
        return {};
    case Column::fileName:
        if (role == Qt::DisplayRole) return file.fileName;
        // The tooltip repeats the name so that it can be read in full where the cell is too narrow
        // for it.
        if (role == Qt::ToolTipRole) return file.fileName;
        return {};
    case Column::version: {
        // Whether the label is empty decides all three roles together: a file without a version
        // shows a grey-styled dash at normal size, one with a version an orange caption.
        const QString label = file.versionLabel();
        if (role == Qt::DisplayRole) return label.isEmpty() ? emDash() : label;
        if (role == libraryColorRole) return label.isEmpty() ? QStringLiteral("secondary") : QStringLiteral("orange");
        if (role == libraryCaptionRole) return !label.isEmpty();
        return {};
    }
    case Column::date:
        if (role == Qt::DisplayRole) return libraryDateText(file.fileDate);
        if (role == libraryColorRole) return QStringLiteral("secondary");
        return {};
    case Column::size:
        if (role == Qt::DisplayRole) return libraryFileSizeText(file.fileSize);
        if (role == libraryColorRole) return QStringLiteral("secondary");
        return {};
    case Column::source:
        if (role == Qt::DisplayRole) return librarySourceBadgeText(file.source);
        if (role == libraryBadgeRole) {
            // This tests the same kind as librarySourceBadgeText, so colour and text agree: blue
            // goes with "TX:", orange with "Imported". A new kind has to be added in both places.
            return file.source.kind == LibrarySource::Kind::transmitter ? QStringLiteral("blue")
                                                                        : QStringLiteral("orange");
        }
        if (role == libraryCaptionRole) return true;
        return {};
    }
    return {};
}

QVariant LibraryFilesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A section outside the list must be turned away here, since it would index past columns_.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) return {};
    switch (columns_[static_cast<std::size_t>(section)]) {
    case Column::type: return QStringLiteral("Type");
    case Column::model: return QStringLiteral("Model");
    case Column::fileName: return QStringLiteral("Filename");
    case Column::version: return QStringLiteral("Version");
    case Column::date: return QStringLiteral("Date");
    case Column::size: return QStringLiteral("Size");
    case Column::source: return QStringLiteral("Source");
    }
    return {};
}

}  // namespace veltrana::app

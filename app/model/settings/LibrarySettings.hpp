#pragma once

#include "model/library/LibraryFile.hpp"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace veltrana::app {

// The three tabs of the Library settings page; the raw text is the tab's
// identity.
enum class LibrarySettingsTab { models, modelFiles, telemetryFiles };

inline constexpr LibrarySettingsTab allLibrarySettingsTabs[] = {
    LibrarySettingsTab::models, LibrarySettingsTab::modelFiles, LibrarySettingsTab::telemetryFiles};

QString librarySettingsTabRawValue(LibrarySettingsTab tab);
// Only an exact raw text gives a tab.
std::optional<LibrarySettingsTab> librarySettingsTabFromRawValue(const QString& rawValue);
QString librarySettingsTabLabel(LibrarySettingsTab tab);

enum class LibraryFileKind { telemetry, setup };

// Every model's files of one kind, models and files in stored order, then
// sorted stably newest first; a file without a date counts as the earliest,
// so undated files end the list in their stored order.
std::vector<LibraryFile> flattenedLibraryFiles(const QList<LibraryModel>& models, LibraryFileKind kind);

// "<models> model(s), <files> file(s), <favourites> favorite(s)".
QString libraryCountsText(qsizetype modelCount, qsizetype fileCount, qsizetype favoriteCount);
// The locale's short date, or the em dash without a date.
QString libraryDateText(const std::optional<QDateTime>& date);
// Decimal units (1 kB = 1000 bytes), in the locale's number format.
QString libraryFileSizeText(std::int64_t bytes);
// "TX:<serial>" for a transmitter's file, "Imported" for a user import.
QString librarySourceBadgeText(const LibrarySource& source);
// The symbol name and colour name of a file type's icon.
QString libraryFileTypeSymbol(LibraryFileType type);
QString libraryFileTypeColorName(LibraryFileType type);

// Roles the library tables add for the widgets to style their cells.
enum LibraryTableRole {
    // Symbol name of an icon cell (file type, favourite star).
    librarySymbolRole = Qt::UserRole + 1,
    // Named colour of the cell's text or icon: "secondary", "orange",
    // "yellow", "blue", "green", "purple"; absent for the primary colour.
    libraryColorRole,
    // Named background of a badge cell: "blue" or "orange".
    libraryBadgeRole,
    // Whether a cell holds a caption-sized text.
    libraryCaptionRole,
};

// The Models tab: one row per model in the manager's order.
class LibraryModelsTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { favorite, name, telemetry, setups, latestFile, columnCount_ };

    explicit LibraryModelsTableModel(QObject* parent = nullptr);
    void setContents(const QList<LibraryModel>& models, const QSet<QString>& favorites);
    // The model name of a row, for the star's action.
    QString modelName(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<LibraryModel> models_;
    QSet<QString> favorites_;
};

// The Model Files and Telemetry Files tabs; they share the cells of the
// columns they have in common.
class LibraryFilesTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum class Column { type, model, fileName, version, date, size, source };

    explicit LibraryFilesTableModel(LibraryFileKind kind, QObject* parent = nullptr);
    void setFiles(std::vector<LibraryFile> files);
    const std::vector<Column>& columns() const { return columns_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<Column> columns_;
    std::vector<LibraryFile> files_;
};

}  // namespace veltrana::app

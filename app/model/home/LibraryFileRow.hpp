#pragma once

#include "model/library/LibraryFile.hpp"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace veltrana::app {

// What one row of a model's file lists shows, computed from the scanned
// file; the list's delegate only paints it.
struct LibraryFileRow {
    QString symbol;       // the file type's symbol name
    QString symbolColor;  // its named colour ("blue", "green", "purple", "orange")
    // The first line's texts: a setup's version label; an undated log's file
    // name; else the log's date and its time.
    QStringList titleTexts;
    std::optional<QString> badge;  // "Session N" or "Multi-Session"
    QString formatLabel;           // "Spektrum TLM", "FrSky CSV", "Veltrana", "Setup (ISPM)"
    QString sizeText;              // decimal units in the user's locale
    bool isActive = false;         // the open file: accent title and a green check

    static LibraryFileRow make(const LibraryFile& file, bool isActive);
};

QString libraryFileFormatLabel(LibraryFileType type);

// One of the two lists of a model's files: the files in the order given and
// the one open file, whose row carries the active mark. Replaced whole after
// every library scan.
class LibraryFileListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit LibraryFileListModel(QObject* parent = nullptr);

    void setFiles(std::vector<LibraryFile> files, const std::optional<QString>& activePath);
    // Moves the active mark without rebuilding the rows' texts.
    void setActivePath(const std::optional<QString>& activePath);

    const LibraryFile& file(int row) const { return files_.at(static_cast<std::size_t>(row)); }
    const LibraryFileRow& fileRow(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
    const std::vector<LibraryFile>& files() const { return files_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: the first line joined by spaces; ToolTipRole: the file name.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<LibraryFile> files_;
    std::vector<LibraryFileRow> rows_;
    std::optional<QString> activePath_;
};

}  // namespace veltrana::app

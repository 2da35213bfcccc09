#pragma once

#include "Core/Support/DomainError.hpp"
#include "model/library/LibraryFile.hpp"

#include <QDateTime>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace veltrana::app {

class ApplicationServices;

// The model library on disk: the per-transmitter and user-import folders
// below the library root, grouped into models by the names of their files,
// and the operations that change it (import, duplicate, rename, archive,
// delete), the favourite models and the moves of older library layouts.
//
// Lives on the main thread. A scan walks the folder tree on a worker thread
// and hands the models back to the main thread; the file operations run on
// the calling (main) thread and never rescan. Lines tagged "[Library]" go to
// standard output, not to the console.
class ModelLibraryManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<veltrana::app::LibraryModel> models READ models NOTIFY modelsChanged)
    Q_PROPERTY(QSet<QString> favorites READ favorites NOTIFY favoritesChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QDateTime lastScanDate READ lastScanDate NOTIFY lastScanDateChanged)

public:
    // One file brought in by importFileWithPanel.
    struct ImportResult {
        QString url;  // the library copy
        QString modelName;
        bool isSetup = false;

        bool operator==(const ImportResult&) const = default;
    };

    explicit ModelLibraryManager(QObject* parent = nullptr);
    ~ModelLibraryManager() override;

    const QList<LibraryModel>& models() const { return models_; }
    const QSet<QString>& favorites() const { return favorites_; }
    bool isScanning() const { return isScanning_; }
    // Invalid until the first complete scan.
    QDateTime lastScanDate() const { return lastScanDate_; }

    // Rebuilds the models from the folder tree in the background; emits
    // scanFinished on the main thread when done. A scan asked for while one
    // runs starts when it ends.
    void scanLibrary();

    // Asks for files and imports each. A log named like a different one
    // already in the library is imported beside it when the pilot says
    // Keep Both, else skipped; the files that could not be imported are
    // then named with their reasons in one alert, and left out.
    std::vector<ImportResult> importFileWithPanel(ApplicationServices& services);
    // What importFile throws for a log named like a different one already
    // in the library; what() says so.
    class SameNameTaken : public FileSystemError {
    public:
        using FileSystemError::FileSystemError;
    };
    // Copies one file into the user-import folders and returns the library
    // copy's path. A file already imported with the same bytes gives that
    // copy; a different file already there under the same name is refused
    // (SameNameTaken). Throws FileSystemError.
    QString importFile(const QString& sourcePath);
    // Imports a telemetry log named like a different one already in the
    // library beside it, under the first free "Keep Both" name
    // ("POST_429 2.TLM"); one kept so before with the same bytes is given
    // back instead. Throws FileSystemError.
    QString importFileKeepingBoth(const QString& sourcePath);

    std::vector<LibraryFile> telemetryFiles(const QString& modelName) const;
    std::vector<LibraryFile> setupFiles(const QString& modelName) const;
    // The favourite models, in the order of models().
    QList<LibraryModel> favoriteModels() const;

    void loadFavorites();
    void saveFavorites() const;
    void toggleFavorite(const QString& modelName);
    void migrateExistingTransmittersIfNeeded();

    // Each reports a failure by its result and one "[Library]" line.
    std::optional<QString> duplicateISPMFile(const LibraryFile& file);
    bool deleteISPMFile(const LibraryFile& file);
    bool archiveISPMFile(const LibraryFile& file);
    bool deleteFile(const LibraryFile& file);
    bool archiveFile(const LibraryFile& file);
    // Gives the setup a new model name in its file name and its content,
    // keeping its slot and version stamp; returns the new path.
    std::optional<QString> renameISPMFile(const LibraryFile& file, const QString& newModelName);
    // Why the last refused rename was refused ("'x' cannot be used in a
    // file name"); empty after a rename that succeeded.
    const QString& lastRenameFailure() const { return lastRenameFailure_; }

    static QString libraryRoot();
    static QString outputRoot();

    // The model name a library file name encodes, or nothing. A FrSky log's
    // is spelt as its reader spells the model, so the library and the
    // Telemetry pages name it alike.
    static std::optional<QString> extractModelName(const QString& fileName);
    // The model a log or setup belongs to: the name the log itself carries
    // (a TLM header's), else the one its file name encodes, else the file
    // name without its extension. Reads at most the file's first header.
    // `nameForRules` stands in for the file's own name where it is a copy's
    // (a History copy's numbered name).
    static QString modelNameOfFile(const QString& path, const QString& nameForRules = {});
    // The date (local time) a telemetry file name encodes.
    static std::optional<QDateTime> extractFileDate(const QString& fileName);
    // The date of a setup file name's version stamp.
    static std::optional<QDateTime> extractISPMVersionDate(const QString& fileName);
    // The path a file was imported from (its provenance attribute).
    static std::optional<QString> readImportSourcePath(const QString& path);
    static std::optional<QDateTime> readTLMXSourceDate(const QString& path);
    static std::optional<int> readTLMXSessionCount(const QString& path);

    // 64 lower-case hexadecimal digits of the file's SHA-256; nothing when
    // the file cannot be read.
    static std::optional<QString> sha256(const QString& path);
    static std::optional<QString> sha256OfNativePath(const std::string& path);
    // The first visible setup file directly in `folder` with the same bytes.
    static std::optional<QString> findDuplicateISPM(const QString& file, const QString& folder);
    // The same for a file named by its bytes.
    static std::optional<QString> findDuplicateISPM(const std::string& file, const QString& folder);
    static bool isDuplicateISPM(const QString& file, const QString& folder);
    // "<base>_v<yyyyMMdd-HHmmss>.<extension>", an earlier stamp replaced.
    static QString versionedISPMFilename(const QString& fileName, const QDateTime& date);
    // Paths in `nativeFolder` for the setup's versioned name stamped now, a
    // second later for each step: the names a new version tries in turn.
    static std::function<std::string(unsigned)> versionedSetupPathIn(const std::string& nativeFolder,
                                                                     const QString& fileName);

    // The source of a file from its place below the library root.
    static LibrarySource determineSource(const QString& path, const QString& libraryRoot);

signals:
    void modelsChanged();
    void favoritesChanged();
    void isScanningChanged();
    void lastScanDateChanged();
    void scanFinished();

private:
    QString lastRenameFailure_;
    struct ScanResult {
        bool enumeratorFailed = false;
        QList<LibraryModel> models;
        int fileCount = 0;
    };
    static ScanResult scanFolderTree(const QString& root);

    void startScan();
    void applyScan();
    void setIsScanning(bool scanning);
    void setFavorites(QSet<QString> favorites);

    QList<LibraryModel> models_;
    QSet<QString> favorites_;
    bool isScanning_ = false;
    QDateTime lastScanDate_;
    bool rescanRequested_ = false;
    QFutureWatcher<ScanResult>* scanWatcher_ = nullptr;
};

}  // namespace veltrana::app

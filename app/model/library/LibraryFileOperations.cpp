// The operations of the model library that change files on disk or the
// user's library preferences. None of them rescans.
#include "library/ModelLibraryManager.hpp"

#include "library/LibraryFileSystem.hpp"
#include "library/LibraryNameText.hpp"
#include "services/ApplicationServices.hpp"
#include "support/PropertyChange.hpp"
#include "setup/SetupJson.hpp"

#include "ApplicationPaths.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/DomainError.hpp"
#include "Core/Support/FileReading.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>

namespace veltrana::app {

using library_fs::writeStandardOutputLine;
using library_names::extensionOf;
using library_names::trimmedExceptLineBreaks;
using library_names::withoutExtension;

namespace {

const QString favoritesKey = QStringLiteral("modelLibraryFavorites");
const QString migrationV1Key = QStringLiteral("libraryMigrationV1Done");
const QString migrationV2Key = QStringLiteral("libraryMigrationV2Done");

bool isSetupFileName(const QString& fileName) { return extensionOf(fileName).toLower() == QLatin1String("ispm"); }

// A model name becomes part of a file name: it must stay one name in the
// setup's own folder.
bool isUsableInFileName(const QString& name)
{
    if (name == QLatin1String(".") || name == QLatin1String("..")) return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f ||
               c.category() == QChar::Other_Control;
    });
}

bool sameBytes(const QString& first, const QString& second)
{
    const std::optional<QString> a = ModelLibraryManager::sha256(first);
    return a && a == ModelLibraryManager::sha256(second);
}

[[noreturn]] void throwFileSystemError(const QString& message) { throw FileSystemError(message.toStdString()); }

// Moves an old layout's folder into the library; false (with a line saying
// so) when the move failed, so that the next start tries again.
bool migrateFolder(const QString& from, const QString& to)
{
    if (QDir().rename(from, to)) return true;
    writeStandardOutputLine(QStringLiteral("[Library] Migration failed: could not move '%1' to '%2'").arg(from, to));
    return false;
}

bool exists(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

}  // namespace

std::vector<ModelLibraryManager::ImportResult> ModelLibraryManager::importFileWithPanel(ApplicationServices& services)
{
    OpenPanelRequest request;
    request.title = QStringLiteral("Import Files to Library");
    request.message = QStringLiteral("Select telemetry or model setup files to import");
    request.chooseFiles = true;
    request.chooseFolders = false;
    request.allowsMultipleSelection = true;
    request.allowedExtensions = {QStringLiteral("tlm"), QStringLiteral("csv"), QStringLiteral("tlmx"),
                                 QStringLiteral("ispm")};
    std::vector<ImportResult> results;
    for (const QString& chosen : services.runOpenPanel(request)) {
        QString copy;
        try {
            copy = importFile(chosen);
        } catch (const std::exception&) {
            continue;  // the panel's import leaves out what it cannot bring in
        }
        const QString fileName = QFileInfo(copy).fileName();
        results.push_back({copy, extractModelName(fileName).value_or(withoutExtension(fileName)),
                           isSetupFileName(QFileInfo(chosen).fileName())});
    }
    return results;
}

QString ModelLibraryManager::importFile(const QString& sourcePath)
{
    const QString sourceName = QFileInfo(sourcePath).fileName();
    const bool isSetup = isSetupFileName(sourceName);
    const QString root = libraryRoot();
    if (root.isEmpty()) throwFileSystemError(QStringLiteral("No Documents folder for the library"));
    const QString folder =
        root + (isSetup ? QStringLiteral("/UserImports/Setups") : QStringLiteral("/UserImports/Telemetry"));
    if (!QDir().mkpath(folder)) throwFileSystemError(QStringLiteral("Cannot create folder ") + folder);

    QString destination;
    if (isSetup) {
        if (const std::optional<QString> existing = findDuplicateISPM(sourcePath, folder)) {
            writeStandardOutputLine(QStringLiteral("[Library] Import skipped (duplicate): ") + sourceName);
            return *existing;
        }
        destination = folder + QLatin1Char('/') + versionedISPMFilename(sourceName, QDateTime::currentDateTime());
    } else {
        destination = folder + QLatin1Char('/') + sourceName;
    }

    if (exists(destination)) {
        // The model and the date are read from the name: a renamed copy
        // would file the log under another model, so a different file of the
        // same name is refused rather than stored beside it.
        if (!sameBytes(sourcePath, destination)) {
            throwFileSystemError(QStringLiteral("A different file named '%1' is already in the library")
                                     .arg(QFileInfo(destination).fileName()));
        }
    } else {
        library_fs::copyFileWithoutReplacing(sourcePath, destination);
    }
    // Provenance is a hint for the user; a file system without extended
    // attributes still imports.
    library_fs::writeImportSourceAttribute(destination, sourcePath);
    return destination;
}

std::optional<QString> ModelLibraryManager::sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<QString> ModelLibraryManager::findDuplicateISPM(const QString& file, const QString& folder)
{
    const std::optional<QString> digest = sha256(file);
    if (!digest) return std::nullopt;
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable()) return std::nullopt;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System,
                                                    QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix().toLower() != QLatin1String("ispm")) continue;
        const std::optional<QString> entryDigest = sha256(entry.absoluteFilePath());
        if (entryDigest && *entryDigest == *digest) return entry.absoluteFilePath();
    }
    return std::nullopt;
}

bool ModelLibraryManager::isDuplicateISPM(const QString& file, const QString& folder)
{
    return findDuplicateISPM(file, folder).has_value();
}

QString ModelLibraryManager::versionedISPMFilename(const QString& fileName, const QDateTime& date)
{
    thread_local const QRegularExpression earlierStamp(QStringLiteral(R"(_v\d{8}-\d{6}$)"));
    QString base = withoutExtension(fileName);
    base.remove(earlierStamp);
    return base + QStringLiteral("_v") + date.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('.') +
           extensionOf(fileName);
}

std::optional<QString> ModelLibraryManager::duplicateISPMFile(const LibraryFile& file)
{
    const QFileInfo info(file.url);
    const QString destination =
        info.absolutePath() + QLatin1Char('/') + versionedISPMFilename(info.fileName(), QDateTime::currentDateTime());
    try {
        library_fs::copyFileWithoutReplacing(file.url, destination);
    } catch (const std::exception& error) {
        writeStandardOutputLine(QStringLiteral("[Library] Duplicate failed: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
    return destination;
}

bool ModelLibraryManager::deleteISPMFile(const LibraryFile& file)
{
    return file.fileType == LibraryFileType::ispm && deleteFile(file);
}

bool ModelLibraryManager::archiveISPMFile(const LibraryFile& file)
{
    return file.fileType == LibraryFileType::ispm && archiveFile(file);
}

bool ModelLibraryManager::deleteFile(const LibraryFile& file)
{
    QFile target(file.url);
    if (target.remove()) return true;
    writeStandardOutputLine(QStringLiteral("[Library] Delete failed: ") + target.errorString());
    return false;
}

bool ModelLibraryManager::archiveFile(const LibraryFile& file)
{
    const QFileInfo info(file.url);
    const QString archive = info.absolutePath() + QStringLiteral("/Archive");
    const QString destination = archive + QLatin1Char('/') + file.fileName;
    QString failure;
    if (!QDir().mkpath(archive)) {
        failure = QStringLiteral("Cannot create folder ") + archive;
    } else if (exists(destination)) {
        failure = QStringLiteral("'%1' is already archived").arg(file.fileName);
    } else if (QFile source(file.url); !source.rename(destination)) {
        failure = source.errorString();
    }
    if (failure.isEmpty()) return true;
    writeStandardOutputLine(QStringLiteral("[Library] Archive failed: ") + failure);
    return false;
}

std::optional<QString> ModelLibraryManager::renameISPMFile(const LibraryFile& file, const QString& newModelName)
{
    lastRenameFailure_.clear();
    auto fail = [this](const QString& reason) -> std::optional<QString> {
        writeStandardOutputLine(QStringLiteral("[Library] Rename failed: ") + reason);
        lastRenameFailure_ = reason;
        return std::nullopt;
    };
    thread_local const QRegularExpression slotPrefix(QStringLiteral(R"(^(\d{3})_)"),
                                                     QRegularExpression::CaseInsensitiveOption);
    thread_local const QRegularExpression versionSuffix(QStringLiteral(R"((_v\d{8}-\d{6})$)"));
    const QRegularExpressionMatch slot = slotPrefix.match(file.fileName);
    if (!slot.hasMatch()) {
        return fail(QStringLiteral("cannot extract slot prefix from '%1'").arg(file.fileName));
    }
    const QString stamp = versionSuffix.match(withoutExtension(file.fileName)).captured(1);
    const QString extension = extensionOf(file.fileName);
    const QString trimmedName = trimmedExceptLineBreaks(newModelName);
    if (trimmedName.isEmpty()) return fail(QStringLiteral("empty model name"));
    if (!isUsableInFileName(trimmedName)) {
        return fail(QStringLiteral("'%1' cannot be used in a file name").arg(trimmedName));
    }
    QString cleanName = trimmedName;
    cleanName.replace(QLatin1Char(' '), QLatin1Char('_'));

    const QString folder = QFileInfo(file.url).absolutePath();
    QString newFileName = slot.captured(1) + QLatin1Char('_') + cleanName + stamp;
    if (!extension.isEmpty()) newFileName += QLatin1Char('.') + extension;
    const QString newPath = folder + QLatin1Char('/') + newFileName;
    const bool sameFile = library_fs::isSameFile(file.url, newPath);
    if (!sameFile && exists(newPath)) {
        return fail(QStringLiteral("a different file named '%1' already exists").arg(newFileName));
    }

    try {
        const std::string bytes = readFileBytes(file.url.toStdString(), kConfigurationFileSizeLimit);
        SetupJson json = parseJsonDocument(bytes);
        if (json.is_object()) {
            json["Name"] = trimmedName.toStdString();
            AtomicFileWriter::writeJson(newPath.toStdString(), json);
        } else {
            AtomicFileWriter::write(newPath.toStdString(), bytes);
        }
    } catch (const std::exception& error) {
        return fail(QString::fromUtf8(error.what()));
    }
    if (!sameFile) {
        QFile old(file.url);
        if (!old.remove()) return fail(old.errorString());
    }
    return newPath;
}

void ModelLibraryManager::setFavorites(QSet<QString> favorites)
{
    if (assignIfChanged(favorites_, std::move(favorites))) emit favoritesChanged();
}

void ModelLibraryManager::loadFavorites()
{
    const QVariant stored = QSettings().value(favoritesKey);
    QSet<QString> favorites;
    if (stored.typeId() == QMetaType::QStringList) {
        const QStringList names = stored.toStringList();
        favorites = QSet<QString>(names.begin(), names.end());
    } else if (stored.typeId() == QMetaType::QString) {
        // A settings file keeps a list of one name as that name alone.
        if (const QString name = stored.toString(); !name.isEmpty()) favorites.insert(name);
    } else if (stored.typeId() == QMetaType::QVariantList) {
        for (const QVariant& name : stored.toList()) {
            if (name.typeId() != QMetaType::QString) {
                favorites.clear();
                break;
            }
            favorites.insert(name.toString());
        }
    }
    setFavorites(std::move(favorites));
}

void ModelLibraryManager::saveFavorites() const
{
    QStringList names(favorites_.begin(), favorites_.end());
    std::sort(names.begin(), names.end());
    QSettings().setValue(favoritesKey, names);
}

void ModelLibraryManager::toggleFavorite(const QString& modelName)
{
    QSet<QString> favorites = favorites_;
    if (!favorites.remove(modelName)) favorites.insert(modelName);
    setFavorites(std::move(favorites));
    saveFavorites();
}

void ModelLibraryManager::migrateExistingTransmittersIfNeeded()
{
    const QString documents = documentsDirectory();
    const QString root = libraryRoot();
    if (documents.isEmpty() || root.isEmpty()) return;
    QSettings settings;
    const QString oldBase = documents + QStringLiteral("/Veltrana");
    const QString transmitters = root + QStringLiteral("/Transmitters");

    if (!settings.value(migrationV1Key).toBool()) {
        bool moved = true;
        const QString oldTransmitters = oldBase + QStringLiteral("/Transmitters");
        if (exists(oldTransmitters) && !exists(transmitters)) {
            QDir().mkpath(root);
            moved = migrateFolder(oldTransmitters, transmitters);
        }
        if (moved) settings.setValue(migrationV1Key, true);
    }

    if (!settings.value(migrationV2Key).toBool()) {
        bool moved = true;
        const QString oldLibrary = oldBase + QStringLiteral("/Library");
        if (exists(oldLibrary)) {
            for (const QString& folder : {QStringLiteral("Transmitters"), QStringLiteral("UserImports")}) {
                const QString from = oldLibrary + QLatin1Char('/') + folder;
                const QString to = root + QLatin1Char('/') + folder;
                if (exists(from) && !exists(to)) {
                    QDir().mkpath(root);
                    moved = migrateFolder(from, to) && moved;
                }
            }
        }
        const QString oldOutput = oldBase + QStringLiteral("/Output");
        const QString output = outputRoot();
        if (exists(oldOutput) && !exists(output)) moved = migrateFolder(oldOutput, output) && moved;
        if (moved) settings.setValue(migrationV2Key, true);
    }
}

}  // namespace veltrana::app

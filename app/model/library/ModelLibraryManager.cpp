#include "model/library/ModelLibraryManager.hpp"
#include "Core/Support/SessionFileName.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "Parsers/LogFormat.hpp"
#include "Parsers/TLM/TLMLogModelName.hpp"

#include "model/library/LibraryFileSystem.hpp"
#include "model/library/LibraryNameText.hpp"
#include "model/library/LibraryLocations.hpp"
#include "model/support/KeepBothNames.hpp"
#include "model/support/NameCase.hpp"
#include "model/support/PropertyChange.hpp"
#include "model/support/ThreadHandOff.hpp"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

namespace veltrana::app {

using library_fs::writeStandardOutputLine;
using library_names::extensionOf;
using library_names::trimmedExceptLineBreaks;
using library_names::withoutExtension;

namespace {

QRegularExpression caseInsensitive(const char* pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
}

// What a library file is comes from the engine's one table of formats; the
// name patterns below only say whose it is.
std::optional<LogFormat> logFormatOfName(const QString& fileName)
{
    return logFormatForExtension(QFileInfo(fileName).suffix().toStdString());
}

std::optional<QDateTime> localDate(const QString& text, const QString& format)
{
    QDateTime date = QDateTime::fromString(text, format);
    if (!date.isValid()) return std::nullopt;
    return date;
}

std::optional<QString> modelNameByPattern(const QString& fileName)
{
    struct NamePattern {
        QRegularExpression expression;
        QChar separator;  // replaced by a blank in the capture; null for none
        bool trim;
    };
    thread_local const std::vector<NamePattern> patterns{
        {caseInsensitive(R"(^(.+?)\s+\d{4}-\d{2}-\d{2}\s+\d{2}-\d{2}-\d{2}\.tlm$)"), QChar(), false},
        {caseInsensitive(R"(^\d{3}_(.+?)_\d{8}\.tlm$)"), QLatin1Char('_'), false},
        {caseInsensitive(R"(^\d{3}~\d+\s+(.+?)_\d{8}\.tlm$)"), QLatin1Char('_'), false},
        {caseInsensitive(R"(^(.+?)-\d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2}\.csv$)"), QLatin1Char('-'), true},
        // How radios name their logs: <model>-YYYY-MM-DD-HHMMSS.csv
        {caseInsensitive(R"(^(.+?)-\d{4}-\d{2}-\d{2}-\d{6}\.csv$)"), QChar(), true},
        {caseInsensitive(R"(^\d{3}_(.+?)(?:_v\d{8}-\d{6})?\.ispm$)"), QLatin1Char('_'), false},
    };
    for (const NamePattern& pattern : patterns) {
        const QRegularExpressionMatch match = pattern.expression.match(fileName);
        if (!match.hasMatch()) continue;
        QString name = match.captured(1);
        if (!pattern.separator.isNull()) name.replace(pattern.separator, QLatin1Char(' '));
        return pattern.trim ? trimmedExceptLineBreaks(name) : name;
    }
    return std::nullopt;
}

// The first 1024 bytes of a TLMX file as text; its header elements stand
// there, before the first session.
std::optional<QString> readTLMXHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray head = file.read(1024);
    file.close();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(head);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

struct NativeEntry {
    std::string path;
    struct stat info {};
};

// Every entry below `folder`, depth first, without hidden names and without
// following links.
void walkNative(const std::string& folder, std::vector<NativeEntry>& entries, int depth = 0)
{
    // Deep enough for any library; a loop of bind mounts still ends.
    if (depth > 64) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        NativeEntry entry;
        entry.path = folder + '/' + name;
        if (::lstat(entry.path.c_str(), &entry.info) != 0) continue;
        const bool isFolder = S_ISDIR(entry.info.st_mode);
        const std::string path = entry.path;
        entries.push_back(std::move(entry));
        if (isFolder) walkNative(path, entries, depth + 1);
    }
}

// The display date of a library file: a TLMX file's source date; else the
// name's date when it carries a time of day, the modification date when the
// name carries a day only (the log's real time is then unknown).
std::optional<QDateTime> fileDateOf(const QString& path, const QString& fileName, const QString& extension,
                                    const QDateTime& modified)
{
    std::optional<QDateTime> modification;
    if (modified.isValid()) modification = modified;
    if (extension == QLatin1String("tlmx")) {
        if (auto source = ModelLibraryManager::readTLMXSourceDate(path)) return source;
    }
    const std::optional<QDateTime> nameDate = ModelLibraryManager::extractFileDate(fileName);
    if (!nameDate) return modification;
    if (nameDate->time() != QTime(0, 0)) return nameDate;
    return modification ? modification : nameDate;
}

// Newest first, the undated last; stable so ties keep the order given.
void sortNewestFirst(std::vector<LibraryFile>& files, std::optional<QDateTime> LibraryFile::*date)
{
    std::stable_sort(files.begin(), files.end(), [date](const LibraryFile& left, const LibraryFile& right) {
        const auto& a = left.*date;
        const auto& b = right.*date;
        if (!b) return a.has_value();
        return a && *a > *b;
    });
}

// A log a pull kept when the transmitter recorded another flight under its
// name ("Transmitters/<serial>/Telemetry/History/<name>_<n>.TLM"): that
// flight stays in the library under its model, though History is never
// scanned otherwise.
bool isKeptEarlierFlight(const QStringList& below, LibraryFileType type)
{
    return below.size() == 5 && below[0] == QLatin1String("Transmitters") && below[2] == QLatin1String("Telemetry") &&
           below[3] == QLatin1String("History") && type != LibraryFileType::ispm;
}

// "<base>.<extension>" for a History copy's "<base>_<n>.<extension>".
QString nameBeforeHistoryNumber(const QString& fileName)
{
    thread_local const QRegularExpression numbered(QStringLiteral(R"(^(.+)_\d+(\.[^.]*)$)"));
    const QRegularExpressionMatch match = numbered.match(fileName);
    return match.hasMatch() ? match.captured(1) + match.captured(2) : fileName;
}

// The library's file for one entry of the walk below `rootPath`, or
// nothing when the entry is not a library file.
std::optional<LibraryFile> libraryFileOf(const NativeEntry& entry, const QString& rootPath)
{
    const QString fileName = library_fs::displayName(library_fs::nativeFileName(entry.path));
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : foldedName(fileName.mid(dot + 1));
    const std::optional<LibraryFileType> type = libraryFileTypeFromRawValue(extension);
    if (!type || dot <= 0) return std::nullopt;

    const QString path = QDir::cleanPath(library_fs::displayName(entry.path));
    const QStringList below = path.mid(rootPath.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (below.isEmpty() ||
        (below.first() != QLatin1String("Transmitters") && below.first() != QLatin1String("UserImports"))) {
        return std::nullopt;
    }
    // Only the folders inside the library decide: a library kept below a
    // folder that happens to be called "Archive" is still scanned.
    const bool excluded = std::any_of(below.begin(), below.end(), [](const QString& component) {
        return component == QLatin1String("backups") || component == QLatin1String("History") ||
               component == QLatin1String("Archive");
    });
    const bool keptFlight = isKeptEarlierFlight(below, *type);
    if (excluded && !keptFlight) return std::nullopt;
    if (!S_ISREG(entry.info.st_mode)) return std::nullopt;
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(entry.info.st_mtim.tv_sec) * 1000 + entry.info.st_mtim.tv_nsec / 1000000);
    const bool roundTrips = QFile::encodeName(path).toStdString() == entry.path;

    LibraryFile file;
    file.url = path;
    file.fileName = fileName;
    // A kept flight's model and date are read from the name it had, and a
    // log kept beside a same-named import ("POST_429 2.TLM") from the name
    // it was imported under.
    QString ruleName = keptFlight ? nameBeforeHistoryNumber(fileName) : fileName;
    if (below.first() == QLatin1String("UserImports")) {
        const QString importedAs = keptBesideName(fileName);
        if (!importedAs.isEmpty() && entryExistsAt(QFileInfo(path).dir().filePath(importedAs))) ruleName = importedAs;
    }
    file.modelName = ModelLibraryManager::modelNameOfFile(path, ruleName);
    file.fileType = *type;
    file.source = ModelLibraryManager::determineSource(path, rootPath);
    file.importSourcePath = library_fs::readImportSourceAttribute(entry.path);
    file.fileDate = fileDateOf(path, ruleName, extension, modified);
    file.fileSize = static_cast<std::int64_t>(entry.info.st_size);
    if (*type == LibraryFileType::ispm) file.versionDate = ModelLibraryManager::extractISPMVersionDate(file.fileName);
    if (*type == LibraryFileType::tlmx) file.tlmxSessionCount = ModelLibraryManager::readTLMXSessionCount(path);
    if (!roundTrips) file.nativePath = QByteArray::fromStdString(entry.path);
    return file;
}

}  // namespace

ModelLibraryManager::ModelLibraryManager(QObject* parent) : QObject(parent) {}

ModelLibraryManager::~ModelLibraryManager()
{
    // The worker reads only what it was given; let it end before the watcher
    // that would receive its result goes away.
    if (scanWatcher_) scanWatcher_->waitForFinished();
}

QString ModelLibraryManager::libraryRoot() { return LibraryLocations::libraryRoot(); }

QString ModelLibraryManager::outputRoot() { return LibraryLocations::outputRoot(); }

void ModelLibraryManager::setIsScanning(bool scanning)
{
    if (assignIfChanged(isScanning_, scanning)) emit isScanningChanged();
}

void ModelLibraryManager::scanLibrary()
{
    if (isScanning_) {
        rescanRequested_ = true;
        return;
    }
    startScan();
}

void ModelLibraryManager::startScan()
{
    setIsScanning(true);
    const QString root = libraryRoot();
    writeStandardOutputLine(QStringLiteral("[Library] Scanning: ") + root);
    if (!scanWatcher_) {
        scanWatcher_ = new QFutureWatcher<ScanResult>(this);
        connect(scanWatcher_, &QFutureWatcher<ScanResult>::finished, this, &ModelLibraryManager::applyScan);
    }
    scanWatcher_->setFuture(runHandedOff(&ModelLibraryManager::scanFolderTree, root));
}

void ModelLibraryManager::applyScan()
{
    takeOverResult(scanWatcher_->future());
    const ScanResult result = scanWatcher_->result();
    if (result.enumeratorFailed) {
        writeStandardOutputLine(QStringLiteral("[Library] Could not create enumerator"));
    } else {
        // A rescan that found the same files tells no view to rebuild.
        if (assignIfChanged(models_, result.models)) emit modelsChanged();
        writeStandardOutputLine(QStringLiteral("[Library] Scan complete: %1 model(s) from %2 file(s)")
                                    .arg(models_.size())
                                    .arg(result.fileCount));
        for (const LibraryModel& model : models_) {
            writeStandardOutputLine(QStringLiteral("[Library]   '%1': %2 telemetry, %3 setup")
                                        .arg(model.name)
                                        .arg(model.telemetryFiles.size())
                                        .arg(model.setupFiles.size()));
        }
        if (assignIfChanged(lastScanDate_, QDateTime::currentDateTime())) emit lastScanDateChanged();
    }
    setIsScanning(false);
    emit scanFinished();
    if (rescanRequested_) {
        rescanRequested_ = false;
        startScan();
    }
}

ModelLibraryManager::ScanResult ModelLibraryManager::scanFolderTree(const QString& root)
{
    ScanResult result;
    if (!root.isEmpty()) {
        QDir rootDir(root);
        rootDir.mkpath(QStringLiteral("Transmitters"));
        rootDir.mkpath(QStringLiteral("UserImports/Telemetry"));
        rootDir.mkpath(QStringLiteral("UserImports/Setups"));
    }
    const QFileInfo rootInfo(root);
    if (root.isEmpty() || !rootInfo.isDir() || !rootInfo.isReadable()) {
        result.enumeratorFailed = true;
        return result;
    }

    // Hidden entries are neither listed nor walked into; links to folders
    // are not followed. Names are kept as the file system's bytes, so a name
    // that is not UTF-8 is listed (with replacement characters) and stays
    // apart from a file whose name reads the same.
    const QString rootPath = QDir::cleanPath(rootInfo.absoluteFilePath());
    std::vector<NativeEntry> entries;
    walkNative(QFile::encodeName(rootPath).toStdString(), entries);
    std::map<QString, std::vector<LibraryFile>> groups;
    std::vector<QString> groupOrder;
    for (const NativeEntry& entry : entries) {
        std::optional<LibraryFile> file = libraryFileOf(entry, rootPath);
        if (!file) continue;
        auto [group, inserted] = groups.try_emplace(file->modelName);
        if (inserted) groupOrder.push_back(file->modelName);
        group->second.push_back(std::move(*file));
        ++result.fileCount;
    }

    for (const QString& name : groupOrder) {
        LibraryModel model;
        model.name = name;
        for (LibraryFile& file : groups[name]) {
            (file.fileType == LibraryFileType::ispm ? model.setupFiles : model.telemetryFiles).push_back(std::move(file));
        }
        // Equal dates go by name, never by the folder's order.
        sortByFileName(model.telemetryFiles);
        sortNewestFirst(model.telemetryFiles, &LibraryFile::fileDate);
        sortByFileName(model.setupFiles);
        sortNewestFirst(model.setupFiles, &LibraryFile::versionDate);
        result.models.push_back(std::move(model));
    }

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(result.models.begin(), result.models.end(),
                     [&collator](const LibraryModel& a, const LibraryModel& b) {
                         return collator.compare(a.name, b.name) < 0;
                     });
    return result;
}

std::vector<LibraryFile> ModelLibraryManager::telemetryFiles(const QString& modelName) const
{
    for (const LibraryModel& model : models_) {
        if (model.name == modelName) return model.telemetryFiles;
    }
    return {};
}

std::vector<LibraryFile> ModelLibraryManager::setupFiles(const QString& modelName) const
{
    for (const LibraryModel& model : models_) {
        if (model.name == modelName) return model.setupFiles;
    }
    return {};
}

QList<LibraryModel> ModelLibraryManager::favoriteModels() const
{
    QList<LibraryModel> result;
    for (const LibraryModel& model : models_) {
        if (favorites_.contains(model.name)) result.push_back(model);
    }
    return result;
}

std::optional<QString> ModelLibraryManager::extractModelName(const QString& fileName)
{
    if (auto name = modelNameByPattern(fileName)) {
        if (name->isEmpty() || logFormatOfName(fileName) != LogFormat::frsky) return name;
        return QString::fromStdString(FrSkyParser::extractModelName(fileName.toStdString()));
    }
    if (logFormatOfName(fileName) != LogFormat::tlmx) return std::nullopt;
    // A TLMX file made from a log keeps the log's name with a session suffix:
    // read the name as the log's.
    QString base = withoutExtension(fileName);
    const std::string stem = base.toStdString();
    if (const std::optional<SessionFileStem> read = readSessionFileStem(stem))
        base = QString::fromStdString(std::string(read->logName));
    if (auto name = modelNameByPattern(base + QStringLiteral(".tlm"))) return name;
    if (auto name = modelNameByPattern(base + QStringLiteral(".csv"))) return name;
    return base;
}

QString ModelLibraryManager::modelNameOfFile(const QString& path, const QString& nameForRules)
{
    const QString fileName = nameForRules.isEmpty() ? QFileInfo(path).fileName() : nameForRules;
    if (logFormatOfName(fileName) == LogFormat::tlm) {
        if (const auto carried = tlmLogModelName(QFile::encodeName(path).toStdString()))
            return QString::fromStdString(*carried);
    }
    return extractModelName(fileName).value_or(withoutExtension(fileName));
}

std::optional<QDateTime> ModelLibraryManager::extractFileDate(const QString& fileName)
{
    struct DatePattern {
        QRegularExpression expression;
        QString format;
    };
    thread_local const std::vector<DatePattern> patterns{
        {caseInsensitive(R"(\s+(\d{4}-\d{2}-\d{2}\s+\d{2}-\d{2}-\d{2})\.tlm$)"), QStringLiteral("yyyy-MM-dd HH-mm-ss")},
        {caseInsensitive(R"(_(\d{8})\.tlm$)"), QStringLiteral("yyyyMMdd")},
        {caseInsensitive(R"(-(\d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2})\.csv$)"), QStringLiteral("yyyy-MM-dd-HH-mm-ss")},
        {caseInsensitive(R"(-(\d{4}-\d{2}-\d{2}-\d{6})\.csv$)"), QStringLiteral("yyyy-MM-dd-HHmmss")},
    };
    for (const DatePattern& pattern : patterns) {
        const QRegularExpressionMatch match = pattern.expression.match(fileName);
        if (match.hasMatch()) return localDate(match.captured(1), pattern.format);
    }
    return std::nullopt;
}

std::optional<QDateTime> ModelLibraryManager::extractISPMVersionDate(const QString& fileName)
{
    thread_local const QRegularExpression stamp = caseInsensitive(R"(_v(\d{8}-\d{6})\.ispm$)");
    const QRegularExpressionMatch match = stamp.match(fileName);
    if (!match.hasMatch()) return std::nullopt;
    return localDate(match.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
}

std::optional<QString> ModelLibraryManager::readImportSourcePath(const QString& path)
{
    return library_fs::readImportSourceAttribute(path);
}

std::optional<QDateTime> ModelLibraryManager::readTLMXSourceDate(const QString& path)
{
    const std::optional<QString> head = readTLMXHeader(path);
    if (!head) return std::nullopt;
    thread_local const QRegularExpression element = caseInsensitive(R"(<sourceDate>(.+?)</sourceDate>)");
    // An internet date-time: date, "T", whole seconds and a zone.
    thread_local const QRegularExpression internetDateTime(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:?\d{2})$)"));
    const QRegularExpressionMatch match = element.match(*head);
    if (!match.hasMatch()) return std::nullopt;
    const QString text = match.captured(1);
    if (!internetDateTime.match(text).hasMatch()) return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid()) return std::nullopt;
    return date;
}

std::optional<int> ModelLibraryManager::readTLMXSessionCount(const QString& path)
{
    const std::optional<QString> head = readTLMXHeader(path);
    if (!head) return std::nullopt;
    thread_local const QRegularExpression element = caseInsensitive(R"x(<sessions count="(\d+)">)x");
    const QRegularExpressionMatch match = element.match(*head);
    if (!match.hasMatch()) return std::nullopt;
    bool ok = false;
    const int count = match.captured(1).toInt(&ok);
    return ok ? std::optional<int>(count) : std::nullopt;
}

LibrarySource ModelLibraryManager::determineSource(const QString& path, const QString& libraryRoot)
{
    const QString root = QDir::cleanPath(libraryRoot);
    const QString file = QDir::cleanPath(path);
    if (!file.startsWith(root + QLatin1Char('/'))) return LibrarySource::userImport();
    const QStringList below = file.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (below.size() >= 3 && below.first() == QLatin1String("Transmitters")) {
        return LibrarySource::transmitter(below.at(1));
    }
    return LibrarySource::userImport();
}

}  // namespace veltrana::app

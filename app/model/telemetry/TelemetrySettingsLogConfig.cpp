#include "model/telemetry/TelemetrySettings.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <exception>
#include <optional>
#include <stdexcept>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/InheritedSections.hpp"
#include "Core/Configuration/PerLogFileEdit.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Parsers/LogFormat.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/support/LocalPath.hpp"
#include "model/telemetry/WorkingFolder.hpp"

namespace veltrana::app {

namespace {

QString logBaseName(const QString& logPath) { return QFileInfo(logPath).completeBaseName(); }

// The user's short date and the time with seconds (the long time format
// without its time zone), so that names sort within a day and stay unique
// per second.
QString archiveStamp(const QDateTime& now)
{
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    timeFormat.replace(zone, QStringLiteral(" "));
    timeFormat = timeFormat.trimmed();
    QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
                    locale.toString(now.time(), timeFormat);
    stamp.replace(QLatin1Char('/'), QLatin1Char('-'));
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    // Blanks of every kind, the narrow no-break space some locales put
    // before AM/PM included.
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    stamp.replace(blanks, QStringLiteral("_"));
    return stamp;
}

// The per-log file's record of the log it describes: the log's size and a
// digest of its first header block (a .TLM log's first 36 bytes, else its
// first line), so that another log put under the same name is told apart.
const char* const logIdentityKey = "logIdentity";

std::optional<OrderedJson> logIdentityOf(const QString& logPath)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly)) return std::nullopt;
    constexpr qint64 tlmHeaderBlock = 36;
    constexpr qint64 longestFirstLine = 4096;
    const bool isTLM = logFormatForExtension(QFileInfo(logPath).suffix().toStdString()) == LogFormat::tlm;
    QByteArray block = log.read(isTLM ? tlmHeaderBlock : longestFirstLine);
    if (!isTLM) {
        const qsizetype lineEnd = block.indexOf('\n');
        if (lineEnd >= 0) block.truncate(lineEnd);
    }
    OrderedJson identity = OrderedJson::object();
    identity["size"] = static_cast<std::int64_t>(log.size());
    identity["headerDigest"] = QCryptographicHash::hash(block, QCryptographicHash::Sha256).toHex().toStdString();
    return identity;
}

// Member by member: the file's members come back sorted by key.
bool sameLogIdentity(const OrderedJson& stored, const OrderedJson& identity)
{
    if (!stored.is_object()) return false;
    for (const auto& [key, value] : identity.items()) {
        const auto member = stored.find(key);
        if (member == stored.end() || *member != value) return false;
    }
    return stored.size() == identity.size();
}

}  // namespace

bool TelemetrySettings::perLogFileDescribesAnotherLog(const QString& logPath, const QString& configPath)
{
    const std::optional<OrderedJson> identity = logIdentityOf(logPath);
    if (!identity) return false;
    const std::string path = localPath(configPath);
    bool another = false;
    // A file written before logs were told apart (or by hand) without the
    // record is taken as this log's, and from now on records it.
    const JsonFileEditResult result = editPerLogFile(path, [&](JsonFileContent& content) {
        if (content.state != JsonFileState::object) return false;
        const auto stored = content.root.find(logIdentityKey);
        if (stored != content.root.end() && !sameLogIdentity(*stored, *identity)) {
            another = true;
            return false;
        }
        if (stored != content.root.end()) return false;
        content.root[logIdentityKey] = *identity;
        return true;
    });
    if (result.failed()) {
        consoleLogger_->log(QStringLiteral("Could not record the log in ") + QFileInfo(configPath).fileName() +
                                QStringLiteral(": ") + QString::fromStdString(result.error),
                            LogCategory::warning);
    }
    if (!another) return false;
    // Its verdicts and times are another log's: they are kept in History and
    // this log starts with a fresh file.
    try {
        const std::optional<std::string> copy = AtomicFileWriter::copyToHistory(path);
        if (!QFile::remove(configPath)) throw std::runtime_error("cannot remove " + path);
        consoleLogger_->log(QStringLiteral("%1 described another log of that name; kept as %2, a new one is made")
                                .arg(QFileInfo(configPath).fileName(),
                                     QString::fromStdString(copy.value_or(std::string()))),
                            LogCategory::warning);
    } catch (const std::exception& error) {
        consoleLogger_->log(QStringLiteral("Could not set aside ") + QFileInfo(configPath).fileName() +
                                QStringLiteral(", which described another log: ") + QString::fromUtf8(error.what()),
                            LogCategory::error);
    }
    return true;
}

std::vector<std::function<void()>> TelemetrySettings::configurationLoadTurns(const QString& logPath)
{
    if (!model_.log().workingDirectory()) return {};
    // Each turn reads the per-log file whole (on a log of 1,500 sessions,
    // tens of milliseconds together): one turn each, the window draws between.
    struct Load {
        QString folder;
        QString baseName;
        QString fileName;
        QString configPath;
        bool loaded = false;
    };
    auto load = std::make_shared<Load>();
    const auto couldNotLoad = [this](const std::exception& error) {
        consoleLogger_->log(QStringLiteral("Could not load configuration: ") + QString::fromUtf8(error.what()),
                            LogCategory::warning);
    };
    load->folder = *model_.log().workingDirectory();
    load->baseName = logBaseName(logPath);
    load->fileName = load->baseName + QStringLiteral(".json");
    load->configPath = QDir(load->folder).filePath(load->fileName);
    return {
        [this, load, logPath] {
            load->loaded = QFileInfo::exists(load->configPath) && !perLogFileDescribesAnotherLog(logPath, load->configPath);
        },
        [this, load, couldNotLoad] {
            if (!load->loaded) return;
            try {
                const std::vector<std::string> dropped = configManager_->loadConfiguration(localPath(load->configPath));
                setTcfFileURL(load->configPath);
                hierarchicalConfig_.setTcfURL(load->configPath);
                hierarchicalConfig_.setWorkingDirectoryURL(load->folder);
                refreshGridDisplayColumns();
                loadGraphAxisOverrides();
                consoleLogger_->log(QStringLiteral("Loaded configuration: ") + load->fileName, LogCategory::success);
                for (const std::string& problem : dropped) {
                    consoleLogger_->log(QString::fromStdString(problem), LogCategory::warning);
                }
            } catch (const std::exception& error) {
                load->loaded = false;
                couldNotLoad(error);
            }
        },
        [this, load, couldNotLoad] {
            if (load->loaded) {
                try {
                    migrateTCFIfNeeded();
                } catch (const std::exception& error) {
                    couldNotLoad(error);
                }
            }
            consoleLogger_->setWorkingDirectory(load->folder);
            consoleLogger_->setInputFileBaseName(load->baseName);
            archiveUnusedOutputFiles(load->baseName);
            consoleLogger_->setConfigurationManager(configManager_);
            setIsLogFileConfigured(configManager_->isLogFileUsed() && configManager_->getLogFile().has_value());
        }};
}

void TelemetrySettings::planDefaultTCF(const QString& logPath, ConfigurationFiles& files)
{
    const QString fileName = logBaseName(logPath) + QStringLiteral(".json");
    auto& lines = files.perLogLines;
    if (!model_.log().workingDirectory()) {
        lines.emplace_back(QStringLiteral("No working directory set - cannot auto-create TCF"), LogCategory::warning);
        return;
    }
    const QString configPath = QDir(*model_.log().workingDirectory()).filePath(fileName);
    if (QFileInfo::exists(configPath)) {
        lines.emplace_back(QStringLiteral("TCF already exists: ") + fileName, LogCategory::info);
        return;
    }
    lines.emplace_back(QStringLiteral("Creating default TCF: ") + fileName, LogCategory::info);
    lines.emplace_back(QStringLiteral("  Directory URL: ") + *model_.log().workingDirectory(), LogCategory::info);
    lines.emplace_back(QStringLiteral("  TCF URL: ") + configPath, LogCategory::info);

    const std::string generated = ConfigurationManager::generateTCF(static_cast<std::int64_t>(model_.log().sessions().size()));
    OrderedJson document = OrderedJson::parse(generated, nullptr, false);
    if (!document.is_object()) {
        // Never the case for the template; written as it is all the same.
        files.perLog = ConfigurationFiles::File{configPath, generated, true, std::nullopt};
        files.perLogName = fileName;
        return;
    }
    if (!frSkyAllColumns_.isEmpty()) {
        std::vector<std::string> columns;
        for (const QString& column : frSkyAllColumns_) columns.push_back(column.toStdString());
        const FrSkyColumnKeyMap mappings = performInitialFrSkyMapping(columns);
        OrderedJson mappingObject = OrderedJson::object();
        int matched = 0;
        for (const auto& [column, key] : mappings) {
            mappingObject[column] = key;
            if (!key.empty()) ++matched;
        }
        document["frSkyColumnMappings"] = std::move(mappingObject);
        lines.emplace_back(QStringLiteral("Added FrSky column mappings to TCF: %1 of %2 columns matched")
                               .arg(matched)
                               .arg(frSkyAllColumns_.size()),
                           LogCategory::info);
    }
    // A new per-log file takes every level section from the levels above; it
    // is written once, already marked, as each write waits for the disk.
    // Room for the marked sections and the identity at once: each growth of
    // the member list copies every member, the sessions' entries included.
    auto& members = document.get_ref<OrderedJson::object_t&>();
    members.reserve(members.size() + levelSectionKeys.size() + 1);
    markSectionsAsInherited(document);
    if (std::optional<OrderedJson> identity = logIdentityOf(logPath)) document[logIdentityKey] = std::move(*identity);
    files.perLog = ConfigurationFiles::File{configPath, AtomicFileWriter::jsonText(document), true, std::nullopt};
    files.perLogName = fileName;
}

void TelemetrySettings::installDefaultTCF(const ConfigurationFiles& files)
{
    for (const auto& [line, category] : files.perLogLines) consoleLogger_->log(line, category);
    if (!files.perLog) return;
    if (files.perLog->failure) {
        consoleLogger_->log(QStringLiteral("Write failed: ") + *files.perLog->failure, LogCategory::error);
        return;
    }
    consoleLogger_->log(QStringLiteral("Created default TLM configuration: ") + files.perLogName,
                        LogCategory::success);
    const QString& configPath = files.perLog->location;
    try {
        configManager_->loadConfiguration(localPath(configPath));
    } catch (const std::exception&) {
        // The settings resolve through the levels all the same; a file
        // changed meanwhile is reloaded by the next read.
    }
    setTcfFileURL(configPath);
    refreshGridDisplayColumns();
    loadGraphAxisOverrides();
}

bool TelemetrySettings::isLogFileRouted()
{
    if (configManager_->isLogFileUsed()) return true;
    // The per-log file may take its output settings from a level above.
    const ResolvedSection output = hierarchicalConfig_.resolveSection(ConfigSection::outputSettings);
    if (!output.json) return false;
    const std::optional<ResolvedOutputSettings> settings = readResolvedOutputSettings(*output.json);
    return settings && settings->isLogFileUsed();
}

void TelemetrySettings::archiveUnusedOutputFiles(const QString& logBaseName)
{
    if (!model_.log().workingDirectory()) return;
    struct Candidate {
        QString name;
        bool inUse;
    };
    // The logger names the file after the log, whatever name the settings give.
    const Candidate candidates[] = {{logBaseName + QStringLiteral("_log.txt"), isLogFileRouted()}};
    const QDir folder(*model_.log().workingDirectory());
    for (const Candidate& candidate : candidates) {
        if (candidate.inUse || logBaseName.isEmpty()) continue;
        const QString& name = candidate.name;
        const QString path = QDir::cleanPath(folder.filePath(name));
        if (!QFileInfo::exists(path)) continue;
        // The name comes from a file anyone may have edited: only our own
        // folder's files are ever moved.
        if (!pathIsInsideFolder(path, *model_.log().workingDirectory()) || pathIsInsideFolder(*model_.log().workingDirectory(), path)) {
            consoleLogger_->log(QStringLiteral("Not archiving ") + name +
                                    QStringLiteral(": it lies outside the working folder"),
                                LogCategory::warning);
            continue;
        }
        const QString historyFolder = folder.filePath(QStringLiteral("History"));
        QDir().mkpath(historyFolder);
        const QFileInfo info(path);
        const QString suffix = info.suffix();
        const QString stem = info.completeBaseName() + QLatin1Char('_') + archiveStamp(QDateTime::currentDateTime());
        // Two openings in the same second (two windows, or a reload) archive
        // under the same stamp: the later one takes "_2", "_3", ... as
        // History's copies do, claimed by a move that never replaces.
        const auto historyPath = [&](unsigned n) {
            const QString numbered = stem + (n == 0 ? QString() : QLatin1Char('_') + QString::number(n + 1)) +
                                     (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
            return localPath(QDir(historyFolder).filePath(numbered));
        };
        QString archivedName;
        QString problem;
        try {
            const std::string taken = AtomicFileWriter::moveUnderFreeName(localPath(path), historyPath);
            archivedName = QFileInfo(QFile::decodeName(QByteArray::fromStdString(taken))).fileName();
        } catch (const FileWriteError& error) {
            problem = QString::fromStdString(error.what());
        }
        if (problem.isEmpty()) {
            consoleLogger_->log(QStringLiteral("Archived unused file to History: ") + archivedName, LogCategory::info);
        } else {
            consoleLogger_->log(QStringLiteral("Could not archive ") + info.fileName() + QStringLiteral(": ") + problem,
                                LogCategory::warning);
        }
    }
}

}  // namespace veltrana::app

#include "model/telemetry/TelemetrySettingsLevels.hpp"
#include "model/telemetry/TelemetryLog.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <exception>
#include <optional>

#include "Core/Configuration/ConfigurationFiles.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/InheritedSections.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/FileReading.hpp"
#include "Parsers/LogIdentity.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/session/FrSkyColumnMapping.hpp"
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

}  // namespace

bool TelemetrySettingsLevels::reportPerLogFileClaim(const PerLogFileClaim& claim, const QString& fileName,
                                                    const QString& logPath)
{
    if (claim.identity != LogIdentity::another) {
        if (claim.problem) {
            consoleLogger_->log(QStringLiteral("Could not record the log in ") + fileName + QStringLiteral(": ") +
                                    QString::fromStdString(*claim.problem),
                                LogCategory::warning);
        }
        return false;
    }
    // Its verdicts and times are another log's: they are kept in History and
    // this log takes its own back from there, or starts with a fresh file.
    if (claim.problem) {
        consoleLogger_->log(QStringLiteral("Could not set aside ") + fileName +
                                QStringLiteral(", which described another log: ") +
                                QString::fromStdString(*claim.problem),
                            LogCategory::error);
        return true;
    }
    const QString kept = QString::fromStdString(claim.historyCopy.value_or(std::string()));
    if (claim.restoredFrom) {
        consoleLogger_->log(QStringLiteral("%1 described another log of that name; kept as %2").arg(fileName, kept),
                            LogCategory::info);
        // Two logs share the name: the folder tells which one was opened.
        const QFileInfo log(logPath);
        const QString logName = log.dir().dirName() + QLatin1Char('/') + log.fileName();
        const QString restored = QString::fromStdString(
            ownSettingsRestoredLine(logName.toStdString(), *claim.restoredFrom));
        consoleLogger_->log(restored, LogCategory::success);
        setLogChangedNotice(restored);
        return false;
    }
    consoleLogger_->log(QStringLiteral("%1 described another log of that name; kept as %2, a new one is made")
                            .arg(fileName, kept),
                        LogCategory::warning);
    // A log replaced in its place, or another log of the name from another
    // folder: the line says which, as the command line's does.
    setLogChangedNotice(QString::fromStdString(setAsideLine(localPath(logPath), claim)));
    return true;
}

std::optional<QString> TelemetrySettingsLevels::perLogFilePathFor(const QString& logPath) const
{
    if (!log_.workingDirectory()) return std::nullopt;
    return QDir(*log_.workingDirectory()).filePath(logBaseName(logPath) + QStringLiteral(".json"));
}

struct TelemetrySettingsLevels::PerLogFileRead {
    ConfigurationManager::DecodedConfiguration decoded;
    QDateTime modified;
    qint64 size = -1;
    // Whether it still has the older "columnNames" layout, which opening
    // the log brings up to date.
    bool olderLayout = false;

    // Whether the file at `path` is still the one read.
    bool current(const QString& path) const
    {
        const QFileInfo file(path);
        return file.exists() && file.size() == size && file.lastModified() == modified;
    }
};

std::shared_ptr<const TelemetrySettingsLevels::PerLogFileRead> TelemetrySettingsLevels::readPerLogFile(
    const QString& path)
{
    // The size and time are taken first: a change while the file is read
    // then shows as a change.
    const QFileInfo file(path);
    if (!file.exists()) return nullptr;
    auto read = std::make_shared<PerLogFileRead>();
    read->modified = file.lastModified();
    read->size = file.size();
    try {
        // Parsed once for both: the layout is looked at here so that the
        // window need not read the file again to find it up to date.
        const OrderedJson document = parseJsonDocument(readFileBytes(localPath(path), kConfigurationFileSizeLimit));
        read->decoded = ConfigurationManager::decodeConfigurationDocument(document, localPath(path));
        read->olderLayout = document.is_object() && document.contains("columnNames") && !document.contains("userNames");
    } catch (const std::exception&) {
        return nullptr;
    }
    return read;
}

std::vector<std::function<void()>> TelemetrySettingsLevels::configurationLoadTurns(
    const QString& logPath, const std::optional<PerLogFileClaim>& claim, std::shared_ptr<const PerLogFileRead> read)
{
    if (!log_.workingDirectory()) return {};
    // Each turn reads the per-log file whole (on a log of 1,500 sessions,
    // tens of milliseconds together): one turn each, the window draws between.
    struct Load {
        QString folder;
        QString baseName;
        QString fileName;
        QString configPath;
        bool loaded = false;
        // Loaded from a worker's read that found the file's layout current.
        bool layoutCurrent = false;
    };
    auto load = std::make_shared<Load>();
    const auto couldNotLoad = [this](const std::exception& error) {
        consoleLogger_->log(QStringLiteral("Could not load configuration: ") + QString::fromUtf8(error.what()),
                            LogCategory::warning);
    };
    load->folder = *log_.workingDirectory();
    load->baseName = logBaseName(logPath);
    load->fileName = load->baseName + QStringLiteral(".json");
    load->configPath = QDir(load->folder).filePath(load->fileName);
    return {
        [this, load, logPath, claim] {
            // The worker's claim is told even though it moved the file away;
            // a file that appeared after the worker looked is claimed here.
            if (claim) {
                load->loaded =
                    !reportPerLogFileClaim(*claim, load->fileName, logPath) && QFileInfo::exists(load->configPath);
            } else if (QFileInfo::exists(load->configPath)) {
                const PerLogFileClaim settled = claimPerLogFile(localPath(logPath), localPath(load->configPath));
                load->loaded = !reportPerLogFileClaim(settled, load->fileName, logPath);
            }
        },
        [this, load, couldNotLoad, read = std::move(read)] {
            if (!load->loaded) return;
            try {
                std::vector<std::string> dropped;
                if (read && read->current(load->configPath)) {
                    configManager_->loadDecodedConfiguration(read->decoded);
                    dropped = read->decoded.dropped;
                    load->layoutCurrent = !read->olderLayout;
                } else {
                    dropped = configManager_->loadConfiguration(localPath(load->configPath));
                }
                setTcfFileURL(load->configPath);
                hierarchicalConfig_.setTcfURL(load->configPath);
                hierarchicalConfig_.setWorkingDirectoryURL(load->folder);
                emit perLogFileLoaded();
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
            if (load->loaded && !load->layoutCurrent) {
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

void TelemetrySettingsLevels::planDefaultTCF(const QString& logPath, const QStringList& frSkyColumns,
                                             ConfigurationFiles& files)
{
    const QString fileName = logBaseName(logPath) + QStringLiteral(".json");
    auto& lines = files.perLogLines;
    if (!log_.workingDirectory()) {
        lines.emplace_back(QStringLiteral("No working directory set - cannot auto-create TCF"), LogCategory::warning);
        return;
    }
    const QString configPath = QDir(*log_.workingDirectory()).filePath(fileName);
    if (QFileInfo::exists(configPath)) {
        lines.emplace_back(QStringLiteral("TCF already exists: ") + fileName, LogCategory::info);
        return;
    }
    lines.emplace_back(QStringLiteral("Creating default TCF: ") + fileName, LogCategory::info);
    lines.emplace_back(QStringLiteral("  Directory URL: ") + *log_.workingDirectory(), LogCategory::info);
    lines.emplace_back(QStringLiteral("  TCF URL: ") + configPath, LogCategory::info);

    // The mappings are found here: finding them says what it matched.
    std::optional<OrderedJson> frSkyMappings;
    if (!frSkyColumns.isEmpty()) {
        std::vector<std::string> columns;
        for (const QString& column : frSkyColumns) columns.push_back(column.toStdString());
        const FrSkyColumnKeyMap mappings = performInitialFrSkyMapping(columns, *consoleLogger_);
        OrderedJson mappingObject = OrderedJson::object();
        int matched = 0;
        for (const auto& [column, key] : mappings) {
            mappingObject[column] = key;
            if (!key.empty()) ++matched;
        }
        frSkyMappings = std::move(mappingObject);
        lines.emplace_back(QStringLiteral("Added FrSky column mappings to TCF: %1 of %2 columns matched")
                               .arg(matched)
                               .arg(frSkyColumns.size()),
                           LogCategory::info);
    }
    files.perLog = ConfigurationFiles::File{configPath, {}, true, std::nullopt};
    files.perLogName = fileName;
    files.composePerLog = [sessionCount = static_cast<std::int64_t>(log_.sessions().size()), reader = log_.parser(),
                           frSkyMappings = std::move(frSkyMappings),
                           identity = std::move(files.logIdentity)]() mutable -> std::string {
        // A session without records gets no entry: the defaults stand for
        // it until a value of it is set, so a crafted log of tens of
        // thousands of empty sessions does not get a file (and parses of it)
        // many times its own size.
        const std::string generated =
            veltrana::ConfigurationFiles::generateTCF(sessionCount, [&reader](std::int64_t number) {
                return !reader || !reader->getSessionRecords(static_cast<int>(number)).empty();
            });
        OrderedJson document = OrderedJson::parse(generated, nullptr, false);
        // Never the case for the template; written as it is all the same.
        if (!document.is_object()) return generated;
        if (frSkyMappings) document["frSkyColumnMappings"] = std::move(*frSkyMappings);
        // A new per-log file takes every level section from the levels
        // above; it is written once, already marked, as each write waits
        // for the disk. Room for the marked sections and the identity at
        // once: each growth of the member list copies every member, the
        // sessions' entries included.
        auto& members = document.get_ref<OrderedJson::object_t&>();
        members.reserve(members.size() + levelSectionKeys.size() + 1);
        markSectionsAsInherited(document);
        // Without it (unreadable then, though read since) the next opening records it.
        if (identity) document[kLogIdentityKey] = std::move(*identity);
        return AtomicFileWriter::jsonText(document);
    };
}

void TelemetrySettingsLevels::installDefaultTCF(const ConfigurationFiles& files)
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
        if (files.perLogRead && files.perLogRead->current(configPath)) {
            configManager_->loadDecodedConfiguration(files.perLogRead->decoded);
        } else {
            configManager_->loadConfiguration(localPath(configPath));
        }
    } catch (const std::exception&) {
        // The settings resolve through the levels all the same; a file
        // changed meanwhile is reloaded by the next read.
    }
    setTcfFileURL(configPath);
    emit perLogFileLoaded();
}

bool TelemetrySettingsLevels::isLogFileRouted()
{
    if (configManager_->isLogFileUsed()) return true;
    // The per-log file may take its output settings from a level above.
    const ResolvedSection output = hierarchicalConfig_.resolveSection(ConfigSection::outputSettings);
    if (!output.json) return false;
    const std::optional<ResolvedOutputSettings> settings = readResolvedOutputSettings(*output.json);
    return settings && settings->isLogFileUsed();
}

void TelemetrySettingsLevels::archiveUnusedOutputFiles(const QString& logBaseName)
{
    if (!log_.workingDirectory()) return;
    struct Candidate {
        QString name;
        bool inUse;
    };
    // The logger names the file after the log, whatever name the settings give.
    const Candidate candidates[] = {{logBaseName + QStringLiteral("_log.txt"), isLogFileRouted()}};
    const QDir folder(*log_.workingDirectory());
    for (const Candidate& candidate : candidates) {
        if (candidate.inUse || logBaseName.isEmpty()) continue;
        const QString& name = candidate.name;
        const QString path = QDir::cleanPath(folder.filePath(name));
        if (!QFileInfo::exists(path)) continue;
        // The name comes from a file anyone may have edited: only our own
        // folder's files are ever moved.
        if (!pathIsInsideFolder(path, *log_.workingDirectory()) || pathIsInsideFolder(*log_.workingDirectory(), path)) {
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

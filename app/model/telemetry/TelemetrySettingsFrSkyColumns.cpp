/*
 * Connects the settings pages to the free functions that work on FrSky column mappings, converting
 * between Qt strings and standard strings on the way in and out. The calls build on one another
 * through two members: capturing a CSV fills the list of all columns, detection checks sessions
 * against that list and stores the parsed subset, and the mapping rows are then built from both.
 * Mapping edits go to the per-log file, and a successful one raises the tcf version so that the
 * pages refresh.
 */
#include "model/telemetry/TelemetrySettingsPages.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"

#include <QFile>

#include <cstdio>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/logging/ConsoleLogger.hpp"

namespace veltrana::app {

namespace {

std::vector<std::string> frSkyColumnTexts(const QStringList& columns)
{
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(columns.size()));
    for (const QString& column : columns) texts.push_back(column.toStdString());
    return texts;
}

// Encodes the string as a plain path in the 8-bit form the file system expects, without any URL
// parsing. No value stays no value, so the callee can tell that no per-log file is set.
std::optional<std::string> localFilePath(const std::optional<QString>& url)
{
    if (!url) return std::nullopt;
    return QFile::encodeName(*url).toStdString();
}

}  // namespace

void TelemetrySettingsPages::captureFrSkyColumnMappings(const QString& path, const FrSkyMappingConfig& mappingConfig)
{
    std::optional<FrSkyColumnCapture> capture =
        app::captureFrSkyColumnMappings(QFile::encodeName(path).toStdString(), mappingConfig);
    // An unreadable file leaves what the pages show as it was.
    if (!capture) return;
    QStringList columns;
    for (const std::string& column : capture->allColumns) columns.push_back(QString::fromStdString(column));
    setFrSkyAllColumns(columns);
    setFrSkyColumnMappings(capture->mappings);
}

void TelemetrySettingsPages::cleanupFrSkyMappingsAfterParsing()
{
    // The app:: qualifier is needed here and in the methods below: inside the class the bare name
    // finds the member of the same name, not the free function.
    app::cleanupFrSkyMappingsAfterParsing(localFilePath(levels_.tcfFileURL()), frSkyColumnTexts(frSkyAllColumns_),
                                          *consoleLogger_);
}

void TelemetrySettingsPages::detectParsedFrSkyColumns(const std::vector<FrSkySession>& sessions)
{
    const std::set<std::string> parsed = app::detectParsedFrSkyColumns(
        sessions, frSkyColumnTexts(frSkyAllColumns_), localFilePath(levels_.tcfFileURL()), *consoleLogger_);
    QSet<QString> columns;
    for (const std::string& column : parsed) columns.insert(QString::fromStdString(column));
    setFrSkyParsedColumns(columns);
}

std::vector<FrSkyCSVMappingRow> TelemetrySettingsPages::getFrSkyCSVMappings()
{
    std::set<std::string> parsed;
    for (const QString& column : frSkyParsedColumns_) parsed.insert(column.toStdString());
    return app::getFrSkyCSVMappings(frSkyColumnTexts(frSkyAllColumns_), parsed, localFilePath(levels_.tcfFileURL()),
                                    *consoleLogger_);
}

FrSkyColumnKeyMap TelemetrySettingsPages::performInitialFrSkyMapping(const std::vector<std::string>& csvColumns)
{
    return app::performInitialFrSkyMapping(csvColumns, *consoleLogger_);
}

void TelemetrySettingsPages::updateFrSkyMapping(const QString& frSkyColumn, const QString& mappingKey)
{
    if (!app::updateFrSkyMapping(localFilePath(levels_.tcfFileURL()), frSkyColumn.toStdString(), mappingKey.toStdString(),
                                 *configManager_, *consoleLogger_)) {
        // Without a successful update the version stays put, so no refresh is signalled.
        return;
    }
    levels_.setTcfVersion(levels_.tcfVersion() + 1);
    std::printf("[DEBUG] UI refresh triggered via tcfVersion increment to %d\n", levels_.tcfVersion());
    // Stdout may be buffered when it is not a terminal; flushing makes the line appear at once.
    std::fflush(stdout);
}

}  // namespace veltrana::app

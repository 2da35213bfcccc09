// The grid's rows of one session as a CSV file, saved where the user says or
// handed to a spreadsheet application through a temporary file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <iterator>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/services/ApplicationServices.hpp"
#include "model/gridrows/GridCellValues.hpp"
#include "model/telemetry/GridCSVWriter.hpp"
#include "model/telemetry/TelemetryExports.hpp"
#include "model/telemetry/TelemetryActivity.hpp"
#include "model/telemetry/TelemetryPageState.hpp"
#include "model/telemetry/TelemetryLog.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"
#include "model/telemetry/TelemetrySettingsPages.hpp"
#include "model/support/MainThreadResult.hpp"

namespace veltrana::app {

namespace {

// The columns a CSV of the grid holds: those it shows, or, on a grid showing
// every sensor, each catalogue field of the sensors the session holds, in
// the order the grid shows the sensors (by their bytes).
std::vector<GridColumnSpec> gridExportColumns(const GridColumnList& columns, ConfigLevel source,
                                              const SessionSensorIndex* sensors)
{
    // An empty result means there is nothing to export. Both export methods make this same
    // selection before any work starts and stop with a console message when it comes back empty.
    std::vector<GridColumnSpec> chosen;
    // A grid limited to certain sensors exports just its enabled columns, in list order. The
    // session's sensor index plays no part in that case.
    if (!gridShowsEverySensor(columns, source)) {
        std::copy_if(columns.begin(), columns.end(), std::back_inserter(chosen),
                     [](const GridColumnSpec& column) { return column.enabled; });
        return chosen;
    }
    // Showing every sensor depends on knowing which sensors the session holds, so without an index
    // the result stays empty.
    if (!sensors) return chosen;
    std::vector<std::pair<std::uint8_t, GridColumnSpec>> bySensor;
    // Walking the catalogue rather than the column list fixes the order of fields within a sensor,
    // which the stable sort below then preserves.
    for (const auto& entry : kGridColumnCatalogue) {
        const QLatin1String sensor(entry.first);
        const QLatin1String field(entry.second);
        // A catalogue field is matched on sensor and field name together. One with no counterpart
        // in the grid's columns is left out.
        const auto column = std::find_if(columns.begin(), columns.end(), [&](const GridColumnSpec& candidate) {
            return candidate.sensorName == sensor && candidate.fieldName == field;
        });
        if (column == columns.end()) continue;
        // A sensor name can stand for several bytes. The first one present in the session becomes
        // the sort key, and the break keeps the column from appearing twice: with candidates 5 and
        // 9 and only 9 in the index, the column is added once under 9.
        for (std::uint8_t sensorID : gridSensorIDs(column->sensorName)) {
            if (!sensors->count(sensorID)) continue;
            bySensor.emplace_back(sensorID, *column);
            // The user may have this column switched off, but here every field of a present sensor
            // counts. Only the copy is changed; the grid's own list keeps its setting.
            bySensor.back().second.enabled = true;
            break;
        }
    }
    // The sort has to be stable because the key is the sensor byte alone. Collected as (9, A), (5,
    // B), (9, C), the columns come out B, A, C, with A and C still in catalogue order.
    std::stable_sort(bySensor.begin(), bySensor.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : bySensor) chosen.push_back(std::move(entry.second));
    return chosen;
}

}  // namespace

QString TelemetryExports::spreadsheetAppIdentifier(SpreadsheetApp app)
{
    switch (app) {
    case SpreadsheetApp::numbers: return QStringLiteral("com.apple.iWork.Numbers");
    case SpreadsheetApp::excel: return QStringLiteral("com.microsoft.Excel");
    }
    // Reached only by a value outside the enumerators. The cases have no default, so compilers can
    // warn when a new application is added without one.
    return {};
}

QString TelemetryExports::spreadsheetAppDisplayName(SpreadsheetApp app)
{
    switch (app) {
    case SpreadsheetApp::numbers: return QStringLiteral("Numbers");
    case SpreadsheetApp::excel: return QStringLiteral("Excel");
    }
    return {};
}

bool TelemetryExports::isNumbersAvailable() const
{
    // Testing the services pointer first means that without desktop services the application
    // simply counts as unavailable.
    return activity_.applicationServices() &&
           activity_.applicationServices()->isApplicationInstalled(spreadsheetAppIdentifier(SpreadsheetApp::numbers));
}

bool TelemetryExports::isExcelAvailable() const
{
    return activity_.applicationServices() &&
           activity_.applicationServices()->isApplicationInstalled(spreadsheetAppIdentifier(SpreadsheetApp::excel));
}

bool TelemetryExports::refuseWhileBusy()
{
    // This only tests the flag and doesn't claim it; startGridWrite sets it once an export really
    // begins.
    if (!activity_.isProcessing()) return false;
    consoleLogger_->log(QStringLiteral("Please wait until the current work has finished."), LogCategory::warning);
    return true;
}

QString TelemetryExports::gridExportFileName(int sessionNumber) const
{
    // completeBaseName drops only the last suffix, so session 2 of "flight.01.csv" gives
    // "flight.01_grid_session2.csv".
    const QString base = log_.selectedFileURL() ? QFileInfo(*log_.selectedFileURL()).completeBaseName() : QStringLiteral("export");
    return base + QStringLiteral("_grid_session%1.csv").arg(sessionNumber);
}

QString TelemetryExports::mapExportFileName(int sessionNumber) const
{
    const QString base = log_.selectedFileURL() ? QFileInfo(*log_.selectedFileURL()).completeBaseName() : QStringLiteral("map");
    return base + QStringLiteral("_map_session%1.png").arg(sessionNumber);
}

void TelemetryExports::startGridWrite(int sessionNumber, quint32 timeBucketCS, bool trimToSessionTime,
                                        const QString& destination,
                                        std::function<void(std::optional<QString> failure)> finished)
{
    // The flag goes up before the input is gathered and comes down only in the delivery step
    // below, so refuseWhileBusy turns other exports away for the whole write.
    activity_.setIsProcessing(true);
    GridCSVInput input;
    input.sessionNumber = sessionNumber;
    // The index is copied into the input, so the background write doesn't depend on the log's own
    // copy. A session without an index leaves it empty.
    if (const SessionSensorIndex* sensors = log_.indexedSensorsOf(sessionNumber)) input.sensorIndex = *sensors;
    // The pointer is never null here, but an empty index selects the same columns as a null one,
    // so this agrees with the check the callers made.
    input.enabledColumns = gridExportColumns(pageSettings_.gridDisplayColumns(), levels_.gridDisplaySourceLevel(), &input.sensorIndex);
    input.timeBucketCS = timeBucketCS;
    input.trimToSessionTime = trimToSessionTime;
    input.metric = pageState_.useMetricUnits();
    if (levels_.resolvedModelParameters()) input.motorPoles = levels_.resolvedModelParameters()->motorPoles;
    input.registry = ParameterRegistryManager::applicationShared();
    // Settings, units and home position are all read before the task starts; the task works from
    // these captured values and doesn't reach back into this object.
    input.home = log_.getHomePosition(sessionNumber);
    // The parser owns the indexed records; holding it keeps them valid. The
    // time ranges are those of the log now open, and nothing is written once
    // another log is open.
    runThenDeliver(
        this,
        [parser = log_.parser(), configManager = configManager_ ? configManager_->frozenCopy() : nullptr,
         input = std::move(input), path = QFile::encodeName(destination).toStdString(),
         openLog = log_.sharedLogGeneration(), generation = log_.logGeneration()]() -> std::optional<QString> {
            // A std::exception becomes the failure text handed to `finished`, while an empty
            // optional means success.
            try {
                // The callback compares the live generation with the number captured at the start:
                // if 4 was captured and the counter now reads 5, it returns false.
                writeGridCSV(parser, input, configManager, path, [&] { return openLog->load() == generation; });
                return std::nullopt;
            } catch (const std::exception& failure) {
                return QString::fromStdString(failure.what());
            }
        },
        [this, finished = std::move(finished)](const std::optional<QString>& failure) {
            // `finished` runs while the busy flag is still set, so a handler that tried to start
            // another export from here would be refused.
            finished(failure);
            activity_.setIsProcessing(false);
        });
}

void TelemetryExports::exportGridCSV(int sessionNumber, quint32 timeBucketCS, bool trimToSessionTime)
{
    // The id is taken before the checks so that the refusals below can be reported under it too.
    const quint64 report = beginExport();
    if (!log_.parser()) {
        consoleLogger_->log(QStringLiteral("No file parsed — cannot export CSV."), LogCategory::error);
        return reportExport(report, ExportReport::nothingWritten(QStringLiteral("no log is open")));
    }
    if (gridExportColumns(pageSettings_.gridDisplayColumns(), levels_.gridDisplaySourceLevel(), log_.indexedSensorsOf(sessionNumber)).empty()) {
        consoleLogger_->log(QStringLiteral("No columns enabled in Grid — nothing to export."), LogCategory::error);
        return reportExport(report, ExportReport::nothingWritten(QStringLiteral("no columns are enabled in the Grid")));
    }
    // Asked before the save dialog opens, so nobody picks a destination for an export that can't
    // start.
    if (refuseWhileBusy()) {
        return reportExport(report, ExportReport::nothingWritten(
                                        QStringLiteral("other work is still running; try again when it has finished")));
    }
    if (!activity_.applicationServices()) return;  // no desktop to ask for a destination
    SavePanelRequest request;
    request.title = QStringLiteral("Export Grid CSV");
    request.message = QStringLiteral("Save the Grid Contents to CSV");
    request.allowedExtensions = {QStringLiteral("csv")};
    request.suggestedName = gridExportFileName(sessionNumber);
    request.startFolder = exportFolder();
    const std::optional<QString> destination = activity_.applicationServices()->runSavePanel(request);
    // A cancelled dialog was the pilot's own choice: nothing to report.
    if (!destination || destination->isEmpty()) return;
    const QString fileName = QFileInfo(*destination).fileName();
    // The handler runs after this method has returned, so it captures the id, name and path by
    // value.
    startGridWrite(sessionNumber, timeBucketCS, trimToSessionTime, *destination,
                   [this, report, fileName, path = *destination](const std::optional<QString>& failure) {
                       if (failure) {
                           consoleLogger_->log(QStringLiteral("CSV export failed: ") + *failure, LogCategory::error);
                           reportExport(report, ExportReport::nothingWritten(*failure));
                       } else {
                           consoleLogger_->log(QStringLiteral("✓ CSV exported: ") + fileName, LogCategory::success);
                           reportExport(report, ExportReport::written(path));
                       }
                   });
}

void TelemetryExports::exportGridToSpreadsheetApp(SpreadsheetApp app, int sessionNumber, quint32 timeBucketCS,
                                                    bool trimToSessionTime)
{
    // Outcomes on this route go to the console only; no export id is taken.
    if (!log_.parser()) {
        consoleLogger_->log(QStringLiteral("No file parsed — cannot export."), LogCategory::error);
        return;
    }
    if (gridExportColumns(pageSettings_.gridDisplayColumns(), levels_.gridDisplaySourceLevel(), log_.indexedSensorsOf(sessionNumber)).empty()) {
        consoleLogger_->log(QStringLiteral("No columns enabled in Grid — nothing to export."), LogCategory::error);
        return;
    }
    const QString appName = spreadsheetAppDisplayName(app);
    const QString appId = spreadsheetAppIdentifier(app);
    // Checked before writing, so no temporary file is produced for an application that can't open
    // it.
    if (!activity_.applicationServices() || !activity_.applicationServices()->isApplicationInstalled(appId)) {
        consoleLogger_->log(appName + QStringLiteral(" is not installed."), LogCategory::error);
        return;
    }
    if (refuseWhileBusy()) return;
    const QString fileName = gridExportFileName(sessionNumber);
    // The name depends only on the log's base name and the session, so repeating the export
    // targets the same path.
    const QString target = QDir(QDir::tempPath()).filePath(fileName);
    startGridWrite(sessionNumber, timeBucketCS, trimToSessionTime, target,
                   [this, appName, appId, fileName, target](const std::optional<QString>& failure) {
                       const QString failedPrefix = QStringLiteral("Export to ") + appName + QStringLiteral(" failed: ");
                       // The application is asked to open the file only after a successful write.
                       // The services pointer is tested again because this runs later than the
                       // check above.
                       if (failure) {
                           consoleLogger_->log(failedPrefix + *failure, LogCategory::error);
                       } else if (!activity_.applicationServices() ||
                                  !activity_.applicationServices()->openWithApplication(target, appId)) {
                           consoleLogger_->log(failedPrefix + QStringLiteral("the application did not open the file"),
                                               LogCategory::error);
                       } else {
                           consoleLogger_->log(QStringLiteral("✓ Opened in ") + appName + QStringLiteral(": ") +
                                                   fileName,
                                               LogCategory::success);
                       }
                   });
}

}  // namespace veltrana::app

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
#include "model/telemetry/GridCSVWriter.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "model/support/MainThreadResult.hpp"

namespace veltrana::app {

namespace {

// The columns a CSV of the grid holds: those it shows, or, on a grid showing
// every sensor, each catalogue field of the sensors the session holds, in
// the order the grid shows the sensors (by their bytes).
std::vector<GridColumnSpec> gridExportColumns(const GridColumnList& columns, ConfigLevel source,
                                              const SessionSensorIndex* sensors)
{
    // An empty result means there is nothing to export, and both export methods test for that
    // before they start a write.
    std::vector<GridColumnSpec> chosen;
    if (!gridShowsEverySensor(columns, source)) {
        // The enabled columns keep the order they have in the grid's own list.
        std::copy_if(columns.begin(), columns.end(), std::back_inserter(chosen),
                     [](const GridColumnSpec& column) { return column.enabled; });
        return chosen;
    }
    // A null index means the session is not indexed, so no sensor can be matched to a column.
    if (!sensors) return chosen;
    std::vector<std::pair<std::uint8_t, GridColumnSpec>> bySensor;
    for (const auto& entry : kGridColumnCatalogue) {
        const QLatin1String sensor(entry.first);
        const QLatin1String field(entry.second);
        // Sensor and field names must both match. A catalogue field without a counterpart in the
        // grid's list is skipped.
        const auto column = std::find_if(columns.begin(), columns.end(), [&](const GridColumnSpec& candidate) {
            return candidate.sensorName == sensor && candidate.fieldName == field;
        });
        if (column == columns.end()) continue;
        // One sensor name may stand for several IDs. The first one the session holds places the
        // column, and the break keeps the field from appearing once per ID.
        for (std::uint8_t sensorID : gridSensorIDs(column->sensorName)) {
            if (!sensors->count(sensorID)) continue;
            bySensor.emplace_back(sensorID, *column);
            // Set on the copy, because in this mode a column is exported even if its own switch is
            // off; the grid's list stays unchanged.
            bySensor.back().second.enabled = true;
            break;
        }
    }
    // Stability keeps the catalogue order of fields within one sensor. Fields found under bytes
    // 0x20, 0x10, 0x20 come out as the 0x10 field, then the two 0x20 fields in their earlier
    // order.
    std::stable_sort(bySensor.begin(), bySensor.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : bySensor) chosen.push_back(std::move(entry.second));
    return chosen;
}

// Returns a pointer into the index itself, or null for a session it does not hold. Use it at once,
// as a change to the index may invalidate it.
const SessionSensorIndex* sensorsOf(const SessionDataIndex& index, int sessionNumber)
{
    const auto found = index.find(sessionNumber);
    return found == index.end() ? nullptr : &found->second;
}

}  // namespace

// The identifiers are macOS bundle identifiers, used both to test for an installed application and
// to open the file with it. A value outside the enum gives an empty string.
QString TelemetryViewModel::spreadsheetAppIdentifier(SpreadsheetApp app)
{
    switch (app) {
    case SpreadsheetApp::numbers: return QStringLiteral("com.apple.iWork.Numbers");
    case SpreadsheetApp::excel: return QStringLiteral("com.microsoft.Excel");
    }
    return {};
}

QString TelemetryViewModel::spreadsheetAppDisplayName(SpreadsheetApp app)
{
    switch (app) {
    case SpreadsheetApp::numbers: return QStringLiteral("Numbers");
    case SpreadsheetApp::excel: return QStringLiteral("Excel");
    }
    return {};
}

// Without a desktop service the answer is false, the same as for an application that is not
// installed.
bool TelemetryViewModel::isNumbersAvailable() const
{
    return services_ &&
           services_->isApplicationInstalled(spreadsheetAppIdentifier(SpreadsheetApp::numbers));
}

bool TelemetryViewModel::isExcelAvailable() const
{
    return services_ &&
           services_->isApplicationInstalled(spreadsheetAppIdentifier(SpreadsheetApp::excel));
}

QString TelemetryViewModel::gridExportFileName(int sessionNumber) const
{
    // Only the last extension is dropped, so "flight.01.bbl" and session 2 give
    // "flight.01_grid_session2.csv". With no file selected the base is "export".
    const QString base = selectedFileURL_ ? QFileInfo(*selectedFileURL_).completeBaseName() : QStringLiteral("export");
    return base + QStringLiteral("_grid_session%1.csv").arg(sessionNumber);
}

// Shared by both exports. It gathers the writer's input on the calling thread, writes in the
// background and hands finished either no value for success or the failure text. Callers check the
// parser and the columns beforehand.
void TelemetryViewModel::startGridWrite(int sessionNumber, quint32 timeBucketCS, bool trimToSessionTime,
                                        const QString& destination,
                                        std::function<void(std::optional<QString> failure)> finished)
{
    setIsProcessing(true);
    // The input is filled completely before the work starts, so the background task reads this
    // snapshot and not the view model's members, which may change meanwhile.
    GridCSVInput input;
    input.sessionNumber = sessionNumber;
    // A session missing from the index leaves the sensor index empty rather than stopping the
    // write.
    if (auto entry = sessionDataIndex_.find(sessionNumber); entry != sessionDataIndex_.end()) {
        input.sensorIndex = entry->second;
    }
    // The columns are worked out from the copied index, after it has been filled; taken earlier, a
    // grid showing every sensor would yield none.
    input.enabledColumns = gridExportColumns(gridDisplayColumns_, gridDisplaySourceLevel_, &input.sensorIndex);
    input.timeBucketCS = timeBucketCS;
    input.trimToSessionTime = trimToSessionTime;
    input.metric = useMetricUnits();
    // Without resolved model parameters the input keeps its own default pole count.
    if (resolvedModelParameters_) input.motorPoles = resolvedModelParameters_->motorPoles;
    input.registry = ParameterRegistryManager::applicationShared();
    input.home = getHomePosition(sessionNumber);
    // The parser owns the indexed records; holding it keeps them valid.
    runThenDeliver(
        this,
        [parser = parser_, configManager = configManager_, input = std::move(input),
         path = QFile::encodeName(destination).toStdString()]() -> std::optional<QString> {
            // Failures of the writer arrive as exceptions and are turned into text here, so they
            // reach finished as an ordinary result.
            try {
                writeGridCSV(parser, input, configManager, path);
                return std::nullopt;
            } catch (const std::exception& failure) {
                return QString::fromStdString(failure.what());
            }
        },
        [this, finished = std::move(finished)](const std::optional<QString>& failure) {
            // The busy flag is cleared after finished returns, so the model still counts as
            // processing while the outcome is logged or the file is opened.
            finished(failure);
            setIsProcessing(false);
        });
}

// Checks the parser and the columns before showing the save panel, so the user is not asked for a
// destination when there is nothing to write.
void TelemetryViewModel::exportGridCSV(int sessionNumber, quint32 timeBucketCS, bool trimToSessionTime)
{
    // The value from beginExport goes with every report of this run, including the one made after
    // the background write, and ties the outcome to the export that began here.
    const quint64 report = beginExport();
    if (!parser_) {
        consoleLogger_->log(QStringLiteral("No file parsed — cannot export CSV."), LogCategory::error);
        return reportExport(report, ExportReport::nothingWritten(QStringLiteral("no log is open")));
    }
    // The same selection is made again in startGridWrite; this call only tests whether it is
    // empty.
    if (gridExportColumns(gridDisplayColumns_, gridDisplaySourceLevel_, sensorsOf(sessionDataIndex_, sessionNumber)).empty()) {
        consoleLogger_->log(QStringLiteral("No columns enabled in Grid — nothing to export."), LogCategory::error);
        return reportExport(report, ExportReport::nothingWritten(QStringLiteral("no columns are enabled in the Grid")));
    }
    if (!services_) return;  // no desktop to ask for a destination
    SavePanelRequest request;
    request.title = QStringLiteral("Export Grid CSV");
    request.message = QStringLiteral("Save the Grid Contents to CSV");
    request.allowedExtensions = {QStringLiteral("csv")};
    request.suggestedName = gridExportFileName(sessionNumber);
    request.startFolder = exportFolder();
    const std::optional<QString> destination = services_->runSavePanel(request);
    // A cancelled dialog was the pilot's own choice: nothing to report.
    if (!destination || destination->isEmpty()) return;
    // The console line shows just the file name, while the report carries the full path.
    const QString fileName = QFileInfo(*destination).fileName();
    // The path is captured by value because the local destination is gone by the time the
    // background write finishes.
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

// Writes the CSV into the temporary folder and opens it from there once the write has succeeded.
// Unlike exportGridCSV it asks for no destination and makes no export report; its outcome goes to
// the console.
void TelemetryViewModel::exportGridToSpreadsheetApp(SpreadsheetApp app, int sessionNumber, quint32 timeBucketCS,
                                                    bool trimToSessionTime)
{
    if (!parser_) {
        consoleLogger_->log(QStringLiteral("No file parsed — cannot export."), LogCategory::error);
        return;
    }
    if (gridExportColumns(gridDisplayColumns_, gridDisplaySourceLevel_, sensorsOf(sessionDataIndex_, sessionNumber)).empty()) {
        consoleLogger_->log(QStringLiteral("No columns enabled in Grid — nothing to export."), LogCategory::error);
        return;
    }
    const QString appName = spreadsheetAppDisplayName(app);
    const QString appId = spreadsheetAppIdentifier(app);
    // Tested before the write, so no temporary file is produced for an application that cannot
    // open it.
    if (!services_ || !services_->isApplicationInstalled(appId)) {
        consoleLogger_->log(appName + QStringLiteral(" is not installed."), LogCategory::error);
        return;
    }
    const QString fileName = gridExportFileName(sessionNumber);
    // The name depends only on the log and the session, so exporting the same session again uses
    // the same temporary path.
    const QString target = QDir(QDir::tempPath()).filePath(fileName);
    startGridWrite(sessionNumber, timeBucketCS, trimToSessionTime, target,
                   [this, appName, appId, fileName, target](const std::optional<QString>& failure) {
                       const QString failedPrefix = QStringLiteral("Export to ") + appName + QStringLiteral(" failed: ");
                       // Three outcomes are told apart: the write failed, the write succeeded but
                       // the application did not open the file, or both worked. The service
                       // pointer is tested again because it can be replaced or cleared while the
                       // write runs.
                       if (failure) {
                           consoleLogger_->log(failedPrefix + *failure, LogCategory::error);
                       } else if (!services_ ||
                                  !services_->openWithApplication(target, appId)) {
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

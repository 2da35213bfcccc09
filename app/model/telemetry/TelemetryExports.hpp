#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "model/library/LibraryFile.hpp"
#include "model/support/PropertyChange.hpp"
#include "model/telemetry/ExportReport.hpp"
#include "model/telemetry/TelemetryEnums.hpp"

namespace veltrana {
class ConfigurationManager;
struct SessionExportRequest;
}

namespace veltrana::app {

class ConsoleLogger;
class TelemetryActivity;
class TelemetryLog;
class TelemetryPageState;
class TelemetrySettingsLevels;
class TelemetrySettingsPages;

// The view model's exports: the open log's sessions converted to GPX, KML or
// TLMX, one session exported from File → Export, library logs converted to
// TLMX, and the grid's rows written as CSV. It owns the output format and
// the export reports; it reads the open log, its model parameters and the grid's
// columns, and
// reports to the busy flag and asks the desktop about files already there.
class TelemetryExports : public QObject {
    Q_OBJECT
    Q_PROPERTY(veltrana::app::OutputFormat outputFormat READ outputFormat WRITE setOutputFormat NOTIFY
                   outputFormatChanged)

public:
    TelemetryExports(TelemetryActivity& activity, const TelemetryPageState& pageState, TelemetryLog& log,
                     const TelemetrySettingsLevels& levels, const TelemetrySettingsPages& pageSettings,
                     const std::shared_ptr<ConsoleLogger>& consoleLogger,
                     const std::shared_ptr<ConfigurationManager>& configManager);

    OutputFormat outputFormat() const { return outputFormat_; }
    void setOutputFormat(OutputFormat value)
    {
        if (assignIfChanged(outputFormat_, value)) emit outputFormatChanged();
    }

    // Writes each enabled session of the open log in outputFormat, next to
    // the log or into the output folder. Files already there are replaced
    // only when the pilot says so (else kept beside, or nothing written).
    void processFile();
    // Converts a library log into TLMX files in the model's TLMX folder,
    // read and written on the thread pool like the other exports and refused
    // while other work runs; files of the log already there are replaced
    // only when the pilot says so. `finished` gets, on the main thread, what was
    // written (at once when the conversion is refused).
    void generateTLMXToLibrary(const LibraryFile& sourceFile, bool multiSession,
                               std::function<void(const ExportReport&)> finished);
    // Where a session's conversion goes: the output folder (else the log's
    // folder) and "<log base name>_session<N>.<ext>".
    QString conversionOutputPath(const QString& inputPath, int sessionNumber) const;

    // File → Export: one session of the open log, written through the
    // engine's session export under the console's names (conversionOutputPath
    // with the format's extension, "csv" for the CSV table). Runs once the
    // caller has returned, like processFile; refused while busy.
    // A trimmed session is written as trimmed: the records between its
    // start and end times, as the pages show it. The trimmed and the whole
    // export share the name: a file there is replaced only when the pilot
    // says so.
    enum class SessionExportFormat { gpx, kml, tlmx, csv };
    void exportSession(int sessionNumber, SessionExportFormat format);
    // Whether the per-log file gives the session a start or end time, so
    // that its export holds the trimmed flight.
    bool isSessionTrimmed(int sessionNumber) const;

    // Where exports and images go unless the pilot picks another place: the
    // output folder, else the open log's folder; empty without either.
    QString exportFolder() const;
    // Every export started from the window reports once: beginExport gives
    // the id exportStarted and then exportReported carry, so the window can
    // show the report on the page the export was started from.
    quint64 beginExport();
    void reportExport(quint64 id, const ExportReport& report);

    enum class SpreadsheetApp { numbers, excel };
    static QString spreadsheetAppIdentifier(SpreadsheetApp app);
    static QString spreadsheetAppDisplayName(SpreadsheetApp app);
    // "<log base name>_grid_session<N>.csv", "export" standing in without a
    // log: not the session CSV's name, so one never replaces the other.
    QString gridExportFileName(int sessionNumber) const;
    // "<log base name>_map_session<N>.png", "map" standing in without a log.
    QString mapExportFileName(int sessionNumber) const;
    // Asks for a destination, then writes the grid's rows in the background.
    void exportGridCSV(int sessionNumber, quint32 timeBucketCS, bool trimToSessionTime);
    // Writes the grid into the temporary folder and opens it in the application.
    void exportGridToSpreadsheetApp(SpreadsheetApp app, int sessionNumber, quint32 timeBucketCS,
                                    bool trimToSessionTime);
    bool isNumbersAvailable() const;
    bool isExcelAvailable() const;

signals:
    void outputFormatChanged();
    void exportStarted(quint64 id);
    void exportReported(quint64 id, const veltrana::app::ExportReport& report);

private:
    using SessionList = std::vector<const TelemetrySessionProtocol*>;

    // The engine's session export for the open log: named as the log,
    // into the output folder (else the log's).
    SessionExportRequest sessionExportRequest(const QString& inputPath) const;
    QString sessionOutputPath(const QString& inputPath, int sessionNumber, const QString& extension) const;
    // True, after asking the pilot to wait, while other work (a read,
    // detection or another export) is running: one export at a time.
    bool refuseWhileBusy();
    // The files the conversion of every session would write, under their
    // usual names (outputFormat's extension, the sessions the per-log file
    // leaves on).
    QStringList conversionPaths() const;
    // The pilot kept the files that were there: nothing is written, and
    // the console and the report say so.
    ExportReport cancelledExport() const;
    // Starts the grid writer in the background; `finished` gets the failure
    // text (nothing on success) back on the main thread.
    void startGridWrite(int sessionNumber, quint32 timeBucketCS, bool trimToSessionTime, const QString& destination,
                        std::function<void(std::optional<QString> failure)> finished);

    TelemetryActivity& activity_;
    // Only the units the grid shows.
    const TelemetryPageState& pageState_;
    TelemetryLog& log_;
    const TelemetrySettingsLevels& levels_;
    const TelemetrySettingsPages& pageSettings_;
    // The view model's console and per-log configuration, which live as
    // long as it does.
    const std::shared_ptr<ConsoleLogger>& consoleLogger_;
    const std::shared_ptr<ConfigurationManager>& configManager_;
    OutputFormat outputFormat_ = OutputFormat::none;
    quint64 lastExportId_ = 0;
};

}  // namespace veltrana::app

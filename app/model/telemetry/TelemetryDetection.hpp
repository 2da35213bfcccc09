#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Analyzers/BatteryHealthResult.hpp"
#include "Analyzers/FlightDetectionResult.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/support/PropertyChange.hpp"

namespace veltrana {
class ConfigurationManager;
}

namespace veltrana::app {

class ConsoleLogger;
class TelemetryActivity;
class TelemetryLog;
class TelemetrySettingsLevels;

// A session's verdict as the per-log file keeps it: flown with the flights
// stored beside it, not flown, or cannot tell; nothing before detection ran.
// Every page that shows a detected flight (the sessions table, the battery
// sheet) reads it from here, so a reopened log shows the flight its last
// run found, with the same takeoff, landing and length.
std::optional<FlightDetectionResult> storedFlightVerdict(const ConfigurationManager& config, int sessionNumber);

// The view model's flight detection: the runs over every session and their
// undoing, the battery figures of the flights found (again on reopening a
// log), and the session enables and trimmed times the runs and the pages
// edit in the per-log file. It owns the battery results and the verdicts;
// it reads the open log, reports its runs to the busy flag, reads the
// levels (each session's model and the settings it resolves to, the
// per-log file) and writes the per-log file through their queue.
class TelemetryDetection : public QObject {
    Q_OBJECT
    Q_PROPERTY(veltrana::app::TelemetryDetection::BatteryHealthMap batteryHealthResults READ batteryHealthResults
                   WRITE setBatteryHealthResults NOTIFY batteryHealthResultsChanged)

public:
    using BatteryHealthMap = std::map<int, BatteryHealthResult>;
    // Each session's verdict of the last detection run, for the pages that
    // show a flight's own times; set before the battery results are
    // published, emptied with them.
    using FlightVerdictMap = std::map<int, FlightDetectionResult>;

    TelemetryDetection(TelemetryActivity& activity, const TelemetryLog& log, TelemetrySettingsLevels& levels,
                       const std::shared_ptr<ConsoleLogger>& consoleLogger,
                       const std::shared_ptr<ConfigurationManager>& configManager);

    const BatteryHealthMap& batteryHealthResults() const { return batteryHealthResults_; }
    void setBatteryHealthResults(const BatteryHealthMap& value)
    {
        if (assignIfChanged(batteryHealthResults_, value)) emit batteryHealthResultsChanged();
    }
    const FlightVerdictMap& flightVerdicts() const { return flightVerdicts_; }
    // The open log's results go with it, and a run still going stops after
    // the session it is in, storing the verdicts it has.
    void clearResults();

    // Runs the flight analysis over every session in the background, then
    // disables flightless sessions, trims flown ones and publishes the
    // battery results. Refused while isProcessing is true.
    void detectFlights();
    // Sets every session of the per-log file back to enabled, untrimmed
    // and undetected, and empties the battery results.
    void clearFlightDetection();
    // On open: the battery figures of the sessions whose stored verdict is a
    // flight, computed in the background (the figures are not stored).
    void restoreBatteryFiguresOfDetectedFlights();
    // Replaces every battery result by one with the C-rate for `capacityMAh`,
    // in one published change.
    void recalculateCRateForExistingResults(std::optional<std::int64_t> capacityMAh);
    // The same, each session with the pack capacity of its own model.
    void recalculateCRateBySessionModel();

    // Session enable and trimmed times in the per-log file; each successful
    // edit reloads the configuration and raises tcfVersion once. `field` is
    // "startTime" or "endTime"; no time writes null.
    void updateSessionEnable(int sessionNumber, bool enabled);
    void setSessionTime(int sessionNumber, const QString& field, std::optional<std::uint32_t> sessionTimestamp);

signals:
    void batteryHealthResultsChanged();
    // A run's edits of the sessions' enables and times are in place (the
    // sessions are the same objects).
    void sessionControlsChanged();

private:
    friend class TelemetryViewModelTestAccess;

    using FlightResultList = std::vector<std::pair<int, FlightDetectionResult>>;
    // A run's verdicts with what the pages are given of them, assembled on
    // a worker: on a log of 1,500 sessions copying them into the pages'
    // maps held the window still as the run ended.
    struct DetectedFlights {
        FlightResultList results;
        BatteryHealthMap battery;
        FlightVerdictMap verdicts;
    };
    // Main thread, for the log generation the run started under.
    void applyFlightDetectionResults(FlightResultList results, const QString& tcfPath,
                                     std::function<void()> finished = {});
    // Disables the sessions without a flight and trims the others, once the
    // manager holds the verdicts the detector wrote; then `finished`.
    void editSessionsAfterDetection(std::shared_ptr<DetectedFlights> flights);
    // The analysis itself, once the per-log file holds its settings.
    void runFlightDetection();
    // The battery results of a run, once its edits are written.
    void publishFlightDetectionBattery(DetectedFlights& flights);
    // `figures` with each session's C-rate for the pack of its own model.
    BatteryHealthMap withCRateBySessionModel(const BatteryHealthMap& figures) const;

    // One change of a session's entry in the per-log file; `edit` answers
    // whether to write, `announce` adds the lines due before it (the edit
    // may be empty). Both run on the worker that edits the file, so they
    // add their lines to the list they are given and touch nothing else.
    struct SessionControlEdit {
        int sessionNumber = 0;
        QString failurePrefix;
        std::function<bool(OrderedJson& entry, ConsoleLogger::Lines& lines)> edit;
        std::function<void(ConsoleLogger::Lines& lines)> announce;
    };
    // The edits in order, each as made alone, in one read-modify-write of
    // the per-log file, decided and written by a worker after the edits
    // asked before. Their lines reach the console when the write is over,
    // then `then` runs if the same log is still open.
    void editSessionControls(std::vector<SessionControlEdit> edits, std::function<void()> then = {});
    SessionControlEdit sessionEnableEdit(int sessionNumber, bool enabled) const;
    SessionControlEdit sessionTimeEdit(int sessionNumber, const QString& field,
                                       std::optional<std::uint32_t> sessionTimestamp) const;

    TelemetryActivity& activity_;
    const TelemetryLog& log_;
    TelemetrySettingsLevels& levels_;
    // The view model's console and per-log configuration, which live as
    // long as it does.
    const std::shared_ptr<ConsoleLogger>& consoleLogger_;
    const std::shared_ptr<ConfigurationManager>& configManager_;
    BatteryHealthMap batteryHealthResults_;
    FlightVerdictMap flightVerdicts_;
    // The last run started: stopped when its log goes.
    std::shared_ptr<std::atomic<bool>> runCanceled_;
    // Runs' results whose per-log file is being read back on a worker.
    int resultsBeingRead_ = 0;
};

}  // namespace veltrana::app

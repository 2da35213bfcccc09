#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Core/Configuration/PerLogFileEdit.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"
#include "model/config/ConfigLevel.hpp"
#include "model/support/PropertyChange.hpp"
#include "model/telemetry/ResolvedFlightSettings.hpp"

namespace veltrana::app {

class ConsoleLogger;
class TelemetryLog;
class TelemetrySettingsLevels;

// Writing settings back: a section into the per-log file or through the
// level manager into the model or user file, with what a failed save tells
// the settings pages; and the saves of the settings the levels part
// resolves for the engine (the logging page's message routing, the model
// parameters and flight detection pages).
class TelemetrySettingsSaves : public QObject {
    Q_OBJECT

public:
    TelemetrySettingsSaves(TelemetrySettingsLevels& levels, const TelemetryLog& log,
                           const std::shared_ptr<ConsoleLogger>& consoleLogger);

    // How a save of a settings section ended.
    enum class SectionSaveOutcome {
        saved,             // written at its level
        failed,            // nothing (or not everything) was written; an error was logged
    };

    // Why the last settings save wrote nothing, for the page that asked;
    // empty after a save that was written.
    const QString& settingsSaveProblem() const { return settingsSaveProblem_; }
    void setSettingsSaveProblem(const QString& value)
    {
        if (assignIfChanged(settingsSaveProblem_, value)) emit settingsSaveProblemChanged();
    }

    // ---- Writing a section (TelemetrySettingsSaves.cpp) ----

    // Writes a section at `level` (the per-log file directly, else through
    // the level manager); an error was logged when it fails.
    SectionSaveOutcome saveSectionAtLevel(ConfigSection section, const OrderedJson& json, ConfigLevel level);
    // Applies `change` to the per-log file's object for the save of section
    // `key`; false (with an error line when the file was unusable or the
    // write failed) when nothing was written. A file that already holds the
    // change is left as it is (true). A file that holds no object is not
    // ours to edit and is left silently.
    bool editTCFForSave(const QString& key, const std::function<void(OrderedJson& root)>& change);
    // The same for several sections in one write (a failure is reported for
    // each of them).
    bool editTCFForSave(const QStringList& keys, const std::function<void(OrderedJson& root)>& change);
    // Tells the settings pages whether a save at `level` was written.
    void noteSaveOutcome(ConfigLevel level, bool saved);
    // Logs the save's line naming the level written.
    void logSaveTarget(const QString& operation, ConfigLevel level);

    // ---- The settings the engine reads ----

    // Where a message type goes, as the logging settings page shows it.
    struct MessageTypeDestinations {
        bool console = false;
        bool logFile = false;
        bool operator==(const MessageTypeDestinations&) const = default;
    };
    // The sixteen values the flight detection settings page edits, the
    // built-in defaults where nothing was resolved: the resolved section plus
    // the two model parameters the page shows beside it.
    struct FlightDetectionSettings : ResolvedFlightDetection {
        double escMaxCurrent = config::kDefaultESCMaxCurrent;
        std::optional<int> batteryCapacityMAh;
        bool operator==(const FlightDetectionSettings&) const = default;
    };

    // Message routing of the logging settings page
    // (TelemetrySettingsRouting.cpp): keys sorted; unknown keys and
    // unresolved settings give false.
    QStringList getMessageTypes() const;
    MessageTypeDestinations getMessageTypeDestinations(const QString& messageType) const;
    bool getMessageTypeEnabled(const QString& messageType) const;
    // Rewrites a known type's destination, then saves the output settings,
    // refreshes the console filter and raises tcfVersion.
    void updateMessageTypeDestinations(const QString& messageType, bool console, bool logFile);
    // Sets a known type's enabled flag (an unknown type stays absent), then
    // saves, refreshes the console filter and raises tcfVersion the same way.
    void updateMessageTypeEnabled(const QString& messageType, bool enabled);
    void saveOutputSettings();

    FlightDetectionSettings getFlightDetectionSettings() const;
    // The settings pages' saves (TelemetrySettingsModelSaves.cpp). Values
    // equal to the resolved ones write nothing. The model parameters go to
    // modelParametersSourceLevel (a level at Defaults goes to User
    // Preferences); the given values become the resolved ones (the battery
    // C-rates follow the model's capacity) and tcfVersion rises.
    void updateModelParametersSettings(const ResolvedModelParameters& parameters);
    // The flight detection section goes to flightDetectionSourceLevel when
    // a detection value differs from the resolved ones; a changed ESC
    // maximum current is a model parameters save (above), at their level,
    // with the other model parameters as resolved. `batteryCapacityMAh` is
    // not used.
    void saveFlightDetectionSettings(const FlightDetectionSettings& values);

signals:
    void settingsSaveProblemChanged();
    // The model parameters page saved new values (now the resolved ones),
    // before tcfVersion rises: what was computed with the old ones (the
    // flights' ratings, the graph's values) is out of date.
    void modelParametersChanged();

private:
    // What a save found in the per-log file: why it could not be used, or
    // that it already held the change.
    struct TCFSaveDecision {
        std::optional<std::string> unusable;
        bool unchanged = false;
    };
    // The text the per-log file gets from `change`, or nothing to write.
    static std::optional<std::string> decideTCFSave(JsonFileContent& content,
                                                    const std::function<void(OrderedJson& root)>& change,
                                                    TCFSaveDecision& decision);
    // Logs a failure for each key; whether the file holds the change.
    bool reportTCFSave(const QStringList& keys, const TCFSaveDecision& decision, const JsonFileEditResult& result);
    // Replaces one top-level section of the per-log file.
    bool saveSectionToTCF(const QString& key, const OrderedJson& json);
    // Replaces the default model of the model parameters section at `level`.
    void saveDefaultModelAtLevel(const ResolvedModelParameters& parameters, ConfigLevel level);

    TelemetrySettingsLevels& levels_;
    const TelemetryLog& log_;
    // The view model's console, which lives as long as it does.
    const std::shared_ptr<ConsoleLogger>& consoleLogger_;

    QString settingsSaveProblem_;
};

}  // namespace veltrana::app

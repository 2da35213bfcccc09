#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Configuration/PerLogFileEdit.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"
#include "Parsers/LogIdentity.hpp"
#include "Core/Configuration/LogCategory.hpp"
#include "model/config/ConfigLevel.hpp"
#include "model/config/HierarchicalConfigManager.hpp"
#include "model/config/PerLogFileWrites.hpp"
#include "model/session/FrSkyColumnDetection.hpp"
#include "model/session/FrSkyColumnMapping.hpp"
#include "model/support/PropertyChange.hpp"
#include "model/telemetry/GraphAxisOverrides.hpp"
#include "model/gridrows/GridColumns.hpp"
#include "model/telemetry/ParameterCatalogue.hpp"
#include "model/telemetry/ResolvedFlightSettings.hpp"
#include "model/telemetry/ResolvedOutputSettings.hpp"
#include "model/telemetry/TelemetryEnums.hpp"

namespace veltrana {
class ConfigurationManager;
class TelemetrySessionProtocol;
}

namespace veltrana::app {

class ConsoleLogger;
class TelemetryViewModel;

// The view model's settings: the configuration levels and the per-log file
// (and the writer its edits go through), every section resolved from them,
// the settings pages' edits and saves, the grid's columns, the FrSky column
// mappings, the graph sets and their axis overrides, the console's routing
// and the parameter catalogue. The open log, the console and the engine's
// configuration manager it reads from the view model that owns it.
class TelemetrySettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(veltrana::app::TelemetrySettings::FrSkyColumnMappingList frSkyColumnMappings READ frSkyColumnMappings
                   WRITE setFrSkyColumnMappings NOTIFY frSkyColumnMappingsChanged)
    Q_PROPERTY(QStringList frSkyAllColumns READ frSkyAllColumns WRITE setFrSkyAllColumns NOTIFY frSkyAllColumnsChanged)
    Q_PROPERTY(QSet<QString> frSkyParsedColumns READ frSkyParsedColumns WRITE setFrSkyParsedColumns NOTIFY
                   frSkyParsedColumnsChanged)
    Q_PROPERTY(std::optional<QString> tcfFileURL READ tcfFileURL WRITE setTcfFileURL NOTIFY tcfFileURLChanged)
    Q_PROPERTY(int tcfVersion READ tcfVersion WRITE setTcfVersion NOTIFY tcfVersionChanged)
    Q_PROPERTY(veltrana::app::ConfigLevel gridDisplaySourceLevel READ gridDisplaySourceLevel WRITE
                   setGridDisplaySourceLevel NOTIFY gridDisplaySourceLevelChanged)
    Q_PROPERTY(veltrana::app::ConfigLevel graphConfigSourceLevel READ graphConfigSourceLevel WRITE
                   setGraphConfigSourceLevel NOTIFY graphConfigSourceLevelChanged)
    Q_PROPERTY(veltrana::app::ConfigLevel mapSettingsSourceLevel READ mapSettingsSourceLevel WRITE
                   setMapSettingsSourceLevel NOTIFY mapSettingsSourceLevelChanged)
    Q_PROPERTY(veltrana::app::ConfigLevel outputSettingsSourceLevel READ outputSettingsSourceLevel WRITE
                   setOutputSettingsSourceLevel NOTIFY outputSettingsSourceLevelChanged)
    Q_PROPERTY(veltrana::app::ConfigLevel flightDetectionSourceLevel READ flightDetectionSourceLevel WRITE
                   setFlightDetectionSourceLevel NOTIFY flightDetectionSourceLevelChanged)
    Q_PROPERTY(veltrana::app::ConfigLevel modelParametersSourceLevel READ modelParametersSourceLevel WRITE
                   setModelParametersSourceLevel NOTIFY modelParametersSourceLevelChanged)
    Q_PROPERTY(veltrana::app::TelemetrySettings::GraphSetList resolvedGraphSets READ resolvedGraphSets WRITE
                   setResolvedGraphSets NOTIFY resolvedGraphSetsChanged)
    Q_PROPERTY(std::optional<QString> resolvedDefaultGraphSetId READ resolvedDefaultGraphSetId WRITE
                   setResolvedDefaultGraphSetId NOTIFY resolvedDefaultGraphSetIdChanged)
    Q_PROPERTY(veltrana::app::TelemetrySettings::UserNameMap resolvedUserNames READ resolvedUserNames WRITE
                   setResolvedUserNames NOTIFY resolvedUserNamesChanged)
    Q_PROPERTY(bool isLogFileConfigured READ isLogFileConfigured WRITE setIsLogFileConfigured NOTIFY
                   isLogFileConfiguredChanged)
    Q_PROPERTY(QString logChangedNotice READ logChangedNotice WRITE setLogChangedNotice NOTIFY logChangedNoticeChanged)
    Q_PROPERTY(quint32 gridTimeBucketCS READ gridTimeBucketCS WRITE setGridTimeBucketCS NOTIFY gridTimeBucketCSChanged)
    Q_PROPERTY(bool gridHideSessionsWithoutFlight READ gridHideSessionsWithoutFlight WRITE
                   setGridHideSessionsWithoutFlight NOTIFY gridHideSessionsWithoutFlightChanged)
    Q_PROPERTY(bool gridTrimSessionTime READ gridTrimSessionTime WRITE setGridTrimSessionTime NOTIFY
                   gridTrimSessionTimeChanged)
    Q_PROPERTY(veltrana::app::MapPointDensity mapPointDensity READ mapPointDensity WRITE setMapPointDensity NOTIFY
                   mapPointDensityChanged)
    Q_PROPERTY(veltrana::app::AltitudeColorPalette mapAltitudePalette READ mapAltitudePalette WRITE
                   setMapAltitudePalette NOTIFY mapAltitudePaletteChanged)
    Q_PROPERTY(double mapAltitudeCustomLowHue READ mapAltitudeCustomLowHue WRITE setMapAltitudeCustomLowHue NOTIFY
                   mapAltitudeCustomLowHueChanged)
    Q_PROPERTY(double mapAltitudeCustomHighHue READ mapAltitudeCustomHighHue WRITE setMapAltitudeCustomHighHue NOTIFY
                   mapAltitudeCustomHighHueChanged)
    Q_PROPERTY(veltrana::app::AxisOverrideMap graphAxisOverrides READ graphAxisOverrides WRITE setGraphAxisOverrides NOTIFY
                   graphAxisOverridesChanged)
    Q_PROPERTY(veltrana::app::GridColumnList gridDisplayColumns READ gridDisplayColumns WRITE setGridDisplayColumns
                   NOTIFY gridDisplayColumnsChanged)
    Q_PROPERTY(std::optional<veltrana::app::ResolvedOutputSettings> resolvedOutputSettings READ resolvedOutputSettings
                   WRITE setResolvedOutputSettings NOTIFY resolvedOutputSettingsChanged)
    Q_PROPERTY(std::optional<veltrana::app::ResolvedFlightDetection> resolvedFlightDetection READ
                   resolvedFlightDetection WRITE setResolvedFlightDetection NOTIFY resolvedFlightDetectionChanged)
    Q_PROPERTY(std::optional<veltrana::app::ResolvedModelParameters> resolvedModelParameters READ
                   resolvedModelParameters WRITE setResolvedModelParameters NOTIFY resolvedModelParametersChanged)

public:
    using FrSkyColumnMappingList = std::vector<FrSkyColumnMapping>;
    using GraphSetList = std::vector<UnifiedConfig::GraphConfig::GraphSet>;
    using UserNameMap = std::map<QString, QString>;
    // The ESC's current limit flight analysis assumes without model parameters.
    static constexpr double kDefaultESCMaxCurrent = config::kDefaultESCMaxCurrent;

    explicit TelemetrySettings(TelemetryViewModel& model);

    HierarchicalConfigManager& hierarchicalConfig() { return hierarchicalConfig_; }
    const HierarchicalConfigManager& hierarchicalConfig() const { return hierarchicalConfig_; }

    // ---- Published members ----

    const FrSkyColumnMappingList& frSkyColumnMappings() const { return frSkyColumnMappings_; }
    void setFrSkyColumnMappings(const FrSkyColumnMappingList& value)
    {
        publish(frSkyColumnMappings_, value, &TelemetrySettings::frSkyColumnMappingsChanged);
    }
    QStringList frSkyAllColumns() const { return frSkyAllColumns_; }
    void setFrSkyAllColumns(const QStringList& value)
    {
        publish(frSkyAllColumns_, value, &TelemetrySettings::frSkyAllColumnsChanged);
    }
    QSet<QString> frSkyParsedColumns() const { return frSkyParsedColumns_; }
    void setFrSkyParsedColumns(const QSet<QString>& value)
    {
        publish(frSkyParsedColumns_, value, &TelemetrySettings::frSkyParsedColumnsChanged);
    }
    std::optional<QString> tcfFileURL() const { return tcfFileURL_; }
    void setTcfFileURL(const std::optional<QString>& value)
    {
        publish(tcfFileURL_, value, &TelemetrySettings::tcfFileURLChanged);
    }
    int tcfVersion() const { return tcfVersion_; }
    void setTcfVersion(int value) { publish(tcfVersion_, value, &TelemetrySettings::tcfVersionChanged); }
    ConfigLevel gridDisplaySourceLevel() const { return gridDisplaySourceLevel_; }
    void setGridDisplaySourceLevel(ConfigLevel value)
    {
        publish(gridDisplaySourceLevel_, value, &TelemetrySettings::gridDisplaySourceLevelChanged);
    }
    ConfigLevel graphConfigSourceLevel() const { return graphConfigSourceLevel_; }
    void setGraphConfigSourceLevel(ConfigLevel value)
    {
        publish(graphConfigSourceLevel_, value, &TelemetrySettings::graphConfigSourceLevelChanged);
    }
    ConfigLevel mapSettingsSourceLevel() const { return mapSettingsSourceLevel_; }
    void setMapSettingsSourceLevel(ConfigLevel value)
    {
        publish(mapSettingsSourceLevel_, value, &TelemetrySettings::mapSettingsSourceLevelChanged);
    }
    ConfigLevel outputSettingsSourceLevel() const { return outputSettingsSourceLevel_; }
    void setOutputSettingsSourceLevel(ConfigLevel value)
    {
        publish(outputSettingsSourceLevel_, value, &TelemetrySettings::outputSettingsSourceLevelChanged);
    }
    ConfigLevel flightDetectionSourceLevel() const { return flightDetectionSourceLevel_; }
    void setFlightDetectionSourceLevel(ConfigLevel value)
    {
        publish(flightDetectionSourceLevel_, value, &TelemetrySettings::flightDetectionSourceLevelChanged);
    }
    ConfigLevel modelParametersSourceLevel() const { return modelParametersSourceLevel_; }
    void setModelParametersSourceLevel(ConfigLevel value)
    {
        publish(modelParametersSourceLevel_, value, &TelemetrySettings::modelParametersSourceLevelChanged);
    }
    // Whether the open log has a model file to write at "Current Model":
    // a log without a model name has none.
    bool hasModelLevel() const { return hierarchicalConfig_.mcfURL().has_value(); }
    // Why the last settings save wrote nothing, for the page that asked;
    // empty after a save that was written.
    const QString& settingsSaveProblem() const { return settingsSaveProblem_; }
    void setSettingsSaveProblem(const QString& value)
    {
        publish(settingsSaveProblem_, value, &TelemetrySettings::settingsSaveProblemChanged);
    }
    const GraphSetList& resolvedGraphSets() const { return resolvedGraphSets_; }
    void setResolvedGraphSets(const GraphSetList& value)
    {
        publish(resolvedGraphSets_, value, &TelemetrySettings::resolvedGraphSetsChanged);
    }
    std::optional<QString> resolvedDefaultGraphSetId() const { return resolvedDefaultGraphSetId_; }
    void setResolvedDefaultGraphSetId(const std::optional<QString>& value)
    {
        publish(resolvedDefaultGraphSetId_, value, &TelemetrySettings::resolvedDefaultGraphSetIdChanged);
    }
    const UserNameMap& resolvedUserNames() const { return resolvedUserNames_; }
    void setResolvedUserNames(const UserNameMap& value)
    {
        publish(resolvedUserNames_, value, &TelemetrySettings::resolvedUserNamesChanged);
    }
    bool isLogFileConfigured() const { return isLogFileConfigured_; }
    void setIsLogFileConfigured(bool value)
    {
        publish(isLogFileConfigured_, value, &TelemetrySettings::isLogFileConfiguredChanged);
    }
    // The line the Home page shows when the open log's per-log file was
    // another log's and went to History; empty otherwise.
    const QString& logChangedNotice() const { return logChangedNotice_; }
    void setLogChangedNotice(const QString& value)
    {
        publish(logChangedNotice_, value, &TelemetrySettings::logChangedNoticeChanged);
    }
    quint32 gridTimeBucketCS() const { return gridTimeBucketCS_; }
    void setGridTimeBucketCS(quint32 value)
    {
        publish(gridTimeBucketCS_, value, &TelemetrySettings::gridTimeBucketCSChanged);
    }
    bool gridHideSessionsWithoutFlight() const { return gridHideSessionsWithoutFlight_; }
    void setGridHideSessionsWithoutFlight(bool value)
    {
        publish(gridHideSessionsWithoutFlight_, value, &TelemetrySettings::gridHideSessionsWithoutFlightChanged);
    }
    bool gridTrimSessionTime() const { return gridTrimSessionTime_; }
    void setGridTrimSessionTime(bool value)
    {
        publish(gridTrimSessionTime_, value, &TelemetrySettings::gridTrimSessionTimeChanged);
    }
    MapPointDensity mapPointDensity() const { return mapPointDensity_; }
    void setMapPointDensity(MapPointDensity value)
    {
        publish(mapPointDensity_, value, &TelemetrySettings::mapPointDensityChanged);
    }
    AltitudeColorPalette mapAltitudePalette() const { return mapAltitudePalette_; }
    void setMapAltitudePalette(AltitudeColorPalette value)
    {
        publish(mapAltitudePalette_, value, &TelemetrySettings::mapAltitudePaletteChanged);
    }
    double mapAltitudeCustomLowHue() const { return mapAltitudeCustomLowHue_; }
    void setMapAltitudeCustomLowHue(double value)
    {
        publish(mapAltitudeCustomLowHue_, value, &TelemetrySettings::mapAltitudeCustomLowHueChanged);
    }
    double mapAltitudeCustomHighHue() const { return mapAltitudeCustomHighHue_; }
    void setMapAltitudeCustomHighHue(double value)
    {
        publish(mapAltitudeCustomHighHue_, value, &TelemetrySettings::mapAltitudeCustomHighHueChanged);
    }
    const AxisOverrideMap& graphAxisOverrides() const { return graphAxisOverrides_; }
    void setGraphAxisOverrides(const AxisOverrideMap& value)
    {
        publish(graphAxisOverrides_, value, &TelemetrySettings::graphAxisOverridesChanged);
    }

    // The overrides stored in the per-log file's graph settings; none
    // without a per-log file; unchanged when the file cannot be read or has
    // no graph settings.
    void loadGraphAxisOverrides();
    // The overrides stored in a resolved graph settings section (see
    // readGraphAxisOverrides for when they stay unchanged).
    void loadGraphAxisOverrides(const OrderedJson& graphConfigSection);

    // ---- Settings resolution (TelemetrySettings.cpp) ----

    const GridColumnList& gridDisplayColumns() const { return gridDisplayColumns_; }
    void setGridDisplayColumns(const GridColumnList& value)
    {
        publish(gridDisplayColumns_, value, &TelemetrySettings::gridDisplayColumnsChanged);
    }
    const std::optional<ResolvedOutputSettings>& resolvedOutputSettings() const { return resolvedOutputSettings_; }
    // The logging settings page edits the settings through this; the console
    // follows only after updateConsoleFilter().
    void setResolvedOutputSettings(const std::optional<ResolvedOutputSettings>& value)
    {
        publish(resolvedOutputSettings_, value, &TelemetrySettings::resolvedOutputSettingsChanged);
    }
    const std::optional<ResolvedFlightDetection>& resolvedFlightDetection() const { return resolvedFlightDetection_; }
    void setResolvedFlightDetection(const std::optional<ResolvedFlightDetection>& value)
    {
        publish(resolvedFlightDetection_, value, &TelemetrySettings::resolvedFlightDetectionChanged);
    }
    const std::optional<ResolvedModelParameters>& resolvedModelParameters() const { return resolvedModelParameters_; }
    void setResolvedModelParameters(const std::optional<ResolvedModelParameters>& value)
    {
        publish(resolvedModelParameters_, value, &TelemetrySettings::resolvedModelParametersChanged);
    }
    // The model parameters of the model a session flies. A file whose sessions
    // fly several models resolves each model's own level: a Goblin's flight
    // is rated with the Goblin's pack and poles, not with those of the model
    // the file starts with. Sessions of that first model (and unknown
    // sessions) take resolvedModelParameters.
    std::optional<ResolvedModelParameters> sessionModelParameters(int sessionNumber) const;
    // Motor poles of the session's model, when its parameters are resolved.
    std::optional<int> sessionMotorPoles(int sessionNumber) const;
    // The flight-detection settings of the model a session flies, as
    // sessionModelParameters gives its parameters.
    std::optional<ResolvedFlightDetection> sessionFlightDetection(int sessionNumber) const;

    // Each resolves its sections from the most specific level holding them,
    // records that level and copies the values into the published members.
    void loadHierarchicalGraphConfig();
    void loadHierarchicalMapSettings();
    // Also sets the console filter and opens the log file when the settings
    // route messages to it.
    void loadHierarchicalOutputSettings();
    void loadHierarchicalFlightDetection();
    // Sets the console filter from resolvedOutputSettings (no filter without
    // them), and routes the lines to the log file by the same settings; the
    // logging settings page calls it after editing them.
    void updateConsoleFilter();
    void routeLogLinesByResolvedSettings();

    // Grid columns (TelemetrySettingsGridColumns.cpp). Edits stay in memory
    // until the grid settings are saved.
    void loadHierarchicalGridConfig();
    // From the per-log configuration's grid display (the bundled default
    // without one) and resolvedUserNames.
    void refreshGridDisplayColumns();
    void setGridColumnEnabled(const QString& id, bool enabled);
    void setGridColumnDisplayName(const QString& id, const QString& displayName);
    // Offsets count among the enabled columns only; `toEnabled` is the
    // offset the moved columns come to stand before (the count: the end).
    void moveGridColumn(const std::vector<int>& fromEnabled, int toEnabled);

    // FrSky columns (TelemetrySettingsFrSkyColumns.cpp).
    std::vector<FrSkyCSVMappingRow> getFrSkyCSVMappings();
    FrSkyColumnKeyMap performInitialFrSkyMapping(const std::vector<std::string>& csvColumns);
    // Sets one column's mapping ("" clears it); a stored change bumps tcfVersion.
    void updateFrSkyMapping(const QString& frSkyColumn, const QString& mappingKey);

    // ---- The per-log file's writer ----

    // Writes one configuration file that opening a log creates (a user,
    // model or per-log file), replacing it atomically. It runs on a worker,
    // as each write waits for the disk; tests pass one that fails or waits.
    using ConfigurationFileWriter =
        std::function<void(const QString& location, const std::string& text, bool perLogFile)>;
    // Edits of the open log's per-log file (session enables and times,
    // flight detection's settings and results) are written through it too.
    void setConfigurationFileWriter(ConfigurationFileWriter writer);
    const ConfigurationFileWriter& configurationFileWriter() const { return configurationFileWriter_; }
    // The queue of edits of per-log files, each written by a worker after
    // the ones asked before it.
    PerLogFileWrites& perLogFileWrites() { return *perLogFileWrites_; }
    // Whether an edit of a per-log file is still waiting for the disk; and
    // waiting for every such edit to land (for a caller that must read the
    // file at once, such as a test).
    bool isWritingPerLogFiles() const { return perLogFileWrites_->isWriting(); }
    void finishPerLogFileWrites();

    // ---- Edits and saves: settings saves, graph sets, parameter catalogue
    // (TelemetrySettingsSaving.cpp, TelemetrySettingsSaves.cpp,
    // TelemetrySettingsRouting.cpp, TelemetrySettingsGraphSets.cpp,
    // ParameterCatalogue.cpp) ----

    // How a save of a settings section ended.
    enum class SectionSaveOutcome {
        saved,             // written at its level
        failed,            // nothing (or not everything) was written; an error was logged
    };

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
        double escMaxCurrent = kDefaultESCMaxCurrent;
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
    FlightDetectionSettings getFlightDetectionSettings() const;
    // The settings pages' saves (TelemetrySettingsPages.cpp). The
    // model parameters go to modelParametersSourceLevel, both flight
    // detection sections to flightDetectionSourceLevel; at Defaults only a
    // line is logged. Otherwise the given values become the resolved ones
    // (the battery C-rates follow the model's capacity) and tcfVersion rises.
    void updateModelParametersSettings(const ResolvedModelParameters& parameters);
    // `batteryCapacityMAh` is not used: the resolved parameters keep theirs.
    void saveFlightDetectionSettings(const FlightDetectionSettings& values);

    // Saving the resolved settings at the level each came from.
    void saveGridSettings();
    OrderedJson buildMapSettingsJSON() const;
    void saveMapSettings();
    void saveOutputSettings();
    SectionSaveOutcome saveGraphSetsHierarchical(const GraphSetList& sets, const std::optional<QString>& defaultSetId);
    // Brings a per-log file of the older "columnNames" layout up to date.
    void migrateTCFIfNeeded();
    // What rating a session's battery takes from its model: the ESC's
    // current limit and the flying style.
    struct SessionRatingInputs {
        double escMaxCurrent = kDefaultESCMaxCurrent;
        std::optional<std::string> flyingStyle;
        // The thresholds and pack of the session's own model, where the log
        // flies several; null: those of the per-log file, as the command
        // line reads them.
        std::shared_ptr<const ConfigurationManager> detectionSettings;
    };
    // Those of each of `sessions` (of the open log), by session number.
    std::map<int, SessionRatingInputs> sessionRatingInputs(
        const std::vector<const TelemetrySessionProtocol*>& sessions) const;
    // Resolves the model parameters of every model the sessions fly other
    // than the one the model level follows.
    void resolveOtherModelsParameters();

    // Graph sets of the graph page, saved whole after every edit.
    void saveGraphSets(const GraphSetList& sets, const std::optional<QString>& defaultSetId);
    // The new set's id; empty when the graph settings come from Defaults and
    // nothing could be saved.
    QString addGraphSet(const QString& name, const QString& xAxis);
    void deleteGraphSet(const QString& id);
    void renameGraphSet(const QString& id, const QString& newName);
    void addYAxisParameter(const QString& setId, const QString& systemName, const QString& colorHex);
    void deleteYAxisParameter(const QString& setId, const QString& parameterId);
    void updateGraphSetXAxis(const QString& setId, const QString& xAxis);
    // A bound that is absent or not finite is no bound.
    void updateAxisOverride(const QString& parameterId, std::optional<double> yMin, std::optional<double> yMax);

    // The universal mapping's parameter catalogue for the settings pages.
    std::optional<QString> getFriendlyName(const QString& internalName) const;
    std::optional<QString> getDescription(const QString& friendlyName) const;
    ParameterCatalogue getParametersByCategory() const;

    // ---- Steps of reading and closing a log, and of the detection part's
    // runs, which the view model and its other parts take in their order ----

    // The resolved sections and the other models' settings go with the log.
    void clearResolvedSettings();
    // Whether the grid shows columns someone chose, rather than the bundled
    // defaults or the open log's own fields.
    bool gridColumnsChosen() const;
    // FrSky logs only, while reading: the header's columns, the clean-up of
    // stored mappings, then which columns produced data.
    void captureFrSkyColumnMappings(const QString& path, const FrSkyMappingConfig& mappingConfig);
    void cleanupFrSkyMappingsAfterParsing();
    void detectParsedFrSkyColumns(const std::vector<FrSkySession>& sessions);
    // The per-log file of the log at `logPath` in the working folder, or
    // nothing without a working folder.
    std::optional<QString> perLogFilePathFor(const QString& logPath) const;
    // Loads the log's per-log file from the working folder (setting aside
    // one that describes another log, as `claim` found on a worker, where
    // the log's bytes are read; without it, the claim is made here) and
    // points the console at the folder: main-thread parts, each run in its
    // own turn of the event loop.
    std::vector<std::function<void()>> configurationLoadTurns(const QString& logPath,
                                                              const std::optional<PerLogFileClaim>& claim);
    // The configuration files the first open of a log creates: planned on
    // the window's thread, written by a worker, then reported (and the new
    // per-log file loaded) on the window's thread in the order of its lines.
    struct ConfigurationFiles {
        struct File {
            QString location;
            std::string text;
            bool perLogFile = false;
            std::optional<QString> failure;  // set by the worker
        };
        std::vector<File> levels;  // the user file, then the model file
        std::vector<std::pair<QString, LogCategory>> perLogLines;  // said before the per-log file is written
        std::optional<File> perLog;  // created with every level section inherited
        QString perLogName;
        // The log's identity for a per-log file created, digested beforehand
        // on a worker; left out when the log could not be read there.
        std::optional<OrderedJson> logIdentity;
    };
    void planDefaultTCF(const QString& logPath, ConfigurationFiles& files);
    // Says what became of the per-log file and loads the one created.
    void installDefaultTCF(const ConfigurationFiles& files);
    // A log without a model level cannot keep its model parameters at
    // "Current Model": they go to the log's own file until a log with a
    // model name is opened.
    void followModelLevel();
    // The model level and every section it holds follow the model of the
    // session in view: a file flying several models shows and saves the
    // settings of the model flown in the shown session.
    void followSessionModel();
    // The model flown in the session in view (the first session's when the
    // shown number names none); empty without sessions.
    QString shownSessionModel() const;
    void reloadConfigManagerFromTCF();
    // Writes the resolved flight detection and model parameters into the
    // per-log file (on a worker, after the edits asked before), reloads the
    // manager from it and then runs `then` if the same log is still open.
    void syncFlightDetectionToConfigManager(std::function<void()> then);

signals:
    void frSkyColumnMappingsChanged();
    void frSkyAllColumnsChanged();
    void frSkyParsedColumnsChanged();
    void tcfFileURLChanged();
    void tcfVersionChanged();
    void gridDisplaySourceLevelChanged();
    void graphConfigSourceLevelChanged();
    void mapSettingsSourceLevelChanged();
    void outputSettingsSourceLevelChanged();
    void flightDetectionSourceLevelChanged();
    void modelParametersSourceLevelChanged();
    // The open log gained or lost its model level (hasModelLevel).
    void modelLevelChanged();
    void settingsSaveProblemChanged();
    void resolvedGraphSetsChanged();
    void resolvedDefaultGraphSetIdChanged();
    void resolvedUserNamesChanged();
    void isLogFileConfiguredChanged();
    void logChangedNoticeChanged();
    void gridTimeBucketCSChanged();
    void gridHideSessionsWithoutFlightChanged();
    void gridTrimSessionTimeChanged();
    void mapPointDensityChanged();
    void mapAltitudePaletteChanged();
    void mapAltitudeCustomLowHueChanged();
    void mapAltitudeCustomHighHueChanged();
    void graphAxisOverridesChanged();
    void gridDisplayColumnsChanged();
    void resolvedOutputSettingsChanged();
    void resolvedFlightDetectionChanged();
    void resolvedModelParametersChanged();

private:
    friend class TelemetryViewModelSessionTestAccess;

    template <class T, class U>
    void publish(T& member, U&& value, void (TelemetrySettings::*changed)())
    {
        if (assignIfChanged(member, std::forward<U>(value))) emit(this->*changed)();
    }

    void refreshGridDisplayColumns(const std::optional<UnifiedConfig::GridDisplay>& gridConfig,
                                   const UserNameMap& userNames);
    OrderedJson buildGridDisplayJSON() const;
    OrderedJson buildUserNamesJSON() const;
    SessionRatingInputs sessionRatingInputs(const TelemetrySessionProtocol& session, bool severalModels) const;
    GridColumnList::size_type enabledGridColumnCount() const;

    // True when the claim found the per-log file records another log than
    // the one opened (not the same log, nor one that only grew); that file
    // was then set aside into History, and the console and the Home page say
    // so.
    bool reportPerLogFileClaim(const PerLogFileClaim& claim, const QString& fileName);
    // Moves the log file the logger wrote for this log (<log>_log.txt) into
    // History when no level routes any message to it any more.
    void archiveUnusedOutputFiles(const QString& logBaseName);
    bool isLogFileRouted();

    void saveGridDisplay(ConfigLevel level);
    bool saveTCFGridDisplayDirect(const OrderedJson& gridJSON, const OrderedJson& userNamesJSON);
    std::optional<OrderedJson> buildOutputSettingsJSON() const;
    // Applies `change` to the per-log file's object for the save of section
    // `key`; false (with an error line when the file was unusable or the
    // write failed) when nothing was written. A file that already holds the
    // change is left as it is (true). A file that holds no object is not
    // ours to edit and is left silently.
    bool editTCFForSave(const QString& key, const std::function<void(OrderedJson& root)>& change);
    // The same for several sections in one write (a failure is reported for
    // each of them).
    bool editTCFForSave(const QStringList& keys, const std::function<void(OrderedJson& root)>& change);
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
    // Logs the save's line naming the level written.
    void logSaveTarget(const QString& operation, ConfigLevel level);
    // Replaces the default model of the model parameters section at `level`.
    void saveDefaultModelAtLevel(const ResolvedModelParameters& parameters, ConfigLevel level);
    // Writes a section at `level` (the per-log file directly, else through
    // the level manager); an error was logged when it fails.
    SectionSaveOutcome saveSectionAtLevel(ConfigSection section, const OrderedJson& json, ConfigLevel level);
    // Tells the settings pages whether a save at `level` was written.
    void noteSaveOutcome(ConfigLevel level, bool saved);
    // saveGraphSets with its outcome; an editing operation's own success
    // line (`editLine`) follows only a real save.
    SectionSaveOutcome saveGraphSetsReporting(const GraphSetList& sets, const std::optional<QString>& defaultSetId,
                                              const QString& editLine = {});

    TelemetryViewModel& model_;
    // The view model's console and engine configuration, which live as long
    // as it does.
    const std::shared_ptr<ConsoleLogger>& consoleLogger_;
    const std::shared_ptr<ConfigurationManager>& configManager_;

    ConfigurationFileWriter configurationFileWriter_;
    PerLogFileWrites* perLogFileWrites_ = new PerLogFileWrites(this);
    FrSkyColumnMappingList frSkyColumnMappings_;
    QStringList frSkyAllColumns_;
    QSet<QString> frSkyParsedColumns_;
    std::optional<QString> tcfFileURL_;
    int tcfVersion_ = 0;
    HierarchicalConfigManager hierarchicalConfig_;
    ConfigLevel gridDisplaySourceLevel_ = ConfigLevel::tcf;
    ConfigLevel graphConfigSourceLevel_ = ConfigLevel::tcf;
    ConfigLevel mapSettingsSourceLevel_ = ConfigLevel::tcf;
    ConfigLevel outputSettingsSourceLevel_ = ConfigLevel::tcf;
    ConfigLevel flightDetectionSourceLevel_ = ConfigLevel::tcf;
    // The only section that starts at the model level.
    ConfigLevel modelParametersSourceLevel_ = ConfigLevel::mcf;
    bool modelParametersLeftModelLevel_ = false;  // moved off "Current Model" by followModelLevel
    QString settingsSaveProblem_;
    GraphSetList resolvedGraphSets_;
    std::optional<QString> resolvedDefaultGraphSetId_;
    UserNameMap resolvedUserNames_;
    bool isLogFileConfigured_ = false;
    QString logChangedNotice_;
    quint32 gridTimeBucketCS_ = 100;
    bool gridHideSessionsWithoutFlight_ = true;
    bool gridTrimSessionTime_ = true;
    MapPointDensity mapPointDensity_ = MapPointDensity::s1;
    AltitudeColorPalette mapAltitudePalette_ = AltitudeColorPalette::blueToRed;
    double mapAltitudeCustomLowHue_ = 240.0;
    double mapAltitudeCustomHighHue_ = 0.0;
    AxisOverrideMap graphAxisOverrides_;
    GridColumnList gridDisplayColumns_;
    // The columns as the levels gave them: leaving the grid settings page
    // with the same columns writes nothing.
    GridColumnList gridColumnsAsLoaded_;
    ConfigLevel gridLevelAsLoaded_ = ConfigLevel::defaultConfig;
    // The map settings as the levels gave them (the defaults where none
    // does), and the level the page showed them from.
    std::optional<OrderedJson> mapSettingsAsLoaded_;
    ConfigLevel mapLevelAsLoaded_ = ConfigLevel::defaultConfig;
    // The columns the open log's own fields gave a grid nobody has set up:
    // still showing exactly these is no choice of the user's to store.
    std::vector<QString> logDefaultGridColumns_;
    std::optional<ResolvedOutputSettings> resolvedOutputSettings_;
    std::optional<ResolvedFlightDetection> resolvedFlightDetection_;
    std::optional<ResolvedModelParameters> resolvedModelParameters_;
    // By session model name, for the models other than the one the model
    // level (and resolvedModelParameters) follows; absent when no level
    // holds parameters for that model.
    std::map<std::string, std::optional<ResolvedModelParameters>> otherModelsParameters_;
    // The same models' flight-detection settings.
    std::map<std::string, std::optional<ResolvedFlightDetection>> otherModelsFlightDetection_;
};

}  // namespace veltrana::app

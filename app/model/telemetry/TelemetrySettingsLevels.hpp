#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Configuration/LogCategory.hpp"
#include "Core/Configuration/PerLogFileEdit.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"
#include "Parsers/LogIdentity.hpp"
#include "model/config/ConfigLevel.hpp"
#include "model/config/HierarchicalConfigManager.hpp"
#include "model/config/PerLogFileWrites.hpp"
#include "model/support/PropertyChange.hpp"
#include "model/telemetry/ResolvedFlightSettings.hpp"
#include "model/telemetry/ResolvedOutputSettings.hpp"

namespace veltrana {
class ConfigurationManager;
class TelemetrySessionProtocol;
}

namespace veltrana::app {

class ConsoleLogger;
class TelemetryLog;
class TelemetryPageState;

// The configuration levels of the open log: the four-level manager and the
// per-log file (loading and creating it, the writer and the queue its edits
// go through), the level each section was resolved from and is saved to,
// and the sections the engine's work reads (output routing, flight
// detection, model parameters, also per model for a log flying several).
// It reads the open log's sessions and working folder and the session the
// pages show; the page settings follow it through perLogFileLoaded.
class TelemetrySettingsLevels : public QObject {
    Q_OBJECT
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
    Q_PROPERTY(bool isLogFileConfigured READ isLogFileConfigured WRITE setIsLogFileConfigured NOTIFY
                   isLogFileConfiguredChanged)
    Q_PROPERTY(QString logChangedNotice READ logChangedNotice WRITE setLogChangedNotice NOTIFY logChangedNoticeChanged)
    Q_PROPERTY(std::optional<veltrana::app::ResolvedOutputSettings> resolvedOutputSettings READ resolvedOutputSettings
                   WRITE setResolvedOutputSettings NOTIFY resolvedOutputSettingsChanged)
    Q_PROPERTY(std::optional<veltrana::app::ResolvedFlightDetection> resolvedFlightDetection READ
                   resolvedFlightDetection WRITE setResolvedFlightDetection NOTIFY resolvedFlightDetectionChanged)
    Q_PROPERTY(std::optional<veltrana::app::ResolvedModelParameters> resolvedModelParameters READ
                   resolvedModelParameters WRITE setResolvedModelParameters NOTIFY resolvedModelParametersChanged)

public:
    // The ESC's current limit flight analysis assumes without model parameters.
    static constexpr double kDefaultESCMaxCurrent = config::kDefaultESCMaxCurrent;

    TelemetrySettingsLevels(const TelemetryPageState& pageState, const TelemetryLog& log,
                            const std::shared_ptr<ConsoleLogger>& consoleLogger,
                            const std::shared_ptr<ConfigurationManager>& configManager);

    HierarchicalConfigManager& hierarchicalConfig() { return hierarchicalConfig_; }
    const HierarchicalConfigManager& hierarchicalConfig() const { return hierarchicalConfig_; }

    // ---- Published members ----

    std::optional<QString> tcfFileURL() const { return tcfFileURL_; }
    void setTcfFileURL(const std::optional<QString>& value)
    {
        publish(tcfFileURL_, value, &TelemetrySettingsLevels::tcfFileURLChanged);
    }
    int tcfVersion() const { return tcfVersion_; }
    void setTcfVersion(int value) { publish(tcfVersion_, value, &TelemetrySettingsLevels::tcfVersionChanged); }
    ConfigLevel gridDisplaySourceLevel() const { return gridDisplaySourceLevel_; }
    void setGridDisplaySourceLevel(ConfigLevel value)
    {
        publish(gridDisplaySourceLevel_, value, &TelemetrySettingsLevels::gridDisplaySourceLevelChanged);
    }
    ConfigLevel graphConfigSourceLevel() const { return graphConfigSourceLevel_; }
    void setGraphConfigSourceLevel(ConfigLevel value)
    {
        publish(graphConfigSourceLevel_, value, &TelemetrySettingsLevels::graphConfigSourceLevelChanged);
    }
    ConfigLevel mapSettingsSourceLevel() const { return mapSettingsSourceLevel_; }
    void setMapSettingsSourceLevel(ConfigLevel value)
    {
        publish(mapSettingsSourceLevel_, value, &TelemetrySettingsLevels::mapSettingsSourceLevelChanged);
    }
    ConfigLevel outputSettingsSourceLevel() const { return outputSettingsSourceLevel_; }
    void setOutputSettingsSourceLevel(ConfigLevel value)
    {
        publish(outputSettingsSourceLevel_, value, &TelemetrySettingsLevels::outputSettingsSourceLevelChanged);
    }
    ConfigLevel flightDetectionSourceLevel() const { return flightDetectionSourceLevel_; }
    void setFlightDetectionSourceLevel(ConfigLevel value)
    {
        publish(flightDetectionSourceLevel_, value, &TelemetrySettingsLevels::flightDetectionSourceLevelChanged);
    }
    ConfigLevel modelParametersSourceLevel() const { return modelParametersSourceLevel_; }
    void setModelParametersSourceLevel(ConfigLevel value)
    {
        publish(modelParametersSourceLevel_, value, &TelemetrySettingsLevels::modelParametersSourceLevelChanged);
    }
    // Whether the open log has a model file to write at "Current Model":
    // a log without a model name has none.
    bool hasModelLevel() const { return hierarchicalConfig_.mcfURL().has_value(); }
    bool isLogFileConfigured() const { return isLogFileConfigured_; }
    void setIsLogFileConfigured(bool value)
    {
        publish(isLogFileConfigured_, value, &TelemetrySettingsLevels::isLogFileConfiguredChanged);
    }
    // The line the Home page shows when the open log's per-log file was
    // another log's and went to History; empty otherwise.
    const QString& logChangedNotice() const { return logChangedNotice_; }
    void setLogChangedNotice(const QString& value)
    {
        publish(logChangedNotice_, value, &TelemetrySettingsLevels::logChangedNoticeChanged);
    }
    const std::optional<ResolvedOutputSettings>& resolvedOutputSettings() const { return resolvedOutputSettings_; }
    // The logging settings page edits the settings through this; the console
    // follows only after updateConsoleFilter().
    void setResolvedOutputSettings(const std::optional<ResolvedOutputSettings>& value)
    {
        publish(resolvedOutputSettings_, value, &TelemetrySettingsLevels::resolvedOutputSettingsChanged);
    }
    const std::optional<ResolvedFlightDetection>& resolvedFlightDetection() const { return resolvedFlightDetection_; }
    void setResolvedFlightDetection(const std::optional<ResolvedFlightDetection>& value)
    {
        publish(resolvedFlightDetection_, value, &TelemetrySettingsLevels::resolvedFlightDetectionChanged);
    }
    const std::optional<ResolvedModelParameters>& resolvedModelParameters() const { return resolvedModelParameters_; }
    void setResolvedModelParameters(const std::optional<ResolvedModelParameters>& value)
    {
        publish(resolvedModelParameters_, value, &TelemetrySettingsLevels::resolvedModelParametersChanged);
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

    // ---- Resolution of the sections the engine reads ----

    // Each resolves its sections from the most specific level holding them,
    // records that level and copies the values into the published members.
    // Also sets the console filter and opens the log file when the settings
    // route messages to it.
    void loadHierarchicalOutputSettings();
    void loadHierarchicalFlightDetection();
    // Sets the console filter from resolvedOutputSettings (no filter without
    // them), and routes the lines to the log file by the same settings; the
    // logging settings page calls it after editing them.
    void updateConsoleFilter();
    void routeLogLinesByResolvedSettings();
    // The resolved output settings as their section stores them; nothing
    // while none are resolved.
    std::optional<OrderedJson> buildOutputSettingsJSON() const;
    // What rating a session's battery takes from its model: the ESC's
    // current limit and the flying style.
    struct SessionRatingInputs {
        double escMaxCurrent = kDefaultESCMaxCurrent;
        std::optional<std::string> flyingStyle;
        // The thresholds and pack the session's own model resolves to across
        // the levels (the per-log file's own settings first); null only when
        // they failed to decode, and the per-log file's then serve.
        std::shared_ptr<const ConfigurationManager> detectionSettings;
    };
    // Those of each of `sessions` (of the open log), by session number.
    std::map<int, SessionRatingInputs> sessionRatingInputs(
        const std::vector<const TelemetrySessionProtocol*>& sessions) const;
    // Resolves the model parameters of every model the sessions fly other
    // than the one the model level follows.
    void resolveOtherModelsParameters();
    // The resolved sections and the other models' settings go with the log.
    void clearResolvedSettings();
    // A log without a model level cannot keep its model parameters at
    // "Current Model": they go to the log's own file until a log with a
    // model name is opened.
    void followModelLevel();
    // The model flown in the session in view (the first session's when the
    // shown number names none); empty without sessions.
    QString shownSessionModel() const;
    // Moves the model level to the model flown in the session in view, in a
    // file flying several models; true when it moved (every section must
    // then be resolved again).
    bool followShownSessionModel();

    // ---- The per-log file ----

    // The per-log file of the log at `logPath` in the working folder, or
    // nothing without a working folder.
    std::optional<QString> perLogFilePathFor(const QString& logPath) const;
    // Loads the log's per-log file from the working folder (setting aside
    // one that describes another log, as `claim` found on a worker, where
    // the log's bytes are read; without it, the claim is made here) and
    // points the console at the folder: main-thread parts, each run in its
    // own turn of the event loop.
    // `read` is the file as a worker read and decoded it after the claim:
    // loaded as it is while the file has not changed since (reading and
    // decoding the file of a long log on this thread kept the window still
    // for milliseconds at every open), else the file is read here.
    struct PerLogFileRead;
    std::vector<std::function<void()>> configurationLoadTurns(const QString& logPath,
                                                              const std::optional<PerLogFileClaim>& claim,
                                                              std::shared_ptr<const PerLogFileRead> read = nullptr);
    // On a worker: the per-log file at `path` read and decoded, with its
    // size and time of change; none when it cannot be read or decoded (the
    // main thread then reads it and says why).
    static std::shared_ptr<const PerLogFileRead> readPerLogFile(const QString& path);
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
        // Writes out the per-log file's text, on the worker before it is
        // written: a document of hundreds of sessions' entries took the
        // window several milliseconds to compose.
        std::function<std::string()> composePerLog;
        QString perLogName;
        // The per-log file as the worker wrote and read it back, decoded,
        // so that loading it takes the window no parse.
        std::shared_ptr<const PerLogFileRead> perLogRead;
        // The log's identity for a per-log file created, digested beforehand
        // on a worker; left out when the log could not be read there.
        std::optional<OrderedJson> logIdentity;
    };
    // A FrSky log's header columns (`frSkyColumns`) get their initial
    // mappings in the new per-log file.
    void planDefaultTCF(const QString& logPath, const QStringList& frSkyColumns, ConfigurationFiles& files);
    // Says what became of the per-log file and loads the one created.
    void installDefaultTCF(const ConfigurationFiles& files);
    void reloadConfigManagerFromTCF();
    // Brings a per-log file of the older "columnNames" layout up to date.
    void migrateTCFIfNeeded();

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

signals:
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
    void isLogFileConfiguredChanged();
    void logChangedNoticeChanged();
    void resolvedOutputSettingsChanged();
    void resolvedFlightDetectionChanged();
    void resolvedModelParametersChanged();
    // A per-log file was loaded into the engine's configuration (found in
    // the working folder or just created): what the pages read from it
    // directly follows before anything else is said.
    void perLogFileLoaded();

private:
    template <class T, class U>
    void publish(T& member, U&& value, void (TelemetrySettingsLevels::*changed)())
    {
        if (assignIfChanged(member, std::forward<U>(value))) emit(this->*changed)();
    }

    // Those of the sessions flying `modelName`.
    SessionRatingInputs modelRatingInputs(const std::string& modelName) const;
    // The flight detection or model parameters section as the levels
    // resolve it, where a per-log file's section that holds only what the
    // levels above resolve to is read as inheriting.
    ResolvedSection resolveAnalysisSection(ConfigSection section);
    // Has the model parameters page save at "Current File" while the open
    // log's own file holds them, and at the level it had before for a log
    // whose file does not.
    void followPerLogModelParameters(bool heldByPerLogFile);
    // True when the claim left the log (at `logPath`) without a per-log file
    // of its own: the file recorded another log (not the same, nor one that
    // only grew) and was set aside into History, and History held none of
    // this log's to restore. The console and the Home page say what became
    // of the file, and which log got its own settings back.
    bool reportPerLogFileClaim(const PerLogFileClaim& claim, const QString& fileName, const QString& logPath);
    // Moves the log file the logger wrote for this log (<log>_log.txt) into
    // History when no level routes any message to it any more.
    void archiveUnusedOutputFiles(const QString& logBaseName);
    bool isLogFileRouted();

    const TelemetryPageState& pageState_;
    const TelemetryLog& log_;
    // The view model's console and engine configuration, which live as long
    // as it does.
    const std::shared_ptr<ConsoleLogger>& consoleLogger_;
    const std::shared_ptr<ConfigurationManager>& configManager_;

    ConfigurationFileWriter configurationFileWriter_;
    PerLogFileWrites* perLogFileWrites_ = new PerLogFileWrites(this);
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
    // The level the model parameters page had before a log whose own file
    // holds them moved it to "Current File".
    std::optional<ConfigLevel> levelBeforePerLogModelParameters_;
    bool isLogFileConfigured_ = false;
    QString logChangedNotice_;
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

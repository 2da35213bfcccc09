#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Analyzers/BatteryHealthResult.hpp"
#include "Analyzers/FlightDetectionResult.hpp"
#include "Core/Configuration/InputHandler.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/WallClock.hpp"
#include "model/session/SessionDataIndex.hpp"
#include "model/support/PropertyChange.hpp"
#include "model/telemetry/TelemetryActivity.hpp"
#include "model/telemetry/TelemetryEnums.hpp"
#include "model/telemetry/TelemetryDetection.hpp"
#include "model/telemetry/TelemetryExports.hpp"
#include "model/telemetry/TelemetryLog.hpp"
#include "model/telemetry/TelemetryPageState.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"
#include "model/telemetry/TelemetrySettingsPages.hpp"
#include "model/telemetry/TelemetrySettingsSaves.hpp"

namespace veltrana {
class ConfigurationManager;
class OutputLogger;
}

namespace veltrana::app {

class ApplicationServices;
class ConsoleLogger;

// The central model of the telemetry side, a façade over the parts the
// telemetry, console and settings pages read. One instance lives as long as
// the main window.
//
// Published members are properties whose NOTIFY signal fires on a real
// change; plain members change silently. Everything lives on the main
// thread; background work hands results back there and tags them with the
// log generation it was started for (see TelemetryLog::logGeneration()).
//
// It owns six parts with their own state and signals, which the pages reach
// through log(), levels(), pageSettings(), saves(), exports() and
// detection(): TelemetryLog (the open log and its sessions: opening and
// reading, the index, summaries, GPS validity and map track, clearing, the
// working folder); the settings in three parts, TelemetrySettingsLevels (the
// configuration levels, the per-log file and its writer, the level of each
// section, the sections the engine reads), TelemetrySettingsPages (each
// page's settings, their edits and saves) and TelemetrySettingsSaves
// (writing a section at its level, the logging, model and flight detection
// pages' saves); TelemetryExports (conversions, File → Export, the grid's
// CSV) and TelemetryDetection (flight detection, battery figures, session
// enables and times). Each part is built with the others it uses; what they
// share through the view model is narrowed to TelemetryActivity (the busy
// flag, the alert, the desktop) and TelemetryPageState (the session shown).
// The console and the engine's configuration stay here, with the page state
// and the wiring between the parts.
//
// Its own code is TelemetryViewModel.cpp (construction, the published members,
// the wiring between the parts); each part's files carry the part's name.
class TelemetryViewModel : public QObject, public TelemetryActivity, public TelemetryPageState {
    Q_OBJECT
    Q_PROPERTY(veltrana::app::ConsoleLogger* consoleLogger READ consoleLoggerObject CONSTANT)
    Q_PROPERTY(bool isProcessing READ isProcessing WRITE setIsProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(double processingProgress READ processingProgress WRITE setProcessingProgress NOTIFY
                   processingProgressChanged)
    Q_PROPERTY(QString processingStatus READ processingStatus WRITE setProcessingStatus NOTIFY processingStatusChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool useMetricUnits READ useMetricUnits WRITE setUseMetricUnits NOTIFY useMetricUnitsChanged)
    Q_PROPERTY(int gridSelectedSession READ gridSelectedSession WRITE setGridSelectedSession NOTIFY
                   gridSelectedSessionChanged)
    Q_PROPERTY(std::optional<int> gridScrollPosition READ gridScrollPosition WRITE setGridScrollPosition NOTIFY
                   gridScrollPositionChanged)

public:
    using SessionList = TelemetryLog::SessionList;
    using GPSValidityMap = TelemetryLog::GPSValidityMap;
    using SensorRecordIndex = TelemetryLog::SensorRecordIndex;
    using SessionDataIndex = TelemetryLog::SessionDataIndex;
    using HomePositionMap = TelemetryLog::HomePositionMap;
    using MapTrackPointList = TelemetryLog::MapTrackPointList;
    using CachedSessionInfoMap = TelemetryLog::CachedSessionInfoMap;
    using SessionSummaryMap = TelemetryLog::SessionSummaryMap;

    // The user-defaults keys kept here (QSettings, the application's store).
    static constexpr const char* kInputSourceKey = "inputSource";        // the InputSource's raw text
    static constexpr const char* kUseMetricUnitsKey = "useMetricUnits";  // Boolean

    explicit TelemetryViewModel(QObject* parent = nullptr);
    ~TelemetryViewModel() override;

    // ---- Console and configuration ----

    const std::shared_ptr<ConsoleLogger>& consoleLogger() const { return consoleLogger_; }
    ConsoleLogger* consoleLoggerObject() const { return consoleLogger_.get(); }
    const std::shared_ptr<ConfigurationManager>& configManager() const { return configManager_; }
    // Created and held for the engine's option defaults; nothing here uses it.
    InputHandler& inputHandler() { return inputHandler_; }

    // ---- Page state written directly by pages ----

    bool didShowWelcome() const { return didShowWelcome_; }
    void setDidShowWelcome(bool shown) { didShowWelcome_ = shown; }
    const std::shared_ptr<TelemetryStateProvider>& cachedGraphStateProvider() const { return cachedGraphStateProvider_; }
    void setCachedGraphStateProvider(std::shared_ptr<TelemetryStateProvider> provider) override
    {
        cachedGraphStateProvider_ = std::move(provider);
    }
    std::optional<int> cachedGraphSession() const { return cachedGraphSession_; }
    void setCachedGraphSession(std::optional<int> session) override { cachedGraphSession_ = session; }

    // ---- Published members ----

    bool isProcessing() const override { return isProcessing_; }
    void setIsProcessing(bool value) override { publish(isProcessing_, value, &TelemetryViewModel::isProcessingChanged); }
    double processingProgress() const { return processingProgress_; }
    void setProcessingProgress(double value) override
    {
        publish(processingProgress_, value, &TelemetryViewModel::processingProgressChanged);
    }
    QString processingStatus() const { return processingStatus_; }
    void setProcessingStatus(const QString& value) override
    {
        publish(processingStatus_, value, &TelemetryViewModel::processingStatusChanged);
    }
    std::optional<QString> errorMessage() const { return errorMessage_; }
    void setErrorMessage(const std::optional<QString>& value) override
    {
        publish(errorMessage_, value, &TelemetryViewModel::errorMessageChanged);
    }
    bool useMetricUnits() const override { return useMetricUnits_; }
    void setUseMetricUnits(bool value) { publish(useMetricUnits_, value, &TelemetryViewModel::useMetricUnitsChanged); }
    int gridSelectedSession() const override { return gridSelectedSession_; }
    void setGridSelectedSession(int value) override
    {
        publish(gridSelectedSession_, value, &TelemetryViewModel::gridSelectedSessionChanged);
    }
    // The sessions a log opens on: the grid's, then the map's without the
    // map moving the grid (the map keeps to sessions with GPS, the grid
    // need not).
    void showOpenedSessions(std::optional<int> grid, std::optional<int> map) override;
    std::optional<int> gridScrollPosition() const { return gridScrollPosition_; }
    void setGridScrollPosition(std::optional<int> value)
    {
        publish(gridScrollPosition_, value, &TelemetryViewModel::gridScrollPositionChanged);
    }

    // ---- Operations ----

    // The desktop the model asks for panels, alerts and opening files; the
    // shell passes its widgets, tests a recording fake. Without one, panels
    // count as cancelled and nothing is opened.
    void setApplicationServices(ApplicationServices* services) { services_ = services; }
    ApplicationServices* applicationServices() const override { return services_; }

    // The configuration levels, the per-log file and the sections the
    // engine reads (TelemetrySettingsLevels.cpp, TelemetrySettingsLogConfig.cpp).
    TelemetrySettingsLevels& levels() { return levels_; }
    const TelemetrySettingsLevels& levels() const { return levels_; }
    // Each page's settings with their edits and saves
    // (TelemetrySettingsPages.cpp and the files named for each page's part).
    TelemetrySettingsPages& pageSettings() { return pageSettings_; }
    const TelemetrySettingsPages& pageSettings() const { return pageSettings_; }
    // Writing sections at their levels, the message routing and the model
    // and flight detection pages' saves (TelemetrySettingsSaves.cpp,
    // TelemetrySettingsRouting.cpp, TelemetrySettingsModelSaves.cpp).
    TelemetrySettingsSaves& saves() { return saves_; }
    const TelemetrySettingsSaves& saves() const { return saves_; }

    // Flight detection, its battery results and the session edits it makes
    // (TelemetryDetection.cpp, TelemetryBatteryReopen.cpp,
    // TelemetrySessionEdits.cpp).
    TelemetryDetection& detection() { return detection_; }
    const TelemetryDetection& detection() const { return detection_; }

    // The conversions and exports of the open log (TelemetryExports.cpp,
    // TelemetryGridExport.cpp).
    TelemetryExports& exports() { return exports_; }
    const TelemetryExports& exports() const { return exports_; }

    // The open log and its sessions: opening and reading it, the index and
    // what is derived from it, clearing, the working folder and the saved
    // session choice (TelemetryLog*.cpp).
    TelemetryLog& log() { return log_; }
    const TelemetryLog& log() const { return log_; }

signals:
    // The console's text changed; for pages that observe only the model.
    void consoleOutputChanged();

    void isProcessingChanged();
    void processingProgressChanged();
    void processingStatusChanged();
    void errorMessageChanged();
    void useMetricUnitsChanged();
    void gridSelectedSessionChanged();
    void gridScrollPositionChanged();

private:
    friend class TelemetryViewModelTestAccess;

    template <class T, class U>
    void publish(T& member, U&& value, void (TelemetryViewModel::*changed)())
    {
        if (assignIfChanged(member, std::forward<U>(value))) emit(this->*changed)();
    }

    // Construction.
    void restoreUserDefaults();
    void subscribeToChanges();
    void storeInputSource() const;
    void storeUseMetricUnits() const;
    void followMapSession();
    void followGridSession();
    // The model level and every section it holds follow the model of the
    // session in view: a file flying several models shows and saves the
    // settings of the model flown in the shown session.
    void followSessionModel();
    void followModelParameters();
    // A read log asks the wiring kept here to hold the shown session's
    // payloads.
    void keepShownSessionPayloads() override;

    friend class TelemetryViewModelSessionTestAccess;


    ApplicationServices* services_ = nullptr;

    std::shared_ptr<ConsoleLogger> consoleLogger_;
    bool isProcessing_ = false;
    double processingProgress_ = 0.0;
    QString processingStatus_;
    std::optional<QString> errorMessage_;
    bool didShowWelcome_ = false;
    bool useMetricUnits_ = false;
    std::shared_ptr<ConfigurationManager> configManager_;
    InputHandler inputHandler_;
    int gridSelectedSession_ = 1;
    bool mapMovesGrid_ = true;
    std::optional<int> gridScrollPosition_;
    std::shared_ptr<TelemetryStateProvider> cachedGraphStateProvider_;
    std::optional<int> cachedGraphSession_;

    // Each part is handed the others it uses; a part named before it is
    // built is only held, never reached, until construction ends.
    TelemetryLog log_{*this, *this, levels_, pageSettings_, saves_, detection_, consoleLogger_, configManager_};
    TelemetrySettingsLevels levels_{*this, log_, consoleLogger_, configManager_};
    TelemetrySettingsSaves saves_{levels_, log_, consoleLogger_};
    // After the levels: it follows their per-log file from its construction.
    TelemetrySettingsPages pageSettings_{levels_, saves_, log_, consoleLogger_, configManager_};
    TelemetryExports exports_{*this, *this, log_, levels_, pageSettings_, consoleLogger_, configManager_};
    TelemetryDetection detection_{*this, log_, levels_, consoleLogger_, configManager_};
};

}  // namespace veltrana::app

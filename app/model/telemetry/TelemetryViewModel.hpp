#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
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
#include "model/telemetry/TelemetryEnums.hpp"
#include "model/session/MapTrack.hpp"
#include "model/session/MapTrackLoader.hpp"
#include "model/session/SessionDataSummary.hpp"
#include "model/telemetry/TelemetryDetection.hpp"
#include "model/telemetry/TelemetryExports.hpp"
#include "model/telemetry/TelemetrySettings.hpp"

template <typename T>
class QFuture;

namespace veltrana {
class ConfigurationManager;
class OutputLogger;
}

namespace veltrana::app {

class ApplicationServices;
class ConsoleLogger;

// The central model of the telemetry side: the console, the per-log
// configuration, the four configuration levels, the open log with its
// sessions and indexes, and every resolved setting and per-session result
// the telemetry, console and settings pages show. One instance lives as long
// as the main window.
//
// Published members are properties whose NOTIFY signal fires on a real
// change; plain members change silently. Everything lives on the main
// thread; background work hands results back there and tags them with the
// log generation it was started for (see logGeneration()).
//
// It owns three parts with their own state and signals, which the pages
// reach through settings(), exports() and detection(): TelemetrySettings
// (the configuration levels, the per-log file and its writer, every resolved
// setting and the settings pages' saves), TelemetryExports (conversions,
// File → Export, the grid's CSV) and TelemetryDetection (flight detection,
// battery figures, session enables and times). What they share (the console,
// the engine's configuration, the open log, the busy flag) stays here.
//
// The rest is spread over several files, one per concern:
// TelemetryViewModel.cpp (construction, members, the change subscriptions),
// TelemetryViewModelClearing.cpp (closing and clearing the log),
// TelemetryViewModelSessionSave.cpp (the delayed save of the selected
// session) and TelemetryViewModelSessionData.cpp (the session index, caches,
// map track and point details).
class TelemetryViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(veltrana::app::ConsoleLogger* consoleLogger READ consoleLoggerObject CONSTANT)
    Q_PROPERTY(bool isProcessing READ isProcessing WRITE setIsProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(double processingProgress READ processingProgress WRITE setProcessingProgress NOTIFY
                   processingProgressChanged)
    Q_PROPERTY(QString processingStatus READ processingStatus WRITE setProcessingStatus NOTIFY processingStatusChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(std::optional<QString> selectedFileURL READ selectedFileURL WRITE setSelectedFileURL NOTIFY
                   selectedFileURLChanged)
    Q_PROPERTY(std::optional<QString> outputDirectoryURL READ outputDirectoryURL WRITE setOutputDirectoryURL NOTIFY
                   outputDirectoryURLChanged)
    Q_PROPERTY(veltrana::app::InputSource inputSource READ inputSource WRITE setInputSource NOTIFY inputSourceChanged)
    Q_PROPERTY(bool isParsed READ isParsed WRITE setIsParsed NOTIFY isParsedChanged)
    Q_PROPERTY(veltrana::app::TelemetryViewModel::SessionList sessions READ sessions WRITE setSessions NOTIFY sessionsChanged)
    Q_PROPERTY(std::optional<QString> workingDirectory READ workingDirectory WRITE setWorkingDirectory NOTIFY
                   workingDirectoryChanged)
    Q_PROPERTY(std::optional<bool> workingDirectoryAccessOK READ workingDirectoryAccessOK WRITE
                   setWorkingDirectoryAccessOK NOTIFY workingDirectoryAccessOKChanged)
    Q_PROPERTY(veltrana::app::TelemetryViewModel::GPSValidityMap sessionGPSValidity READ sessionGPSValidity WRITE setSessionGPSValidity NOTIFY
                   sessionGPSValidityChanged)
    Q_PROPERTY(std::optional<int> selectedMapSession READ selectedMapSession WRITE setSelectedMapSession NOTIFY
                   selectedMapSessionChanged)
    Q_PROPERTY(bool isLoadingMapTrack READ isLoadingMapTrack WRITE setIsLoadingMapTrack NOTIFY isLoadingMapTrackChanged)
    Q_PROPERTY(bool useMetricUnits READ useMetricUnits WRITE setUseMetricUnits NOTIFY useMetricUnitsChanged)
    Q_PROPERTY(int gridSelectedSession READ gridSelectedSession WRITE setGridSelectedSession NOTIFY
                   gridSelectedSessionChanged)
    Q_PROPERTY(std::optional<int> gridScrollPosition READ gridScrollPosition WRITE setGridScrollPosition NOTIFY
                   gridScrollPositionChanged)
    Q_PROPERTY(veltrana::app::TelemetryViewModel::MapTrackPointList mapTrackPoints READ mapTrackPoints WRITE
                   setMapTrackPoints NOTIFY mapTrackPointsChanged)
    Q_PROPERTY(veltrana::app::TelemetryViewModel::CachedSessionInfoMap cachedSessionInfo READ cachedSessionInfo WRITE
                   setCachedSessionInfo NOTIFY cachedSessionInfoChanged)
    Q_PROPERTY(veltrana::app::TelemetryViewModel::SessionSummaryMap cachedSessionSummaries READ
                   cachedSessionSummaries WRITE setCachedSessionSummaries NOTIFY cachedSessionSummariesChanged)

public:
    using SessionList = std::vector<const TelemetrySessionProtocol*>;
    using GPSValidityMap = std::map<int, bool>;
    // A session's records grouped by sensor byte, each list in file order.
    using SensorRecordIndex = std::map<std::uint8_t, std::vector<RecordView>>;
    using SessionDataIndex = std::map<int, SensorRecordIndex>;
    using HomePositionMap = std::map<int, HomePosition>;
    using MapTrackPointList = std::vector<GPSTrackPoint>;
    using CachedSessionInfoMap = std::map<int, CachedSessionInfo>;
    using SessionSummaryMap = std::map<int, SessionDataSummary>;

    // The user-defaults keys kept here (QSettings, the application's store).
    static constexpr const char* kInputSourceKey = "inputSource";        // the InputSource's raw text
    static constexpr const char* kUseMetricUnitsKey = "useMetricUnits";  // Boolean

    // How long a selected session waits before it is written into the
    // per-log file, so that quick browsing through sessions writes once.
    static constexpr std::chrono::milliseconds kSessionSaveDelay{750};

    explicit TelemetryViewModel(QObject* parent = nullptr);
    ~TelemetryViewModel() override;

    // ---- Console, configuration and the open log ----

    const std::shared_ptr<ConsoleLogger>& consoleLogger() const { return consoleLogger_; }
    ConsoleLogger* consoleLoggerObject() const { return consoleLogger_.get(); }
    const std::shared_ptr<ConfigurationManager>& configManager() const { return configManager_; }
    // Created and held for the engine's option defaults; nothing here uses it.
    InputHandler& inputHandler() { return inputHandler_; }

    const std::shared_ptr<TelemetryParserProtocol>& parser() const { return parser_; }
    void setParser(std::shared_ptr<TelemetryParserProtocol> parser);
    const SessionDataIndex& sessionDataIndex() const { return sessionDataIndex_; }
    void setSessionDataIndex(SessionDataIndex index) { sessionDataIndex_ = std::move(index); }
    const HomePositionMap& homePositionCache() const { return homePositionCache_; }
    void setHomePositionCache(HomePositionMap cache) { homePositionCache_ = std::move(cache); }

    // The open log's generation: advanced whenever the parsed data are
    // cleared. Every background request (map track, flight detection, grid
    // export) records it when it starts; its result is applied only while
    // isCurrentLogGeneration() still holds, so a result computed for one log
    // never lands on the next.
    std::uint64_t logGeneration() const { return logGeneration_; }
    bool isCurrentLogGeneration(std::uint64_t generation) const { return generation == logGeneration_; }
    // The same generation for work on other threads (it may outlive the
    // view model): an export reads it to write nothing more once the log
    // it started for is closed.
    std::shared_ptr<const std::atomic<std::uint64_t>> sharedLogGeneration() const { return sharedLogGeneration_; }

    // ---- Page state written directly by pages ----

    bool didShowWelcome() const { return didShowWelcome_; }
    void setDidShowWelcome(bool shown) { didShowWelcome_ = shown; }
    const std::shared_ptr<TelemetryStateProvider>& cachedGraphStateProvider() const { return cachedGraphStateProvider_; }
    void setCachedGraphStateProvider(std::shared_ptr<TelemetryStateProvider> provider)
    {
        cachedGraphStateProvider_ = std::move(provider);
    }
    std::optional<int> cachedGraphSession() const { return cachedGraphSession_; }
    void setCachedGraphSession(std::optional<int> session) { cachedGraphSession_ = session; }

    // ---- Published members ----

    bool isProcessing() const { return isProcessing_; }
    void setIsProcessing(bool value) { publish(isProcessing_, value, &TelemetryViewModel::isProcessingChanged); }
    double processingProgress() const { return processingProgress_; }
    void setProcessingProgress(double value)
    {
        publish(processingProgress_, value, &TelemetryViewModel::processingProgressChanged);
    }
    QString processingStatus() const { return processingStatus_; }
    void setProcessingStatus(const QString& value)
    {
        publish(processingStatus_, value, &TelemetryViewModel::processingStatusChanged);
    }
    std::optional<QString> errorMessage() const { return errorMessage_; }
    void setErrorMessage(const std::optional<QString>& value)
    {
        publish(errorMessage_, value, &TelemetryViewModel::errorMessageChanged);
    }
    std::optional<QString> selectedFileURL() const { return selectedFileURL_; }
    void setSelectedFileURL(const std::optional<QString>& value)
    {
        publish(selectedFileURL_, value, &TelemetryViewModel::selectedFileURLChanged);
    }
    std::optional<QString> outputDirectoryURL() const { return outputDirectoryURL_; }
    void setOutputDirectoryURL(const std::optional<QString>& value)
    {
        publish(outputDirectoryURL_, value, &TelemetryViewModel::outputDirectoryURLChanged);
    }
    InputSource inputSource() const { return inputSource_; }
    void setInputSource(InputSource value) { publish(inputSource_, value, &TelemetryViewModel::inputSourceChanged); }
    bool isParsed() const { return isParsed_; }
    void setIsParsed(bool value) { publish(isParsed_, value, &TelemetryViewModel::isParsedChanged); }
    const SessionList& sessions() const { return sessions_; }
    void setSessions(const SessionList& value) { publish(sessions_, value, &TelemetryViewModel::sessionsChanged); }
    std::optional<QString> workingDirectory() const { return workingDirectory_; }
    void setWorkingDirectory(const std::optional<QString>& value)
    {
        publish(workingDirectory_, value, &TelemetryViewModel::workingDirectoryChanged);
    }
    std::optional<bool> workingDirectoryAccessOK() const { return workingDirectoryAccessOK_; }
    void setWorkingDirectoryAccessOK(std::optional<bool> value)
    {
        publish(workingDirectoryAccessOK_, value, &TelemetryViewModel::workingDirectoryAccessOKChanged);
    }
    const GPSValidityMap& sessionGPSValidity() const { return sessionGPSValidity_; }
    void setSessionGPSValidity(const GPSValidityMap& value)
    {
        publish(sessionGPSValidity_, value, &TelemetryViewModel::sessionGPSValidityChanged);
    }
    std::optional<int> selectedMapSession() const { return selectedMapSession_; }
    void setSelectedMapSession(std::optional<int> value)
    {
        publish(selectedMapSession_, value, &TelemetryViewModel::selectedMapSessionChanged);
    }
    bool isLoadingMapTrack() const { return isLoadingMapTrack_; }
    void setIsLoadingMapTrack(bool value)
    {
        publish(isLoadingMapTrack_, value, &TelemetryViewModel::isLoadingMapTrackChanged);
    }
    bool useMetricUnits() const { return useMetricUnits_; }
    void setUseMetricUnits(bool value) { publish(useMetricUnits_, value, &TelemetryViewModel::useMetricUnitsChanged); }
    int gridSelectedSession() const { return gridSelectedSession_; }
    void setGridSelectedSession(int value)
    {
        publish(gridSelectedSession_, value, &TelemetryViewModel::gridSelectedSessionChanged);
    }
    std::optional<int> gridScrollPosition() const { return gridScrollPosition_; }
    void setGridScrollPosition(std::optional<int> value)
    {
        publish(gridScrollPosition_, value, &TelemetryViewModel::gridScrollPositionChanged);
    }

    // ---- Operations ----

    // Closes the log and forgets the working and output folders.
    void closeFile();

    // ---- Per-session data (TelemetryViewModelSessionData.cpp) ----

    const MapTrackPointList& mapTrackPoints() const { return mapTrackPoints_; }
    void setMapTrackPoints(const MapTrackPointList& value)
    {
        publish(mapTrackPoints_, value, &TelemetryViewModel::mapTrackPointsChanged);
    }
    const CachedSessionInfoMap& cachedSessionInfo() const { return cachedSessionInfo_; }
    void setCachedSessionInfo(const CachedSessionInfoMap& value)
    {
        publish(cachedSessionInfo_, value, &TelemetryViewModel::cachedSessionInfoChanged);
    }
    const SessionSummaryMap& cachedSessionSummaries() const { return cachedSessionSummaries_; }
    void setCachedSessionSummaries(const SessionSummaryMap& value)
    {
        publish(cachedSessionSummaries_, value, &TelemetryViewModel::cachedSessionSummariesChanged);
    }

    // Recomputes the sessions table's info and the data summaries of every session.
    void rebuildSessionCaches();
    // What rebuildSessionCaches publishes; any thread, reading only its inputs.
    static std::pair<CachedSessionInfoMap, SessionSummaryMap> computeSessionCaches(const SessionSummaryInputs& inputs,
                                                                                  const SessionDataIndex& index);
    SessionDataSummary computeSessionSummary(int sessionNumber) const;
    std::optional<HomePosition> getHomePosition(int session);
    // Builds the session's track in the background; the newest request of
    // the open log lands in mapTrackPoints. Nothing happens for a session
    // the index does not know.
    void loadMapTrack(int session);
    TrackPointDetail fetchPointDetail(int sessionNumber, std::uint32_t sessionTimestamp);

    // ---- Opening a log: working folder, file choice, reading, per-log file
    // (TelemetryViewModelWorkingFolder.cpp, TelemetryViewModelOpening.cpp,
    // TelemetryViewModelParse.cpp) ----

    // The desktop the model asks for panels, alerts and opening files; the
    // shell passes its widgets, tests a recording fake. Without one, panels
    // count as cancelled and nothing is opened.
    void setApplicationServices(ApplicationServices* services) { services_ = services; }
    ApplicationServices* applicationServices() const { return services_; }

    void selectWorkingDirectory();
    void restoreWorkingDirectory();
    void selectOutputDirectory();

    void selectFile();
    // Opens a log named by its path, as the Open panel's choice is opened
    // (also for the command line, a drop and Open Recent). A path that is
    // not a readable file or not a log becomes the error message, naming
    // it; false then, and while another log is still being read.
    bool openFile(const QString& path);
    void openFileFromLibrary(const QString& path, const QString& modelName);
    // Everything of openFileFromLibrary but the reading: the model's output
    // folder becomes the working and output folder and the file the selected
    // one. False when a read runs or the file type is not supported.
    bool selectFileFromLibrary(const QString& path, const QString& modelName);
    void reloadFile();
    void openLogFile();
    void openTCFFile();
    void openMCFFile();
    void openUCFFile();

    // Starts reading selectedFileURL as a chain of steps queued on the main
    // thread; returns at once. Refused while a read is still running.
    void parseFile();
    bool isReadRunning() const { return parseRun_ != nullptr; }

    // The working folder of a library model's logs, inside the library's
    // output root: characters that would make another path (or none) of the
    // model name become "-".
    static QString libraryOutputFolderName(const QString& modelName);

    // The configuration levels, the per-log file and every setting resolved
    // from them, with the settings pages' edits and saves (TelemetrySettings*.cpp).
    TelemetrySettings& settings() { return settings_; }
    const TelemetrySettings& settings() const { return settings_; }

    // Flight detection, its battery results and the session edits it makes
    // (TelemetryDetection.cpp, TelemetryBatteryReopen.cpp,
    // TelemetrySessionEdits.cpp).
    TelemetryDetection& detection() { return detection_; }
    const TelemetryDetection& detection() const { return detection_; }

    // The conversions and exports of the open log (TelemetryExports.cpp,
    // TelemetryGridExport.cpp).
    TelemetryExports& exports() { return exports_; }
    const TelemetryExports& exports() const { return exports_; }

    // Tests shorten the wait of the delayed session save.
    void setSessionSaveDelay(std::chrono::milliseconds delay) { sessionSaveDelay_ = delay; }
    bool hasPendingSessionSave() const { return pendingSessionSave_.has_value(); }

signals:
    // The console's text changed; for pages that observe only the model.
    void consoleOutputChanged();

    void isProcessingChanged();
    void processingProgressChanged();
    void processingStatusChanged();
    void errorMessageChanged();
    void selectedFileURLChanged();
    void outputDirectoryURLChanged();
    void inputSourceChanged();
    void isParsedChanged();
    void sessionsChanged();
    void workingDirectoryChanged();
    void workingDirectoryAccessOKChanged();
    void sessionGPSValidityChanged();
    void selectedMapSessionChanged();
    void isLoadingMapTrackChanged();
    void useMetricUnitsChanged();
    void gridSelectedSessionChanged();
    void gridScrollPositionChanged();
    void mapTrackPointsChanged();
    void cachedSessionInfoChanged();
    void cachedSessionSummariesChanged();

private:
    friend class TelemetryViewModelTestAccess;

    // A selected session waiting to be written, with the per-log file that
    // was current when it was chosen.
    struct PendingSessionSave {
        QString tcfPath;
        int session = 1;
    };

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
    void keepShownSessionPayloads();

    // Closing and clearing. A reload keeps the sessions table's values and
    // summaries until the next read replaces them; a close has no next read,
    // so it lets them go too.
    enum class SessionCachesOnClearing { keep, release };
    void clearParsedData(SessionCachesOnClearing caches = SessionCachesOnClearing::keep);

    // The delayed save of the selected session.
    void saveLastSelectedSession(int session);
    void writePendingSessionSave();
    void flushPendingSessionSave();

    friend class TelemetryViewModelSessionTestAccess;
    // Part of reading a log: the index, the GPS validity and the caches are
    // computed (any thread: only the inputs are read), then taken over on
    // the main thread, where the shown sessions are chosen.
    struct IndexedSessionData {
        SessionDataIndex index;
        GPSValidityMap validity;
        CachedSessionInfoMap info;
        SessionSummaryMap summaries;
    };
    static IndexedSessionData indexSessionRecords(const SessionSummaryInputs& inputs, OutputLogger& console);
    void installSessionDataIndex(IndexedSessionData data);
    // The same taken over in parts, one per turn of the event loop, so that
    // no part keeps the window from drawing for long however many sessions
    // the log has: the index, the GPS validity a batch of sessions at a
    // time, the shown sessions, the table's info, the summaries.
    std::vector<std::function<void()>> sessionDataInstallTurns(const std::shared_ptr<IndexedSessionData>& data);
    // All of it at once on the main thread.
    void buildSessionDataIndex();
    // What a cleared log held, freed on a worker.
    struct ClosedLog {
        std::shared_ptr<TelemetryParserProtocol> reader;
        SessionDataIndex index;
        CachedSessionInfoMap info;
        SessionSummaryMap summaries;
    };
    void releaseInBackground(ClosedLog closed);
    void chooseShownSessionsAfterIndexing();
    void clearSessionDataCaches();
    void applyMapTrack(const std::vector<GPSTrackPoint>& points);

    MapTrackPointList mapTrackPoints_;
    CachedSessionInfoMap cachedSessionInfo_;
    SessionSummaryMap cachedSessionSummaries_;
    SessionRecordLookup sessionRecordLookup_;
    MapTrackLoader mapTrackLoader_;

    // ---- Opening a log (private half) ----
    struct ParseRun;
    // Logs the refusal when a read is running.
    bool refuseWhileReading();
    // The long part of a step, run off the main thread (it may throw as a
    // reader does), and what the main thread does with its result.
    struct StepWork {
        std::function<void()> background{};
        std::function<void()> afterwards{};
        // Main-thread parts of a step without background work, one per
        // turn of the event loop, so that the window draws between them.
        std::vector<std::function<void()>> turns{};
    };
    void runParseStep(const std::shared_ptr<ParseRun>& run, int step);
    void runStepTurns(const std::shared_ptr<ParseRun>& run, int step,
                      const std::shared_ptr<std::vector<std::function<void()>>>& turns, std::size_t turn);
    StepWork performParseStep(ParseRun& run, int step);
    void continueParse(const std::shared_ptr<ParseRun>& run, int step, const std::optional<QString>& failure);
    void finishParse(const std::shared_ptr<ParseRun>& run, const std::optional<QString>& failure);
    StepWork readLogFile(ParseRun& run);
    StepWork readFrSkyLog(ParseRun& run);
    void publishParsedSessions(ParseRun& run);
    StepWork indexSessionData(const std::shared_ptr<ParseRun>& run);
    StepWork prepareConfiguration(ParseRun& run);
    StepWork printSessionReport();
    // Gives a log chosen in the Open dialog a working folder when it has
    // none of the user's: the remembered one, else the log's own folder
    // (remembered from then on), else one under the application's data.
    void takeWorkingFolderFor(const QString& logPath);
    // Makes `folder` the working and output folder when it can be written.
    bool useWorkingFolder(const QString& folder);
    void openWorkingFolderFile(const QString& suffix, const QString& openedText, const QString& missingText,
                               const QString& hintText);
    void openLevelFile(const std::optional<QString>& path, const QString& openedText, const QString& missingText);
    ApplicationServices* services_ = nullptr;
    std::shared_ptr<ParseRun> parseRun_;
    // The freeing of the previous log's reader, which the next read waits for.
    std::shared_ptr<QFuture<void>> releasing_;

    std::shared_ptr<ConsoleLogger> consoleLogger_;
    bool isProcessing_ = false;
    double processingProgress_ = 0.0;
    QString processingStatus_;
    std::optional<QString> errorMessage_;
    bool didShowWelcome_ = false;
    std::optional<QString> selectedFileURL_;
    std::optional<QString> outputDirectoryURL_;
    InputSource inputSource_ = InputSource::spektrum;
    bool isParsed_ = false;
    SessionList sessions_;
    std::optional<QString> workingDirectory_;
    std::optional<bool> workingDirectoryAccessOK_;
    GPSValidityMap sessionGPSValidity_;
    std::optional<int> selectedMapSession_;
    bool isLoadingMapTrack_ = false;
    bool useMetricUnits_ = false;
    SessionDataIndex sessionDataIndex_;
    std::shared_ptr<ConfigurationManager> configManager_;
    InputHandler inputHandler_;
    std::shared_ptr<TelemetryParserProtocol> parser_;
    int gridSelectedSession_ = 1;
    std::optional<int> gridScrollPosition_;
    std::shared_ptr<TelemetryStateProvider> cachedGraphStateProvider_;
    std::optional<int> cachedGraphSession_;
    HomePositionMap homePositionCache_;

    std::uint64_t logGeneration_ = 0;
    std::shared_ptr<std::atomic<std::uint64_t>> sharedLogGeneration_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::optional<PendingSessionSave> pendingSessionSave_;
    QTimer sessionSaveTimer_;
    std::chrono::milliseconds sessionSaveDelay_ = kSessionSaveDelay;
    TelemetrySettings settings_{*this};
    TelemetryExports exports_{*this};
    TelemetryDetection detection_{*this};
};

}  // namespace veltrana::app

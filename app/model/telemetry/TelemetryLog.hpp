#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "model/session/MapTrack.hpp"
#include "model/session/MapTrackLoader.hpp"
#include "model/session/SessionDataIndex.hpp"
#include "model/session/SessionDataSummary.hpp"
#include "model/support/PropertyChange.hpp"
#include "model/support/ReadDamage.hpp"
#include "model/telemetry/TelemetryEnums.hpp"

template <typename T>
class QFuture;

namespace veltrana {
class ConfigurationManager;
class OutputLogger;
}

namespace veltrana::app {

class ConsoleLogger;
class TelemetryActivity;
class TelemetryDetection;
class TelemetryPageState;
class TelemetrySettingsLevels;
class TelemetrySettingsPages;
class TelemetrySettingsSaves;

// The view model's open log: choosing and reading it (a chain of steps on
// the main thread with their long parts on workers), its reader and
// sessions, the index and what is derived from it (GPS validity, the
// sessions table's info, the data summaries, home positions, point details,
// the map track), its closing and clearing, the working and output folders,
// and the delayed save of the selected session. Reading a log reports to the
// busy flag, drives the levels' steps of loading the per-log file and
// resolving each section (the pages' sections too), and restores or clears
// the detection part's results; closing it resets the settings parts and
// the session the pages show.
//
// Published members are properties whose NOTIFY signal fires on a real
// change. Everything lives on the main thread; background work hands results
// back there and tags them with the log generation it was started for.
class TelemetryLog : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> selectedFileURL READ selectedFileURL WRITE setSelectedFileURL NOTIFY
                   selectedFileURLChanged)
    Q_PROPERTY(std::optional<QString> outputDirectoryURL READ outputDirectoryURL WRITE setOutputDirectoryURL NOTIFY
                   outputDirectoryURLChanged)
    Q_PROPERTY(veltrana::app::InputSource inputSource READ inputSource WRITE setInputSource NOTIFY inputSourceChanged)
    Q_PROPERTY(bool isParsed READ isParsed WRITE setIsParsed NOTIFY isParsedChanged)
    Q_PROPERTY(veltrana::app::TelemetryLog::SessionList sessions READ sessions WRITE setSessions NOTIFY sessionsChanged)
    Q_PROPERTY(std::optional<QString> workingDirectory READ workingDirectory WRITE setWorkingDirectory NOTIFY
                   workingDirectoryChanged)
    Q_PROPERTY(std::optional<bool> workingDirectoryAccessOK READ workingDirectoryAccessOK WRITE
                   setWorkingDirectoryAccessOK NOTIFY workingDirectoryAccessOKChanged)
    Q_PROPERTY(veltrana::app::TelemetryLog::GPSValidityMap sessionGPSValidity READ sessionGPSValidity WRITE
                   setSessionGPSValidity NOTIFY sessionGPSValidityChanged)
    Q_PROPERTY(std::optional<int> selectedMapSession READ selectedMapSession WRITE setSelectedMapSession NOTIFY
                   selectedMapSessionChanged)
    Q_PROPERTY(bool isLoadingMapTrack READ isLoadingMapTrack WRITE setIsLoadingMapTrack NOTIFY isLoadingMapTrackChanged)
    Q_PROPERTY(veltrana::app::TelemetryLog::MapTrackPointList mapTrackPoints READ mapTrackPoints WRITE
                   setMapTrackPoints NOTIFY mapTrackPointsChanged)
    Q_PROPERTY(veltrana::app::TelemetryLog::CachedSessionInfoMap cachedSessionInfo READ cachedSessionInfo WRITE
                   setCachedSessionInfo NOTIFY cachedSessionInfoChanged)
    Q_PROPERTY(veltrana::app::TelemetryLog::SessionSummaryMap cachedSessionSummaries READ cachedSessionSummaries
                   WRITE setCachedSessionSummaries NOTIFY cachedSessionSummariesChanged)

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

    // How long a selected session waits before it is written into the
    // per-log file, so that quick browsing through sessions writes once.
    static constexpr std::chrono::milliseconds kSessionSaveDelay{750};

    TelemetryLog(TelemetryActivity& activity, TelemetryPageState& pageState, TelemetrySettingsLevels& levels,
                 TelemetrySettingsPages& pageSettings, TelemetrySettingsSaves& saves, TelemetryDetection& detection,
                 const std::shared_ptr<ConsoleLogger>& consoleLogger,
                 const std::shared_ptr<ConfigurationManager>& configManager);

    // ---- The open log ----

    const std::shared_ptr<TelemetryParserProtocol>& parser() const { return parser_; }
    void setParser(std::shared_ptr<TelemetryParserProtocol> parser);
    // Holds no entry for a session without records once the log is indexed.
    const SessionDataIndex& sessionDataIndex() const { return sessionDataIndex_; }
    void setSessionDataIndex(SessionDataIndex index)
    {
        sessionDataIndex_ = std::move(index);
        gridColumnIdsWithValues_.reset();
    }
    // A session's records by sensor: its entry, an empty index for a session
    // of the indexed log without records, nothing before the index is built
    // or for a number that names no session.
    const SessionSensorIndex* indexedSensorsOf(int sessionNumber) const;
    // The grid catalogue's columns that the log fills, in catalogue order,
    // found on the worker that built the index (sampling them took the main
    // thread tens of milliseconds); none when the index came another way.
    const std::optional<std::vector<QString>>& gridColumnIdsWithValues() const { return gridColumnIdsWithValues_; }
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

    // ---- Published members ----

    std::optional<QString> selectedFileURL() const { return selectedFileURL_; }
    void setSelectedFileURL(const std::optional<QString>& value)
    {
        publish(selectedFileURL_, value, &TelemetryLog::selectedFileURLChanged);
    }
    std::optional<QString> outputDirectoryURL() const { return outputDirectoryURL_; }
    void setOutputDirectoryURL(const std::optional<QString>& value)
    {
        publish(outputDirectoryURL_, value, &TelemetryLog::outputDirectoryURLChanged);
    }
    InputSource inputSource() const { return inputSource_; }
    void setInputSource(InputSource value) { publish(inputSource_, value, &TelemetryLog::inputSourceChanged); }
    bool isParsed() const { return isParsed_; }
    void setIsParsed(bool value) { publish(isParsed_, value, &TelemetryLog::isParsedChanged); }
    // What the reader of the open log left out (nothing before a log is
    // read and for an undamaged one): the page says it in a line.
    const ReadDamage& readDamage() const { return readDamage_; }
    void setReadDamage(const ReadDamage& value) { publish(readDamage_, value, &TelemetryLog::readDamageChanged); }
    const SessionList& sessions() const { return sessions_; }
    void setSessions(const SessionList& value) { publish(sessions_, value, &TelemetryLog::sessionsChanged); }
    // The read's own list is taken over: a copy of it doubled it for a log of many sessions.
    void setSessions(SessionList&& value) { publish(sessions_, std::move(value), &TelemetryLog::sessionsChanged); }
    std::optional<QString> workingDirectory() const { return workingDirectory_; }
    void setWorkingDirectory(const std::optional<QString>& value)
    {
        publish(workingDirectory_, value, &TelemetryLog::workingDirectoryChanged);
    }
    std::optional<bool> workingDirectoryAccessOK() const { return workingDirectoryAccessOK_; }
    void setWorkingDirectoryAccessOK(std::optional<bool> value)
    {
        publish(workingDirectoryAccessOK_, value, &TelemetryLog::workingDirectoryAccessOKChanged);
    }
    const GPSValidityMap& sessionGPSValidity() const { return sessionGPSValidity_; }
    void setSessionGPSValidity(const GPSValidityMap& value)
    {
        publish(sessionGPSValidity_, value, &TelemetryLog::sessionGPSValidityChanged);
    }
    std::optional<int> selectedMapSession() const { return selectedMapSession_; }
    void setSelectedMapSession(std::optional<int> value)
    {
        publish(selectedMapSession_, value, &TelemetryLog::selectedMapSessionChanged);
    }
    bool isLoadingMapTrack() const { return isLoadingMapTrack_; }
    void setIsLoadingMapTrack(bool value) { publish(isLoadingMapTrack_, value, &TelemetryLog::isLoadingMapTrackChanged); }

    // ---- Per-session data (TelemetryLogSessionData.cpp) ----

    const MapTrackPointList& mapTrackPoints() const { return mapTrackPoints_; }
    void setMapTrackPoints(const MapTrackPointList& value)
    {
        publish(mapTrackPoints_, value, &TelemetryLog::mapTrackPointsChanged);
    }
    // Holds no entry for a session without records: see sessionInfo.
    const CachedSessionInfoMap& cachedSessionInfo() const { return cachedSessionInfo_; }
    // The facts of one of the log's sessions for the sessions table: its
    // entry, the facts of an empty session for one without records once the
    // log's facts are in, else nothing. (The number is not checked: the
    // table asks for every row it sorts.)
    const CachedSessionInfo* sessionInfo(int sessionNumber) const;
    void setCachedSessionInfo(const CachedSessionInfoMap& value)
    {
        publish(cachedSessionInfo_, value, &TelemetryLog::cachedSessionInfoChanged);
    }
    const SessionSummaryMap& cachedSessionSummaries() const { return *cachedSessionSummaries_; }
    void setCachedSessionSummaries(const SessionSummaryMap& value)
    {
        if (*cachedSessionSummaries_ == value) return;
        cachedSessionSummaries_ = std::make_shared<const SessionSummaryMap>(value);
        emit cachedSessionSummariesChanged();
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

    // ---- Opening a log: working folder, file choice, reading
    // (TelemetryLogWorkingFolder.cpp, TelemetryLogOpening.cpp,
    // TelemetryLogParse.cpp) ----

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
    // Where the files the program writes about a log opened now would go,
    // as the opening decides it (takeWorkingFolderFor), for the console's
    // welcome; `selectDirectory` names the button that chooses the folder.
    QString projectFilesPlace(const QString& selectDirectory) const;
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

    // Closes the log and forgets the working and output folders.
    void closeFile();

    // ---- The delayed save of the selected session (TelemetryLogSessionSave.cpp) ----

    // The file is taken now: the selection belongs to the log it was made in.
    void saveLastSelectedSession(int session);
    // Closing the window must not lose a selection still waiting: it lands before this returns.
    void flushPendingSessionSave();
    // Tests shorten the wait of the delayed session save.
    void setSessionSaveDelay(std::chrono::milliseconds delay) { sessionSaveDelay_ = delay; }
    // Tests end the wait of a delayed save now, as its timer would: a wait
    // too long to end by itself then shows what lands only after it.
    void endSessionSaveDelayNow();
    // Whether a selection waits for its turn or is being written.
    bool hasPendingSessionSave() const { return pendingSessionSave_.has_value() || sessionSavesWriting_ > 0; }

signals:
    void selectedFileURLChanged();
    void outputDirectoryURLChanged();
    void inputSourceChanged();
    void isParsedChanged();
    void readDamageChanged();
    void sessionsChanged();
    void workingDirectoryChanged();
    void workingDirectoryAccessOKChanged();
    void sessionGPSValidityChanged();
    void selectedMapSessionChanged();
    void isLoadingMapTrackChanged();
    void mapTrackPointsChanged();
    void cachedSessionInfoChanged();
    void cachedSessionSummariesChanged();

private:
    friend class TelemetryViewModelTestAccess;
    friend class TelemetryViewModelSessionTestAccess;

    // A selected session waiting to be written, with the per-log file that
    // was current when it was chosen.
    struct PendingSessionSave {
        QString tcfPath;
        int session = 1;
    };

    template <class T, class U>
    void publish(T& member, U&& value, void (TelemetryLog::*changed)())
    {
        if (assignIfChanged(member, std::forward<U>(value))) emit(this->*changed)();
    }

    // Closing and clearing. A reload keeps the sessions table's values and
    // summaries until the next read replaces them; a close has no next read,
    // so it lets them go too.
    enum class SessionCachesOnClearing { keep, release };
    void clearParsedData(SessionCachesOnClearing caches = SessionCachesOnClearing::keep);

    void writePendingSessionSave();

    // Part of reading a log: the index, the GPS validity and the caches are
    // computed (any thread: only the inputs are read), then taken over on
    // the main thread, where the shown sessions are chosen.
    struct IndexedSessionData {
        SessionDataIndex index;
        GPSValidityMap validity;
        CachedSessionInfoMap info;
        SessionSummaryMap summaries;
        std::vector<QString> gridColumnIdsWithValues;
        // The summaries shown when these were built, when they equal them:
        // compared where they were built (a worker), since comparing the
        // summaries of a long log took the main thread over a frame.
        std::shared_ptr<const SessionSummaryMap> equalShownSummaries;
    };
    static IndexedSessionData indexSessionRecords(const SessionSummaryInputs& inputs, OutputLogger& console);
    // Notes `shown` in `data` when the new summaries equal it; any thread.
    static void compareWithShownSummaries(IndexedSessionData& data,
                                          const std::shared_ptr<const SessionSummaryMap>& shown);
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
        std::shared_ptr<const SessionSummaryMap> summaries;
    };
    void releaseInBackground(ClosedLog closed);
    void chooseShownSessionsAfterIndexing();
    void clearSessionDataCaches();
    void applyMapTrack(const std::vector<GPSTrackPoint>& points);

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

    TelemetryActivity& activity_;
    TelemetryPageState& pageState_;
    TelemetrySettingsLevels& levels_;
    TelemetrySettingsPages& pageSettings_;
    TelemetrySettingsSaves& saves_;
    TelemetryDetection& detection_;
    // The view model's console and per-log configuration, which live as
    // long as it does.
    const std::shared_ptr<ConsoleLogger>& consoleLogger_;
    const std::shared_ptr<ConfigurationManager>& configManager_;

    MapTrackPointList mapTrackPoints_;
    CachedSessionInfoMap cachedSessionInfo_;
    // Never changed in place, so that a worker may compare a read's new
    // summaries with the shown ones while the page reads them.
    std::shared_ptr<const SessionSummaryMap> cachedSessionSummaries_ = std::make_shared<const SessionSummaryMap>();
    SessionRecordLookup sessionRecordLookup_;
    MapTrackLoader mapTrackLoader_;
    std::shared_ptr<ParseRun> parseRun_;
    // The freeing of the previous log's reader, which the next read waits for.
    std::shared_ptr<QFuture<void>> releasing_;
    std::optional<QString> selectedFileURL_;
    std::optional<QString> outputDirectoryURL_;
    InputSource inputSource_ = InputSource::spektrum;
    bool isParsed_ = false;
    ReadDamage readDamage_;
    SessionList sessions_;
    std::optional<QString> workingDirectory_;
    std::optional<bool> workingDirectoryAccessOK_;
    GPSValidityMap sessionGPSValidity_;
    std::optional<int> selectedMapSession_;
    bool isLoadingMapTrack_ = false;
    SessionDataIndex sessionDataIndex_;
    // Whether the index and the table's facts cover the log: from then on a
    // session missing from them is one without records.
    bool sessionDataIndexed_ = false;
    bool sessionInfoComplete_ = false;
    std::optional<std::vector<QString>> gridColumnIdsWithValues_;
    std::shared_ptr<TelemetryParserProtocol> parser_;
    HomePositionMap homePositionCache_;

    std::uint64_t logGeneration_ = 0;
    std::shared_ptr<std::atomic<std::uint64_t>> sharedLogGeneration_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::optional<PendingSessionSave> pendingSessionSave_;
    int sessionSavesWriting_ = 0;
    QTimer sessionSaveTimer_;
    std::chrono::milliseconds sessionSaveDelay_ = kSessionSaveDelay;
};

}  // namespace veltrana::app

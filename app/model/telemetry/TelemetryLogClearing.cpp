#include "model/telemetry/TelemetryPageState.hpp"
#include "model/telemetry/TelemetryLog.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"
#include "model/telemetry/TelemetrySettingsPages.hpp"
#include "model/telemetry/TelemetrySettingsSaves.hpp"
#include "model/telemetry/TelemetryDetection.hpp"

#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/support/BackgroundPool.hpp"
#include "model/support/FreedPages.hpp"
#include "model/support/MainThreadResult.hpp"

namespace veltrana::app {

void TelemetryLog::closeFile()
{
    setSelectedFileURL(std::nullopt);
    setWorkingDirectory(std::nullopt);
    // Known to be unusable rather than untested: the next file asks for a folder.
    setWorkingDirectoryAccessOK(false);
    setOutputDirectoryURL(std::nullopt);
    setInputSource(InputSource::spektrum);
    clearParsedData(SessionCachesOnClearing::release);
    consoleLogger_->log(QStringLiteral("Telemetry file closed"), LogCategory::info);
}

// Forgets everything derived from the open log, so that the next log starts
// from nothing of this one: no configuration, no graph cache, no battery
// results, and no background result still on its way.
void TelemetryLog::clearParsedData(SessionCachesOnClearing caches)
{
    ++logGeneration_;
    sharedLogGeneration_->store(logGeneration_);
    // Queued for this log's file before the file is forgotten. Its worker
    // writes it; a read of the file waits for it there (waiting here held
    // the window still behind the disk and the pool's other work).
    writePendingSessionSave();

    // The sessions and the index point into the reader, and pages read them
    // from the change signals below: the reader lives until they are empty
    // (and is then freed on a worker).
    ClosedLog closed;
    closed.reader = std::move(parser_);
    setIsParsed(false);
    setReadDamage({});
    setSessions({});
    closed.index = std::move(sessionDataIndex_);
    sessionDataIndex_.clear();
    sessionDataIndexed_ = false;
    gridColumnIdsWithValues_.reset();
    homePositionCache_.clear();
    setSessionGPSValidity({});
    setSelectedMapSession(std::nullopt);
    setIsLoadingMapTrack(false);
    levels_.clearResolvedSettings();
    clearSessionDataCaches();
    if (caches == SessionCachesOnClearing::release) {
        closed.info = std::exchange(cachedSessionInfo_, {});
        sessionInfoComplete_ = false;
        closed.summaries = std::exchange(cachedSessionSummaries_, std::make_shared<const SessionSummaryMap>());
        if (!closed.info.empty()) emit cachedSessionInfoChanged();
        if (!closed.summaries->empty()) emit cachedSessionSummariesChanged();
    }
    levels_.setTcfFileURL(std::nullopt);
    levels_.setTcfVersion(0);
    levels_.setIsLogFileConfigured(false);
    levels_.setLogChangedNotice(QString());
    configManager_->clearConfiguration();
    levels_.hierarchicalConfig().reset();
    emit levels_.modelLevelChanged();
    saves_.setSettingsSaveProblem(QString());
    levels_.setGridDisplaySourceLevel(ConfigLevel::tcf);
    levels_.setGraphConfigSourceLevel(ConfigLevel::tcf);
    levels_.setMapSettingsSourceLevel(ConfigLevel::tcf);
    levels_.setOutputSettingsSourceLevel(ConfigLevel::tcf);
    levels_.setFlightDetectionSourceLevel(ConfigLevel::tcf);
    pageSettings_.setResolvedGraphSets({});
    pageSettings_.setResolvedDefaultGraphSetId(std::nullopt);
    pageSettings_.setResolvedUserNames({});
    detection_.clearResults();
    pageState_.setCachedGraphStateProvider(nullptr);
    pageState_.setCachedGraphSession(std::nullopt);
    // Shows any lines held back while the log was being read (data lines
    // stay out) and ends the holding.
    consoleLogger_->setConsoleFilter({});
    consoleLogger_->setInputFileBaseName(std::nullopt);
    pageSettings_.setFrSkyColumnMappings({});
    pageSettings_.setFrSkyAllColumns({});
    pageSettings_.setFrSkyParsedColumns({});
    // Its handler schedules no save: there is no per-log file any more.
    pageState_.setGridSelectedSession(1);
    pageSettings_.setGraphAxisOverrides({});
    releaseInBackground(std::move(closed));
}

// Freeing the records of a large log (millions of small blocks) kept the
// window still for tens of milliseconds; a worker frees them once nothing
// on this thread points into them any more. The allocator keeps freed
// blocks for reuse; handing the free pages back afterwards lets the window
// shrink to what it held before the log was opened. While a log stays
// selected (a reload, another file opened, a read replacing what it
// showed) the pages stay: the read takes them again, and the trim holds
// each heap arena's lock while it gives that arena's pages back, where the
// main thread's own blocks come and go too (a paint's regions, the
// settings' lists): on a busy machine a paint waited up to 150 ms for it.
void TelemetryLog::releaseInBackground(ClosedLog closed)
{
    auto release = [closed = std::move(closed), giveBack = !selectedFileURL_.has_value()]() mutable {
        closed.summaries.reset();
        closed.info.clear();
        closed.index.clear();
        closed.reader.reset();
        if (giveBack) returnFreedPages();
    };
    // The future that a read waits on is finished on this thread, once the
    // worker's end has been handed back here: its continuations then never
    // cross threads inside the library, where ThreadSanitizer cannot follow.
    auto released = std::make_shared<QPromise<void>>();
    released->start();
    releasing_ = std::make_shared<QFuture<void>>(released->future());
    runThenDeliver(this, std::move(release), [released] { released->finish(); });
#if defined(__GLIBC__)
    // The pool's threads that read, indexed and summed up the log keep the
    // blocks they freed last in caches of their own, and those hold pages of
    // their arenas that no trim can give back while the threads live. They
    // end after their idle time; one more trim then returns those pages, when
    // the window still holds no log (a log being read would only take them
    // again).
    const int idleEnd = backgroundPool().expiryTimeout();
    if (idleEnd >= 0) {
        constexpr int kAfterThreadsEndMilliseconds = 2000;
        QTimer::singleShot(idleEnd + kAfterThreadsEndMilliseconds, this, [this, generation = logGeneration_] {
            if (generation != logGeneration_ || selectedFileURL() || isReadRunning()) return;
            returnFreedPages();
        });
    }
#endif
}

}  // namespace veltrana::app

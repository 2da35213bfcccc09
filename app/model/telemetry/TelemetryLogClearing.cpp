#include "model/telemetry/TelemetryViewModel.hpp"

#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/logging/ConsoleLogger.hpp"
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
    // Written into this log's file before the file is forgotten.
    flushPendingSessionSave();

    // The sessions and the index point into the reader, and pages read them
    // from the change signals below: the reader lives until they are empty
    // (and is then freed on a worker).
    ClosedLog closed;
    closed.reader = std::move(parser_);
    setIsParsed(false);
    setSessions({});
    closed.index = std::move(sessionDataIndex_);
    sessionDataIndex_.clear();
    homePositionCache_.clear();
    setSessionGPSValidity({});
    setSelectedMapSession(std::nullopt);
    setIsLoadingMapTrack(false);
    model_.settings().clearResolvedSettings();
    clearSessionDataCaches();
    if (caches == SessionCachesOnClearing::release) {
        closed.info = std::exchange(cachedSessionInfo_, {});
        closed.summaries = std::exchange(cachedSessionSummaries_, {});
        if (!closed.info.empty()) emit cachedSessionInfoChanged();
        if (!closed.summaries.empty()) emit cachedSessionSummariesChanged();
    }
    model_.settings().setTcfFileURL(std::nullopt);
    model_.settings().setTcfVersion(0);
    model_.settings().setIsLogFileConfigured(false);
    model_.settings().setLogChangedNotice(QString());
    configManager_->clearConfiguration();
    model_.settings().hierarchicalConfig().reset();
    emit model_.settings().modelLevelChanged();
    model_.settings().setSettingsSaveProblem(QString());
    model_.settings().setGridDisplaySourceLevel(ConfigLevel::tcf);
    model_.settings().setGraphConfigSourceLevel(ConfigLevel::tcf);
    model_.settings().setMapSettingsSourceLevel(ConfigLevel::tcf);
    model_.settings().setOutputSettingsSourceLevel(ConfigLevel::tcf);
    model_.settings().setFlightDetectionSourceLevel(ConfigLevel::tcf);
    model_.settings().setResolvedGraphSets({});
    model_.settings().setResolvedDefaultGraphSetId(std::nullopt);
    model_.settings().setResolvedUserNames({});
    model_.detection().clearResults();
    model_.setCachedGraphStateProvider(nullptr);
    model_.setCachedGraphSession(std::nullopt);
    // Shows any lines held back while the log was being read (data lines
    // stay out) and ends the holding.
    consoleLogger_->setConsoleFilter({});
    consoleLogger_->setInputFileBaseName(std::nullopt);
    model_.settings().setFrSkyColumnMappings({});
    model_.settings().setFrSkyAllColumns({});
    model_.settings().setFrSkyParsedColumns({});
    // Its handler schedules no save: there is no per-log file any more.
    model_.setGridSelectedSession(1);
    model_.settings().setGraphAxisOverrides({});
    releaseInBackground(std::move(closed));
}

// Freeing the records of a large log (millions of small blocks) kept the
// window still for tens of milliseconds; a worker frees them once nothing
// on this thread points into them any more. The allocator keeps freed
// blocks for reuse; handing the free pages back afterwards lets the window
// shrink to what it held before the log was opened.
void TelemetryLog::releaseInBackground(ClosedLog closed)
{
    auto release = [closed = std::move(closed)]() mutable {
        closed.summaries.clear();
        closed.info.clear();
        closed.index.clear();
        closed.reader.reset();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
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
    const int idleEnd = QThreadPool::globalInstance()->expiryTimeout();
    if (idleEnd >= 0) {
        constexpr int kAfterThreadsEndMilliseconds = 2000;
        QTimer::singleShot(idleEnd + kAfterThreadsEndMilliseconds, this, [this, generation = logGeneration_] {
            if (generation != logGeneration_ || selectedFileURL() || isReadRunning()) return;
            malloc_trim(0);
        });
    }
#endif
}

}  // namespace veltrana::app

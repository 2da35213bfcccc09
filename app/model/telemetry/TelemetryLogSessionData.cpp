#include "model/telemetry/TelemetryPageState.hpp"
#include "model/telemetry/TelemetryLog.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"
#include "model/telemetry/TelemetrySettingsPages.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <tuple>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Support/Format.hpp"
#include "model/logging/BridgeOutputLogger.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/gridrows/GridRows.hpp"
#include "model/session/SessionIndexing.hpp"

namespace veltrana::app {

namespace {

using SessionDataClock = std::chrono::steady_clock;

double secondsSinceSessionStep(SessionDataClock::time_point start)
{
    return std::chrono::duration<double>(SessionDataClock::now() - start).count();
}

const SessionRecords& sessionSensorRecords(const TelemetryLog::SessionDataIndex& index, int session,
                                           std::uint8_t sensorByte)
{
    static const SessionRecords none;
    auto entry = index.find(session);
    if (entry == index.end()) return none;
    auto records = entry->second.find(sensorByte);
    return records == entry->second.end() ? none : records->second;
}

}  // namespace

TelemetryLog::IndexedSessionData TelemetryLog::indexSessionRecords(const SessionSummaryInputs& inputs,
                                                                             OutputLogger& console)
{
    IndexedSessions indexed = indexSessions(inputs, sessionIndexingPool());
    std::vector<std::unique_ptr<IndexedSession>>& sessions = indexed.sessions;
    // A session without records gets no entry of its own anywhere: readers
    // of the maps take their absence for an empty session.
    // A session's lines from its share in place: a copy of the first
    // sessions' shares copied every record view of theirs.
    const auto indexLinesOf = [&](std::size_t i) {
        const auto linesOf = [](const IndexedSession& session) {
            return sessionIndexLines(session.number, session.sensors, session.recordCount, session.indexSeconds);
        };
        return sessions[i] ? linesOf(*sessions[i]) : linesOf(indexedEmptySession(inputs.sessions[i]->sessionNumber()));
    };
    const auto numberOf = [&](std::size_t i) {
        return sessions[i] ? sessions[i]->number : inputs.sessions[i]->sessionNumber();
    };
    // Said and assembled in session order, as one thread would have; the
    // times are each part's work summed over the sessions.
    IndexedSessionData data;
    std::string lines;
    std::size_t records = 0;
    double indexSeconds = indexed.emptyIndexSeconds;
    double validitySeconds = indexed.emptyValiditySeconds;
    double cacheSeconds = indexed.emptyCacheSeconds;
    std::size_t restRecords = 0;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        if (i < kListedSessions) lines += indexLinesOf(i);
        if (!sessions[i]) continue;
        const IndexedSession& session = *sessions[i];
        if (i >= kListedSessions) restRecords += session.recordCount;
        records += session.recordCount;
        indexSeconds += session.indexSeconds;
        validitySeconds += session.validitySeconds;
        cacheSeconds += session.cacheSeconds;
    }
    if (sessions.size() > kListedSessions) {
        lines += cformat("[PROFILE] Sessions %d to %d index build: %zu records\n", numberOf(kListedSessions),
                         numberOf(sessions.size() - 1), restRecords);
    }
    std::fputs(lines.c_str(), stdout);
    std::fputs(totalIndexLine(indexSeconds, records, sessions.size()).c_str(), stdout);
    std::vector<bool> gpsValid(sessions.size(), false);
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        if (!sessions[i]) continue;
        IndexedSession& session = *sessions[i];
        gpsValid[i] = session.gpsValid;
        data.validity[session.number] = session.gpsValid;
        data.info[session.number] = std::move(session.info);
        data.summaries[session.number] = std::move(session.summary);
        data.index[session.number] = std::move(session.sensors);
        sessions[i].reset();
    }
    console.log(builtIndexLine(sessions.size()), LogCategory::info);
    std::size_t restValid = 0;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        if (i < kListedSessions) {
            console.log(gpsValidityLine(numberOf(i), gpsValid[i]), LogCategory::info);
        } else if (gpsValid[i]) {
            ++restValid;
        }
    }
    if (sessions.size() > kListedSessions) {
        console.log("Sessions " + std::to_string(numberOf(kListedSessions)) + " to " +
                        std::to_string(numberOf(sessions.size() - 1)) + ": GPS valid in " + std::to_string(restValid) +
                        " of " + std::to_string(sessions.size() - kListedSessions),
                    LogCategory::info);
    }
    if (inputs.parser) {
        data.gridColumnIdsWithValues =
            gridCatalogueIdsWithValues(*inputs.parser, data.index, ParameterRegistryManager::applicationShared());
    }
    std::fputs(cformat("[PROFILE] GPS validity computation: %.3fs\n", validitySeconds).c_str(), stdout);
    std::fputs(cformat("[PROFILE] Session cache build: %.3fs for %zu sessions\n", cacheSeconds, sessions.size()).c_str(),
               stdout);
    return data;
}

void TelemetryLog::buildSessionDataIndex()
{
    if (!parser_) return;
    const SessionSummaryInputs inputs{sessions_, parser_.get(), configManager_.get(), &pageSettings_.resolvedUserNames()};
    IndexedSessionData data = indexSessionRecords(inputs, *BridgeOutputLogger::create(consoleLogger_));
    compareWithShownSummaries(data, cachedSessionSummaries_);
    installSessionDataIndex(std::move(data));
}

void TelemetryLog::compareWithShownSummaries(IndexedSessionData& data,
                                             const std::shared_ptr<const SessionSummaryMap>& shown)
{
    data.equalShownSummaries = shown && *shown == data.summaries ? shown : nullptr;
}

void TelemetryLog::installSessionDataIndex(IndexedSessionData data)
{
    for (const std::function<void()>& turn :
         sessionDataInstallTurns(std::make_shared<IndexedSessionData>(std::move(data)))) {
        turn();
    }
}

std::vector<std::function<void()>> TelemetryLog::sessionDataInstallTurns(
    const std::shared_ptr<IndexedSessionData>& data)
{
    std::vector<std::function<void()>> turns;
    turns.push_back([this, data] {
        if (!parser_) return;
        sessionDataIndex_ = std::move(data->index);
        sessionDataIndexed_ = true;
        gridColumnIdsWithValues_ = std::move(data->gridColumnIdsWithValues);
        // Point details sort per session on first use; a new index starts them afresh.
        sessionRecordLookup_.clear();
        setSessionGPSValidity({});
    });
    // The validity comes in one change: the sessions table follows each
    // change over all its rows (measuring, redrawing), so a change per batch
    // of sessions cost as much as the whole each time, and the window drew
    // the table again between every two.
    turns.push_back([this, data] {
        if (parser_) setSessionGPSValidity(std::move(data->validity));
    });
    turns.push_back([this] {
        if (parser_) chooseShownSessionsAfterIndexing();
    });
    turns.push_back([this, data] {
        if (!parser_) return;
        // Sessions without records show their facts from now on, even when
        // no session has any of its own.
        sessionInfoComplete_ = true;
        // The facts a reload kept are freed on a worker: a map entry per
        // session of a long log took milliseconds to free here.
        ClosedLog replaced;
        replaced.info = std::exchange(cachedSessionInfo_, std::move(data->info));
        emit cachedSessionInfoChanged();
        if (!replaced.info.empty()) releaseInBackground(std::move(replaced));
    });
    turns.push_back([this, data] {
        if (!parser_) return;
        // Whichever of the two summaries is not kept (the reload's own, or
        // the new ones equal to them) is freed on a worker, as above. New
        // summaries equal to the shown ones leave the page as it is; they
        // were compared with the very map still shown, or they count as new.
        ClosedLog replaced;
        auto built = std::make_shared<const SessionSummaryMap>(std::move(data->summaries));
        if (data->equalShownSummaries && data->equalShownSummaries == cachedSessionSummaries_) {
            replaced.summaries = std::move(built);
        } else {
            replaced.summaries = std::exchange(cachedSessionSummaries_, std::move(built));
            emit cachedSessionSummariesChanged();
        }
        data->equalShownSummaries.reset();
        if (!replaced.summaries->empty()) releaseInBackground(std::move(replaced));
    });
    return turns;
}

void TelemetryLog::chooseShownSessionsAfterIndexing()
{
    std::vector<int> numbers;
    numbers.reserve(sessions_.size());
    std::set<int> withRecords;
    for (const TelemetrySessionProtocol* session : sessions_) {
        const int number = session->sessionNumber();
        numbers.push_back(number);
        auto indexed = sessionDataIndex_.find(number);
        if (indexed != sessionDataIndex_.end() && !indexed->second.empty()) withRecords.insert(number);
    }
    const ShownSessionChoice choice =
        chooseShownSessions(numbers, sessionGPSValidity_, withRecords, configManager_->getLastSelectedSession());
    pageState_.showOpenedSessions(choice.gridSelectedSession, choice.selectedMapSession);
}

std::pair<TelemetryLog::CachedSessionInfoMap, TelemetryLog::SessionSummaryMap>
TelemetryLog::computeSessionCaches(const SessionSummaryInputs& inputs, const SessionDataIndex& index)
{
    const SessionDataClock::time_point start = SessionDataClock::now();
    CachedSessionInfoMap info;
    SessionSummaryMap summaries;
    const std::vector<ParameterSummary> rowNames = summaryRowNames(inputs);
    SessionSummaryInputs shared = inputs;
    shared.rowNames = &rowNames;
    for (const TelemetrySessionProtocol* session : inputs.sessions) {
        const int number = session->sessionNumber();
        // A session without records keeps no entry (as when the log was indexed).
        const veltrana::SessionRecords records = inputs.parser->getSessionRecords(number);
        if (records.empty()) continue;
        info[number] = makeCachedSessionInfo(session, records);
        summaries[number] = app::computeSessionSummary(number, index, shared);
    }
    std::fputs(cformat("[PROFILE] Session cache build: %.3fs for %zu sessions\n", secondsSinceSessionStep(start),
                       inputs.sessions.size())
                   .c_str(),
               stdout);
    return {std::move(info), std::move(summaries)};
}

void TelemetryLog::rebuildSessionCaches()
{
    if (!parser_) return;
    const SessionSummaryInputs inputs{sessions_, parser_.get(), configManager_.get(), &pageSettings_.resolvedUserNames()};
    auto [info, summaries] = computeSessionCaches(inputs, sessionDataIndex_);
    setCachedSessionInfo(info);
    setCachedSessionSummaries(summaries);
}

namespace {

bool namesSession(const TelemetryLog::SessionList& sessions, int sessionNumber)
{
    return std::any_of(sessions.begin(), sessions.end(), [sessionNumber](const TelemetrySessionProtocol* session) {
        return session && session->sessionNumber() == sessionNumber;
    });
}

}  // namespace

const SessionSensorIndex* TelemetryLog::indexedSensorsOf(int sessionNumber) const
{
    static const SessionSensorIndex none;
    if (auto found = sessionDataIndex_.find(sessionNumber); found != sessionDataIndex_.end()) return &found->second;
    return sessionDataIndexed_ && namesSession(sessions_, sessionNumber) ? &none : nullptr;
}

const CachedSessionInfo* TelemetryLog::sessionInfo(int sessionNumber) const
{
    if (auto found = cachedSessionInfo_.find(sessionNumber); found != cachedSessionInfo_.end()) return &found->second;
    return sessionInfoComplete_ ? &emptySessionInfo() : nullptr;
}

SessionDataSummary TelemetryLog::computeSessionSummary(int sessionNumber) const
{
    const SessionSummaryInputs inputs{sessions_, parser_.get(), configManager_.get(), &pageSettings_.resolvedUserNames()};
    return app::computeSessionSummary(sessionNumber, sessionDataIndex_, inputs);
}

std::optional<HomePosition> TelemetryLog::getHomePosition(int session)
{
    return app::getHomePosition(homePositionCache_, parser_.get(), sessionDataIndex_, session);
}

void TelemetryLog::loadMapTrack(int session)
{
    if (sessionDataIndex_.find(session) == sessionDataIndex_.end()) return;
    setIsLoadingMapTrack(true);
    setMapTrackPoints({});
    mapTrackLoader_.setGeneration(logGeneration_);
    mapTrackLoader_.load(parser_, sessionSensorRecords(sessionDataIndex_, session, kGPSLocationSensorByte),
                         sessionSensorRecords(sessionDataIndex_, session, kGPSStatusSensorByte));
}

void TelemetryLog::applyMapTrack(const std::vector<GPSTrackPoint>& points)
{
    // Only the newest request of the open log arrives here.
    setMapTrackPoints(points);
    setIsLoadingMapTrack(false);
}

TrackPointDetail TelemetryLog::fetchPointDetail(int sessionNumber, std::uint32_t sessionTimestamp)
{
    return app::fetchPointDetail(parser_.get(), sessionDataIndex_, sessionRecordLookup_, sessionNumber,
                                 sessionTimestamp, levels_.sessionMotorPoles(sessionNumber));
}

void TelemetryLog::clearSessionDataCaches()
{
    // Tracks still being built for the old log are dropped when they arrive.
    mapTrackLoader_.setGeneration(logGeneration_);
    setMapTrackPoints({});
    sessionRecordLookup_.clear();
}

}  // namespace veltrana::app

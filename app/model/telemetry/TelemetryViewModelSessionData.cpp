/*
 * Builds the per-session data the pages show and answers their requests from it.
 * buildSessionDataIndex has indexSessionRecords compute the record index, GPS validity, session
 * info and summaries as one bundle, which installSessionDataIndex then stores and announces. The
 * index comes first because the other results are computed from it, and point details, home
 * positions and map tracks are looked up in it later. The parser and the sessions have to be set
 * beforehand. Map tracks arrive later from a loader, which uses the log generation to tell old
 * requests from current ones.
 */
#include "telemetry/TelemetryViewModel.hpp"

#include <chrono>
#include <cstdio>
#include <tuple>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Support/Format.hpp"
#include "logging/BridgeOutputLogger.hpp"
#include "logging/ConsoleLogger.hpp"

namespace veltrana::app {

namespace {

using SessionDataClock = std::chrono::steady_clock;

// The steady clock never runs backwards, so a change of the system time cannot distort the
// measured duration.
double secondsSinceSessionStep(SessionDataClock::time_point start)
{
    return std::chrono::duration<double>(SessionDataClock::now() - start).count();
}

// Returns a reference into the index, which stays good only until the index is replaced. An
// unknown session or sensor yields one shared empty list, so callers need no separate test for
// missing data.
const SessionRecords& sessionSensorRecords(const TelemetryViewModel::SessionDataIndex& index, int session,
                                           std::uint8_t sensorByte)
{
    static const SessionRecords none;
    auto entry = index.find(session);
    if (entry == index.end()) return none;
    auto records = entry->second.find(sensorByte);
    return records == entry->second.end() ? none : records->second;
}

}  // namespace

// Works from its inputs alone and stores nothing in the model, so the old data stays in place
// until the whole bundle is ready to install.
TelemetryViewModel::IndexedSessionData TelemetryViewModel::indexSessionRecords(const SessionSummaryInputs& inputs,
                                                                             OutputLogger& console)
{
    IndexedSessionData data;
    data.index = app::buildSessionDataIndex(*inputs.parser, console);
    const SessionDataClock::time_point start = SessionDataClock::now();
    data.validity = app::computeSessionGPSValidity(*inputs.parser, data.index, console);
    std::fputs(cformat("[PROFILE] GPS validity computation: %.3fs\n", secondsSinceSessionStep(start)).c_str(), stdout);
    std::tie(data.info, data.summaries) = computeSessionCaches(inputs, data.index);
    return data;
}

void TelemetryViewModel::buildSessionDataIndex()
{
    if (!parser_) return;
    // Holds raw pointers to things the model owns, so it is used within this call and not kept.
    const SessionSummaryInputs inputs{sessions_, parser_.get(), configManager_.get(), &resolvedUserNames_};
    installSessionDataIndex(indexSessionRecords(inputs, *BridgeOutputLogger::create(consoleLogger_)));
}

void TelemetryViewModel::installSessionDataIndex(IndexedSessionData data)
{
    // Without a parser no log is open, and the bundle is dropped.
    if (!parser_) return;
    // The new index goes in before anything is announced, so a handler that asks for session data
    // already reads the new one.
    sessionDataIndex_ = std::move(data.index);
    // Point details sort per session on first use; a new index starts them afresh.
    sessionRecordLookup_.clear();
    applySessionGPSValidity(data.validity);
    publish(cachedSessionInfo_, std::move(data.info), &TelemetryViewModel::cachedSessionInfoChanged);
    publish(cachedSessionSummaries_, std::move(data.summaries), &TelemetryViewModel::cachedSessionSummariesChanged);
}

// Publishes the validity as a growing map: for sessions 1 and 2 the pages see an empty map, then
// session 1, then both. Afterwards it picks the sessions to show, which needs the complete map and
// the session remembered in the configuration.
void TelemetryViewModel::applySessionGPSValidity(const GPSValidityMap& validity)
{
    // Emptied first, then one change per session, as the pages expect.
    setSessionGPSValidity({});
    GPSValidityMap published;
    for (const auto& [session, valid] : validity) {
        published[session] = valid;
        setSessionGPSValidity(published);
    }

    std::vector<int> numbers;
    for (const TelemetrySessionProtocol* session : sessions_) numbers.push_back(session->sessionNumber());
    const ShownSessionChoice choice =
        chooseShownSessions(numbers, sessionGPSValidity_, configManager_->getLastSelectedSession());
    // The change handlers keep the two choices in step (the map always
    // moves the grid), so a remembered session without GPS is left for the
    // first session with GPS.
    if (choice.gridSelectedSession) setGridSelectedSession(*choice.gridSelectedSession);
    // Set after the grid, because this change moves the grid too and should have the last word.
    setSelectedMapSession(choice.selectedMapSession);
}

// Fills both maps in one pass over the sessions, so they hold the same session numbers. The index
// must already belong to the same parser as the inputs.
std::pair<TelemetryViewModel::CachedSessionInfoMap, TelemetryViewModel::SessionSummaryMap>
TelemetryViewModel::computeSessionCaches(const SessionSummaryInputs& inputs, const SessionDataIndex& index)
{
    const SessionDataClock::time_point start = SessionDataClock::now();
    CachedSessionInfoMap info;
    SessionSummaryMap summaries;
    for (const TelemetrySessionProtocol* session : inputs.sessions) {
        const int number = session->sessionNumber();
        info[number] = makeCachedSessionInfo(session, inputs.parser->getSessionRecords(number));
        summaries[number] = app::computeSessionSummary(number, index, inputs);
    }
    std::fputs(cformat("[PROFILE] Session cache build: %.3fs for %zu sessions\n", secondsSinceSessionStep(start),
                       inputs.sessions.size())
                   .c_str(),
               stdout);
    return {std::move(info), std::move(summaries)};
}

// Recomputes info and summaries from the index already installed, which takes in changed user
// names or configuration without indexing the records again.
void TelemetryViewModel::rebuildSessionCaches()
{
    if (!parser_) return;
    const SessionSummaryInputs inputs{sessions_, parser_.get(), configManager_.get(), &resolvedUserNames_};
    auto [info, summaries] = computeSessionCaches(inputs, sessionDataIndex_);
    setCachedSessionInfo(info);
    setCachedSessionSummaries(summaries);
}

// Computes the summary afresh on each call instead of reading cachedSessionSummaries_.
SessionDataSummary TelemetryViewModel::computeSessionSummary(int sessionNumber) const
{
    const SessionSummaryInputs inputs{sessions_, parser_.get(), configManager_.get(), &resolvedUserNames_};
    return app::computeSessionSummary(sessionNumber, sessionDataIndex_, inputs);
}

std::optional<HomePosition> TelemetryViewModel::getHomePosition(int session)
{
    return app::getHomePosition(homePositionCache_, parser_.get(), sessionDataIndex_, session);
}

void TelemetryViewModel::loadMapTrack(int session)
{
    // A session the index does not know leaves the shown track and the loading flag untouched.
    if (sessionDataIndex_.find(session) == sessionDataIndex_.end()) return;
    setIsLoadingMapTrack(true);
    setMapTrackPoints({});
    // The request is tied to the open log before it is started, so its result can be told apart
    // once another log is opened. A sensor without records is passed on as an empty list.
    mapTrackLoader_.setGeneration(logGeneration_);
    mapTrackLoader_.load(parser_, sessionSensorRecords(sessionDataIndex_, session, kGPSLocationSensorByte),
                         sessionSensorRecords(sessionDataIndex_, session, kGPSStatusSensorByte));
}

void TelemetryViewModel::applyMapTrack(const std::vector<GPSTrackPoint>& points)
{
    // Only the newest request of the open log arrives here.
    setMapTrackPoints(points);
    setIsLoadingMapTrack(false);
}

TrackPointDetail TelemetryViewModel::fetchPointDetail(int sessionNumber, std::uint32_t sessionTimestamp)
{
    // Without resolved model parameters the pole count is passed as absent, not as zero.
    const std::optional<int> motorPoles =
        resolvedModelParameters_ ? std::optional<int>(resolvedModelParameters_->motorPoles) : std::nullopt;
    return app::fetchPointDetail(parser_.get(), sessionDataIndex_, sessionRecordLookup_, sessionNumber,
                                 sessionTimestamp, motorPoles);
}

// logGeneration_ has to be advanced before this call, since the loader recognises old tracks by
// the number it receives here.
void TelemetryViewModel::clearSessionDataCaches()
{
    // Tracks still being built for the old log are dropped when they arrive.
    mapTrackLoader_.setGeneration(logGeneration_);
    setMapTrackPoints({});
    sessionRecordLookup_.clear();
}

}  // namespace veltrana::app

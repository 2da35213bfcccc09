#include "telemetry/TelemetryViewModel.hpp"

#include <chrono>
#include <cstdio>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Support/Format.hpp"
#include "logging/ConsoleLogger.hpp"

namespace veltrana::app {

namespace {

using SessionDataClock = std::chrono::steady_clock;

double secondsSinceSessionStep(SessionDataClock::time_point start)
{
    return std::chrono::duration<double>(SessionDataClock::now() - start).count();
}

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

void TelemetryViewModel::buildSessionDataIndex()
{
    if (!parser_) return;
    sessionDataIndex_ = app::buildSessionDataIndex(*parser_, *consoleLogger_);
    // Point details sort per session on first use; a new index starts them afresh.
    sessionRecordLookup_.clear();

    const SessionDataClock::time_point start = SessionDataClock::now();
    computeSessionGPSValidity();
    std::fputs(cformat("[PROFILE] GPS validity computation: %.3fs\n", secondsSinceSessionStep(start)).c_str(), stdout);

    rebuildSessionCaches();
}

void TelemetryViewModel::computeSessionGPSValidity()
{
    if (!parser_) return;
    const std::map<int, bool> validity = app::computeSessionGPSValidity(*parser_, sessionDataIndex_, *consoleLogger_);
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
    setSelectedMapSession(choice.selectedMapSession);
}

void TelemetryViewModel::rebuildSessionCaches()
{
    if (!parser_) return;
    const SessionDataClock::time_point start = SessionDataClock::now();
    const SessionSummaryInputs inputs{sessions_, parser_.get(), configManager_.get(), &resolvedUserNames_};
    CachedSessionInfoMap info;
    SessionSummaryMap summaries;
    for (const TelemetrySessionProtocol* session : sessions_) {
        const int number = session->sessionNumber();
        info[number] = makeCachedSessionInfo(session, parser_->getSessionRecords(number));
        summaries[number] = app::computeSessionSummary(number, sessionDataIndex_, inputs);
    }
    setCachedSessionInfo(info);
    setCachedSessionSummaries(summaries);
    std::fputs(cformat("[PROFILE] Session cache build: %.3fs for %zu sessions\n", secondsSinceSessionStep(start),
                       sessions_.size())
                   .c_str(),
               stdout);
}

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
    if (sessionDataIndex_.find(session) == sessionDataIndex_.end()) return;
    setIsLoadingMapTrack(true);
    setMapTrackPoints({});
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
    const std::optional<int> motorPoles =
        resolvedModelParameters_ ? std::optional<int>(resolvedModelParameters_->motorPoles) : std::nullopt;
    return app::fetchPointDetail(parser_.get(), sessionDataIndex_, sessionRecordLookup_, sessionNumber,
                                 sessionTimestamp, motorPoles);
}

void TelemetryViewModel::clearSessionDataCaches()
{
    // Tracks still being built for the old log are dropped when they arrive.
    mapTrackLoader_.setGeneration(logGeneration_);
    setMapTrackPoints({});
    sessionRecordLookup_.clear();
}

}  // namespace veltrana::app

#include "model/session/SessionDataIndex.hpp"
#include "model/session/SessionBarometricAltitudes.hpp"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <iterator>
#include <utility>

#include "Core/Support/Format.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "model/logging/BridgeOutputLogger.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/time/TimeFormat.hpp"
#include "model/support/Elapsed.hpp"

namespace veltrana::app {

namespace {

using Clock = std::chrono::steady_clock;

const SessionRecords* recordsOf(const SessionSensorIndex& sensors, std::uint8_t sensorByte) {
    auto found = sensors.find(sensorByte);
    return found == sensors.end() ? nullptr : &found->second;
}

}  // namespace

SessionSensorIndex groupRecordsBySensor(const veltrana::SessionRecords& records) {
    // Each sensor's list is sized before it is filled: growing 5 million
    // views a list at a time copied them again and again into fresh pages.
    // The sensor bytes come in one call to the reader: asked record by
    // record they were a call through the reader's interface each.
    std::vector<std::uint8_t> ids(records.size());
    records.sensorIDs(0, ids);
    std::array<std::size_t, 256> counts{};
    for (std::uint8_t id : ids) ++counts[id];
    SessionSensorIndex sensors;
    for (std::size_t id = 0; id < counts.size(); ++id) {
        if (counts[id] > 0) sensors[static_cast<std::uint8_t>(id)].reserve(counts[id]);
    }
    std::array<SessionRecords*, 256> lists{};
    for (auto& [id, list] : sensors) lists[id] = &list;
    for (std::size_t i = 0; i < records.size(); ++i) lists[ids[i]]->push_back(records[i]);
    return sensors;
}

std::string sessionIndexLines(int sessionNumber, const SessionSensorIndex& sensors, std::size_t recordCount,
                              double seconds) {
    // Newer radios write their link records under 0x7F, older ones under 0xFF (or both).
    std::size_t rxCount = 0;
    for (std::uint8_t rxByte : {rawValue(SensorType::rxTelemetry), rawValue(SensorType::rxTelemetryAlt)}) {
        if (const SessionRecords* rx = recordsOf(sensors, rxByte)) rxCount += rx->size();
    }
    std::string lines =
        cformat("[PROFILE] Session %d index build: %.3fs for %zu records\n", sessionNumber, seconds, recordCount);
    if (rxCount > 0) {
        lines += cformat("✅ Session %d: Found %zu RX_TELEM records (sensor ID 0xFF or 0x7F)\n", sessionNumber, rxCount);
    } else {
        lines += cformat("⚠️ Session %d: NO RX_TELEM records found\n", sessionNumber);
    }
    return lines;
}

std::string totalIndexLine(double seconds, std::size_t recordCount, std::size_t sessionCount) {
    return cformat("[PROFILE] Total index build: %.3fs for %zu records across %zu sessions\n", seconds, recordCount,
                   sessionCount);
}

std::string builtIndexLine(std::size_t indexedSessions) {
    return "Built data index for " + std::to_string(indexedSessions) + " sessions";
}

std::string gpsValidityLine(int sessionNumber, bool valid) {
    return "Session " + std::to_string(sessionNumber) + ": GPS valid = " + (valid ? "true" : "false");
}

SessionDataIndex buildSessionDataIndex(const TelemetryParserProtocol& parser, OutputLogger& console) {
    const Clock::time_point start = Clock::now();
    SessionDataIndex index;
    std::size_t total = 0;
    const std::vector<const TelemetrySessionProtocol*> sessions = parser.sessions();
    for (const TelemetrySessionProtocol* session : sessions) {
        const Clock::time_point sessionStart = Clock::now();
        const int number = session->sessionNumber();
        const veltrana::SessionRecords records = parser.getSessionRecords(number);
        total += records.size();
        SessionSensorIndex sensors = groupRecordsBySensor(records);
        const std::string lines = sessionIndexLines(number, sensors, records.size(), secondsSince(sessionStart));
        index[number] = std::move(sensors);
        std::fputs(lines.c_str(), stdout);
    }
    std::fputs(totalIndexLine(secondsSince(start), total, sessions.size()).c_str(), stdout);
    console.log(builtIndexLine(index.size()), LogCategory::info);
    return index;
}

bool isUsableGPSFix(const GPSLocationData& location, const GPSStatusData* statusAtSameTick) {
    if (!isGPSFix(location)) return false;
    // Written as "not at least 5" so that a missing (NaN) HDOP passes, as 0 does.
    if (location.HDOP >= 5.0) return false;
    return !statusAtSameTick || (statusAtSameTick->numSats != 1 && statusAtSameTick->numSats != 2);
}

namespace {

const SessionRecords& gpsStatusRecords(const SessionSensorIndex& sensors) {
    static const SessionRecords noStatuses;
    const SessionRecords* found = recordsOf(sensors, kGPSStatusSensorByte);
    return found ? *found : noStatuses;
}

}  // namespace

UsableGPSJudge::UsableGPSJudge(const TelemetryParserProtocol& parser, const SessionSensorIndex& sensors)
    : parser_(parser), statuses_(gpsStatusRecords(sensors)) {}

std::optional<GPSStatusData> UsableGPSJudge::statusAt(std::uint32_t tick) {
    // The statuses in clock order (their delivery order within a tick); a
    // status is decoded only when a fix of its tick needs it (usually the
    // first fix decides), and the last status of a tick that decodes to a
    // reading (a status with an impossible clock is none) stands for it.
    // Logs deliver statuses in clock order, so the order is usually the
    // list's own and no sort is needed.
    if (!std::exchange(ordered_, true)) {
        ticks_.resize(statuses_.size());
        for (std::size_t i = 0; i < statuses_.size(); ++i) ticks_[i] = statuses_[i]->timestamp();
        order_.resize(statuses_.size());
        for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
        if (!std::is_sorted(ticks_.begin(), ticks_.end())) {
            std::stable_sort(order_.begin(), order_.end(),
                             [&](std::size_t a, std::size_t b) { return ticks_[a] < ticks_[b]; });
        }
    }
    const auto tickOf = [&](std::size_t i) { return ticks_[i]; };
    const auto first = std::ranges::lower_bound(order_, tick, {}, tickOf);
    const auto last = std::ranges::upper_bound(first, order_.end(), tick, {}, tickOf);
    for (auto i = std::make_reverse_iterator(last); i != std::make_reverse_iterator(first); ++i) {
        std::optional<SensorPayload> payload = parser_.parseSensorData(*statuses_[*i]);
        const auto* status = payload ? std::get_if<GPSStatusData>(&*payload) : nullptr;
        if (status && status->isReading()) return *status;
    }
    return std::nullopt;
}

bool UsableGPSJudge::see(const TimedGPSLocation& location, const GPSFixReading& reading, bool superseded) {
    if (usable_) return true;
    if (superseded || !reading.isFix || !isUsableGPSFix(location.location, nullptr)) return false;
    const std::optional<GPSStatusData> status = statusAt(location.ticks);
    usable_ = isUsableGPSFix(location.location, status ? &*status : nullptr);
    return usable_;
}

bool sessionHasUsableGPS(const TelemetryParserProtocol& parser, const SessionSensorIndex& sensors) {
    UsableGPSJudge judge(parser, sensors);
    forEachSessionFix(parser, sensors, [&](const TimedGPSLocation& location, const GPSFixReading& reading,
                                           bool superseded) { return !judge.see(location, reading, superseded); });
    return judge.usable();
}

std::map<int, bool> computeSessionGPSValidity(const TelemetryParserProtocol& parser, const SessionDataIndex& index,
                                              OutputLogger& console) {
    std::map<int, bool> validity;
    for (const TelemetrySessionProtocol* session : parser.sessions()) {
        const int number = session->sessionNumber();
        auto entry = index.find(number);
        if (entry == index.end()) {
            validity[number] = false;
            continue;
        }
        const bool valid = sessionHasUsableGPS(parser, entry->second);
        validity[number] = valid;
        console.log(gpsValidityLine(number, valid), LogCategory::info);
    }
    return validity;
}

namespace {

// The console reached through a bridge that does not own it.
std::shared_ptr<BridgeOutputLogger> bridgeTo(ConsoleLogger& console) {
    return BridgeOutputLogger::create(std::shared_ptr<ConsoleLogger>(std::shared_ptr<ConsoleLogger>(), &console));
}

}  // namespace

SessionDataIndex buildSessionDataIndex(const TelemetryParserProtocol& parser, ConsoleLogger& console) {
    return buildSessionDataIndex(parser, *bridgeTo(console));
}

std::map<int, bool> computeSessionGPSValidity(const TelemetryParserProtocol& parser, const SessionDataIndex& index,
                                              ConsoleLogger& console) {
    return computeSessionGPSValidity(parser, index, *bridgeTo(console));
}

ShownSessionChoice chooseShownSessions(const std::vector<int>& sessionNumbers, const std::map<int, bool>& validity,
                                       const std::set<int>& sessionsWithRecords,
                                       std::optional<std::int64_t> lastSelectedSession) {
    auto isValid = [&](int number) {
        auto found = validity.find(number);
        return found != validity.end() && found->second;
    };
    ShownSessionChoice choice;
    if (lastSelectedSession &&
        std::find(sessionNumbers.begin(), sessionNumbers.end(), *lastSelectedSession) != sessionNumbers.end()) {
        choice.gridSelectedSession = static_cast<int>(*lastSelectedSession);
    } else {
        auto withRecords = std::find_if(sessionNumbers.begin(), sessionNumbers.end(),
                                        [&](int number) { return sessionsWithRecords.count(number) > 0; });
        if (withRecords != sessionNumbers.end()) choice.gridSelectedSession = *withRecords;
    }
    if (choice.gridSelectedSession && isValid(*choice.gridSelectedSession)) {
        choice.selectedMapSession = choice.gridSelectedSession;
        return choice;
    }
    auto firstValid = std::find_if(sessionNumbers.begin(), sessionNumbers.end(), isValid);
    if (firstValid != sessionNumbers.end()) choice.selectedMapSession = *firstValid;
    return choice;
}

QString sessionDurationText(const veltrana::SessionRecords& records) {
    if (records.empty()) return TimeFormat::mmss(0.0);
    const std::uint32_t first = records.front()->sessionTimestamp();
    const std::uint32_t last = records.back()->sessionTimestamp();
    std::uint32_t d = last - first;
    if (last < first) {
        // Out-of-order records: the span they cover is the honest duration.
        auto [low, high] = std::minmax_element(records.begin(), records.end(), [](RecordView a, RecordView b) {
            return a->sessionTimestamp() < b->sessionTimestamp();
        });
        d = (*high)->sessionTimestamp() - (*low)->sessionTimestamp();
    }
    return TimeFormat::mmss(d / 100.0);
}

QString localClockText(double secondsSince1970) {
    return TimeFormat::timeOfDay(secondsSince1970);
}

CachedSessionInfo makeCachedSessionInfo(const TelemetrySessionProtocol* session,
                                        const veltrana::SessionRecords& records) {
    CachedSessionInfo info;
    info.duration = sessionDurationText(records);
    std::array<bool, 256> seen{};
    for (RecordView record : records) {
        bool& sensor = seen[record->sensorID()];
        info.sensorCount += sensor ? 0 : 1;
        sensor = true;
    }
    info.actualTimeSpan = QStringLiteral("—");
    if (const std::optional<Instant> baseTime = session ? session->baseTime() : std::nullopt;
        baseTime && !records.empty()) {
        const double base = baseTime->secondsSince1970;
        info.actualTimeSpan = localClockText(base + records.front()->sessionTimestamp() / 100.0) + QStringLiteral(" – ") +
                              localClockText(base + records.back()->sessionTimestamp() / 100.0);
    }
    return info;
}

namespace {

// The session's GPS records, each kind in delivery order.
veltrana::SessionRecords sessionGPSRecords(const SessionSensorIndex& sensors) {
    SessionRecords gpsRecords;
    for (std::uint8_t sensorByte : {kGPSLocationSensorByte, kGPSStatusSensorByte}) {
        if (const SessionRecords* records = recordsOf(sensors, sensorByte)) {
            gpsRecords.insert(gpsRecords.end(), records->begin(), records->end());
        }
    }
    return veltrana::SessionRecords(std::move(gpsRecords));
}

}  // namespace

SessionGPSFixes sessionGPSFixes(const TelemetryParserProtocol& parser, const SessionSensorIndex& sensors) {
    return readSessionGPSFixes(parser, sessionGPSRecords(sensors));
}

BarometricAltitudes sessionBarometricAltitudes(const TelemetryParserProtocol& parser,
                                               const SessionSensorIndex& sensors) {
    std::vector<RecordView> variometer;
    for (const auto& [sensorByte, records] : sensors) {
        if (recordSensorType(sensorByte) != SensorType::variometer) continue;
        variometer.insert(variometer.end(), records.begin(), records.end());
    }
    if (variometer.empty()) return {};
    return BarometricAltitudes(parser, veltrana::SessionRecords(std::move(variometer)));
}

void forEachSessionFix(const TelemetryParserProtocol& parser, const SessionSensorIndex& sensors,
                       const SessionFixVisitor& visit) {
    if (!recordsOf(sensors, kGPSLocationSensorByte)) return;
    const veltrana::SessionRecords gpsRecords = sessionGPSRecords(sensors);
    if (gpsRecordsInTimeOrder(gpsRecords)) {
        GPSFixStream stream(parser, gpsRecords);
        while (const GPSFixStream::Entry* entry = stream.next()) {
            if (!visit(entry->location, entry->reading, entry->superseded)) return;
        }
        return;
    }
    const SessionGPSFixes fixes = readSessionGPSFixes(parser, gpsRecords);
    for (std::size_t i = 0; i < fixes.locations.size(); ++i) {
        const std::vector<TimedGPSLocation>& locations = fixes.locations;
        const bool superseded = i + 1 < locations.size() && locations[i + 1].ticks == locations[i].ticks;
        if (!visit(locations[i], fixes.readings[i], superseded)) return;
    }
}

std::optional<HomePosition> findHomePosition(const TelemetryParserProtocol& parser, const SessionDataIndex& index,
                                             int sessionNumber) {
    auto entry = index.find(sessionNumber);
    if (entry == index.end()) return std::nullopt;
    // The first fix in time, as the exports' tracks start: a false position
    // (a jump) is never home.
    const SessionGPSFixes fixes = sessionGPSFixes(parser, entry->second);
    for (std::size_t i = 0; i < fixes.locations.size(); ++i) {
        if (!fixes.readings[i].isFix) continue;
        const GPSLocationData& location = fixes.locations[i].location;
        return HomePosition{location.latitude, location.longitude};
    }
    return std::nullopt;
}

std::optional<HomePosition> getHomePosition(std::map<int, HomePosition>& cache, const TelemetryParserProtocol* parser,
                                            const SessionDataIndex& index, int sessionNumber) {
    if (auto cached = cache.find(sessionNumber); cached != cache.end()) return cached->second;
    if (!parser) return std::nullopt;
    std::optional<HomePosition> home = findHomePosition(*parser, index, sessionNumber);
    if (home) cache.emplace(sessionNumber, *home);
    return home;
}

}  // namespace veltrana::app

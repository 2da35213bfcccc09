#include "session/SessionDataIndex.hpp"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "Core/Support/Format.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "logging/BridgeOutputLogger.hpp"
#include "logging/ConsoleLogger.hpp"

namespace veltrana::app {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const SessionRecords* recordsOf(const SessionSensorIndex& sensors, std::uint8_t sensorByte) {
    auto found = sensors.find(sensorByte);
    return found == sensors.end() ? nullptr : &found->second;
}

}  // namespace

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
        SessionSensorIndex sensors;
        for (RecordView record : records) sensors[record->sensorID()].push_back(record);
        const SessionRecords* rx = recordsOf(sensors, kRXTelemetrySensorByte);
        const std::size_t rxCount = rx ? rx->size() : 0;
        index[number] = std::move(sensors);

        std::fputs(cformat("[PROFILE] Session %d index build: %.3fs for %zu records\n", number,
                           secondsSince(sessionStart), records.size())
                       .c_str(),
                   stdout);
        if (rxCount > 0) {
            std::fputs(cformat("✅ Session %d: Found %zu RX_TELEM records (sensor ID 0xFF)\n", number, rxCount).c_str(),
                       stdout);
        } else {
            std::fputs(cformat("⚠️ Session %d: NO RX_TELEM records found\n", number).c_str(), stdout);
        }
    }
    std::fputs(cformat("[PROFILE] Total index build: %.3fs for %zu records across %zu sessions\n",
                       secondsSince(start), total, sessions.size())
                   .c_str(),
               stdout);
    console.log("Built data index for " + std::to_string(index.size()) + " sessions", LogCategory::info);
    return index;
}

bool isUsableGPSFix(const GPSLocationData& location, const GPSStatusData* statusAtSameTick) {
    if (!isGPSFix(location)) return false;
    // Written as "not at least 5" so that a missing (NaN) HDOP passes, as 0 does.
    if (location.HDOP >= 5.0) return false;
    return !statusAtSameTick || (statusAtSameTick->numSats != 1 && statusAtSameTick->numSats != 2);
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
        // Keyed by the log clock; the last status of a tick stands for it.
        std::unordered_map<std::uint32_t, GPSStatusData> statuses;
        if (const SessionRecords* records = recordsOf(entry->second, kGPSStatusSensorByte)) {
            for (RecordView record : *records) {
                std::optional<SensorPayload> payload = parser.parseSensorData(*record);
                const auto* status = payload ? std::get_if<GPSStatusData>(&*payload) : nullptr;
                if (status && status->isReading()) {
                    statuses[record->timestamp()] = *status;
                }
            }
        }
        bool valid = false;
        if (const SessionRecords* records = recordsOf(entry->second, kGPSLocationSensorByte)) {
            for (RecordView record : *records) {
                std::optional<SensorPayload> payload = parser.parseSensorData(*record);
                const auto* location = payload ? std::get_if<GPSLocationData>(&*payload) : nullptr;
                if (!location) continue;
                auto status = statuses.find(record->timestamp());
                if (isUsableGPSFix(*location, status == statuses.end() ? nullptr : &status->second)) {
                    valid = true;
                    break;
                }
            }
        }
        validity[number] = valid;
        console.log("Session " + std::to_string(number) + ": GPS valid = " + (valid ? "true" : "false"),
                    LogCategory::info);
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
                                       std::optional<std::int64_t> lastSelectedSession) {
    auto isValid = [&](int number) {
        auto found = validity.find(number);
        return found != validity.end() && found->second;
    };
    ShownSessionChoice choice;
    if (lastSelectedSession &&
        std::find(sessionNumbers.begin(), sessionNumbers.end(), *lastSelectedSession) != sessionNumbers.end()) {
        const int stored = static_cast<int>(*lastSelectedSession);
        choice.gridSelectedSession = stored;
        if (isValid(stored)) {
            choice.selectedMapSession = stored;
            return choice;
        }
    }
    for (int number : sessionNumbers) {
        if (isValid(number)) {
            choice.selectedMapSession = number;
            break;
        }
    }
    return choice;
}

QString sessionDurationText(const veltrana::SessionRecords& records) {
    if (records.empty()) return QStringLiteral("0s");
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
    if (d >= 6000) return QStringLiteral("%1m %2s").arg(d / 6000).arg((d / 100) % 60);
    return QStringLiteral("%1s").arg((d / 100) % 60);
}

QString localClockText(double secondsSince1970) {
    const auto ms = static_cast<qint64>(std::floor(secondsSince1970 * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

CachedSessionInfo makeCachedSessionInfo(const TelemetrySessionProtocol* session,
                                        const veltrana::SessionRecords& records) {
    CachedSessionInfo info;
    info.duration = sessionDurationText(records);
    std::set<std::uint8_t> sensors;
    for (RecordView record : records) sensors.insert(record->sensorID());
    info.sensorCount = static_cast<int>(sensors.size());
    info.actualTimeSpan = QStringLiteral("—");
    if (const auto* frsky = dynamic_cast<const FrSkySessionWrapper*>(session); frsky && !records.empty()) {
        const double base = frsky->baseTimestamp().secondsSince1970;
        info.actualTimeSpan = localClockText(base + records.front()->sessionTimestamp() / 100.0) + QStringLiteral(" – ") +
                              localClockText(base + records.back()->sessionTimestamp() / 100.0);
    }
    return info;
}

std::optional<HomePosition> findHomePosition(const TelemetryParserProtocol& parser, const SessionDataIndex& index,
                                             int sessionNumber) {
    auto entry = index.find(sessionNumber);
    if (entry == index.end()) return std::nullopt;
    const SessionRecords* records = recordsOf(entry->second, kGPSLocationSensorByte);
    if (!records) return std::nullopt;
    for (RecordView record : *records) {
        std::optional<SensorPayload> payload = parser.parseSensorData(*record);
        const auto* location = payload ? std::get_if<GPSLocationData>(&*payload) : nullptr;
        if (location && location->latitude != 0.0 && location->longitude != 0.0) {
            return HomePosition{location->latitude, location->longitude};
        }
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

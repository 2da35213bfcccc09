/*
 * Turns decoded GPS records into points for the map and gathers the readings shown for one chosen
 * point. Building the track pairs location and status records in one pass and keeps the positions
 * that are fixes. The detail function works from a session number and time: it goes through
 * SessionRecordLookup, which holds the sorted records and decoded fixes of each session asked for,
 * so that repeated requests need not sort or decode the session again. That lookup must be cleared
 * when the index it was filled from changes.
 */
#include "model/session/MapTrack.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Core/Payloads/ESCData.hpp"
#include "Core/Support/Format.hpp"
#include "Generators/Common/GPSExtractor.hpp"

namespace veltrana::app {

namespace {

// Gives sortedRecords something to refer to when the session does not exist.
const SessionRecords kNoRecords;

}  // namespace

std::vector<GPSTrackPoint> buildMapTrack(const TelemetryParserProtocol* parser,
                                         std::span<const RecordView> locationRecords,
                                         std::span<const RecordView> statusRecords) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<GPSTrackPoint> points;
    if (parser) {
        SessionRecords gpsRecords(locationRecords.begin(), locationRecords.end());
        // Both kinds go into one list because the readings taken from it combine a location with
        // its status.
        gpsRecords.insert(gpsRecords.end(), statusRecords.begin(), statusRecords.end());
        const SessionGPSFixes fixes = readSessionGPSFixes(*parser, gpsRecords);
        points.reserve(fixes.locations.size());
        for (RecordView record : locationRecords) {
            // The index found here is valid for the locations and the readings alike; the two
            // lists run in parallel.
            auto found = fixes.indexByRecord.find(record);
            if (found == fixes.indexByRecord.end()) continue;  // did not decode
            const GPSFixReading& reading = fixes.readings[found->second];
            if (!reading.isFix) continue;
            const GPSLocationData& location = fixes.locations[found->second].location;
            GPSTrackPoint point;
            point.id = QUuid::createUuid();
            point.coordinate = {location.latitude, location.longitude};
            point.sessionTimestamp = record->sessionTimestamp();
            // Session time counts hundredths of a second: 12345 becomes 123.45 seconds.
            point.timestamp = point.sessionTimestamp / 100.0;
            point.recordTimestamp = record->timestamp();
            point.course = location.course;
            point.altitude = reading.altitude;
            points.push_back(point);
        }
    }
    // Measured and printed without a parser too, in which case the line reports zero valid points.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fputs(cformat("[PROFILE] Map track background processing: %.3fs for %zu GPS records, %zu valid points\n",
                       seconds, locationRecords.size(), points.size())
                   .c_str(),
               stdout);
    return points;
}

RecordView nearestRecord(std::span<const RecordView> sortedRecords,
                                             std::uint32_t target, std::int64_t toleranceCentiseconds) {
    // Needed before the search, which stops one short of the end and so requires at least one
    // record. The records must already be sorted by session time.
    if (sortedRecords.empty()) return nullptr;
    // The first record at or after the target (the last one when none is),
    // replaced by its predecessor only when that is strictly nearer.
    auto at = std::lower_bound(sortedRecords.begin(), sortedRecords.end() - 1, target,
                               [](RecordView r, std::uint32_t t) { return r->sessionTimestamp() < t; });
    // The times are unsigned, so they are widened to a signed type first: 100 minus 130 would
    // otherwise wrap to a huge number instead of giving a distance of 30.
    auto distance = [target](RecordView r) {
        return std::llabs(static_cast<long long>(r->sessionTimestamp()) - static_cast<long long>(target));
    };
    // A tie keeps the later record: for target 150 between 100 and 200, both 50 away, the result
    // is the one at 200.
    if (at != sortedRecords.begin() && distance(*std::prev(at)) < distance(*at)) at = std::prev(at);
    // The tolerance is inclusive: with 100, a record exactly one second away is still accepted.
    return distance(*at) <= toleranceCentiseconds ? *at : nullptr;
}

const SessionRecords& SessionRecordLookup::sortedRecords(const SessionDataIndex& index, int sessionNumber,
                                                         std::uint8_t sensorByte) {
    const auto key = std::make_pair(sessionNumber, sensorByte);
    // The key holds only the session and the sensor, not the index, so a cached list is returned
    // even if another index is passed.
    if (auto cached = sorted_.find(key); cached != sorted_.end()) return cached->second;
    auto entry = index.find(sessionNumber);
    if (entry == index.end()) return kNoRecords;
    auto records = entry->second.find(sensorByte);
    // A session without this sensor gets an empty list, which is cached like a filled one. An
    // unknown session returned above and is looked up again next time.
    SessionRecords sorted = records == entry->second.end() ? SessionRecords{} : records->second;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](RecordView a, RecordView b) { return a->sessionTimestamp() < b->sessionTimestamp(); });
    return sorted_.emplace(key, std::move(sorted)).first->second;
}

const SessionGPSFixes& SessionRecordLookup::gpsFixes(const TelemetryParserProtocol& parser,
                                                     const SessionDataIndex& index, int sessionNumber) {
    // As with the sorted records, the session number alone is the key: neither the parser nor the
    // index is compared.
    if (auto cached = fixes_.find(sessionNumber); cached != fixes_.end()) return cached->second;
    auto entry = index.find(sessionNumber);
    SessionGPSFixes fixes = entry != index.end() ? sessionGPSFixes(parser, entry->second) : SessionGPSFixes{};
    return fixes_.emplace(sessionNumber, std::move(fixes)).first->second;
}

// References handed out earlier by the two lookups must not be used after this.
void SessionRecordLookup::clear() {
    sorted_.clear();
    fixes_.clear();
}

std::optional<unsigned> polePairsFor(std::optional<int> motorPoles) {
    // Seven pairs, a motor of 14 poles, are assumed when no count is given. A count below 2 would
    // give zero pairs and a division by zero in the caller, so it yields none. An odd count rounds
    // down: 15 gives 7.
    if (!motorPoles) return 7u;
    if (*motorPoles < 2) return std::nullopt;
    return static_cast<unsigned>(*motorPoles / 2);
}

TrackPointDetail fetchPointDetail(const TelemetryParserProtocol* parser, const SessionDataIndex& index,
                                  SessionRecordLookup& lookup, int sessionNumber, std::uint32_t sessionTimestamp,
                                  std::optional<int> motorPoles) {
    TrackPointDetail detail;
    auto entry = index.find(sessionNumber);
    if (entry == index.end() || !parser) return detail;

    const GPSLocationData* location = nullptr;
    const GPSFixReading* reading = nullptr;
    // A stable sort keeps index order among equal times, so the first match
    // here is the first in index order.
    const SessionRecords& locations = lookup.sortedRecords(index, sessionNumber, kGPSLocationSensorByte);
    auto exact = std::lower_bound(locations.begin(), locations.end(), sessionTimestamp,
                                  [](RecordView r, std::uint32_t t) { return r->sessionTimestamp() < t; });
    // The location must match the time exactly, unlike the status and ESC records, which may be up
    // to one second away.
    if (exact != locations.end() && (*exact)->sessionTimestamp() == sessionTimestamp) {
        const SessionGPSFixes& fixes = lookup.gpsFixes(*parser, index, sessionNumber);
        if (auto found = fixes.indexByRecord.find(*exact); found != fixes.indexByRecord.end()) {
            location = &fixes.locations[found->second].location;
            reading = &fixes.readings[found->second];
        }
    }

    std::optional<GPSStatusData> status;
    if (reading) {
        // Once the location has decoded, only the status paired with it is used; the search for a
        // near status record is for times without a decoded location.
        if (reading->status) status = *reading->status;
    } else if (RecordView record = nearestRecord(
                   lookup.sortedRecords(index, sessionNumber, kGPSStatusSensorByte), sessionTimestamp, 100)) {
        std::optional<SensorPayload> payload = parser->parseSensorData(*record);
        const auto* decoded = payload ? std::get_if<GPSStatusData>(&*payload) : nullptr;
        if (decoded && decoded->isReading()) status = *decoded;
    }

    // The location and the reading are set together, so the reading can be used here without its
    // own check.
    if (location) {
        detail.altitude = reading->altitude;
        // A stored zero is taken as no value, and the field stays unset.
        if (location->HDOP != 0.0) detail.hdop = finiteReading(location->HDOP);
    }
    if (status) {
        detail.speed = finiteReading(status->speed * kMetresPerSecondPerKnot);
        detail.numSatellites = status->numSats;
    }

    if (RecordView record =
            nearestRecord(lookup.sortedRecords(index, sessionNumber, kESCSensorByte), sessionTimestamp, 100)) {
        std::optional<SensorPayload> payload = parser->parseSensorData(*record);
        if (const auto* esc = payload ? std::get_if<ESCData>(&*payload) : nullptr) {
            detail.escCurrent = esc->currentAmperes();
            const std::optional<unsigned> polePairs = polePairsFor(motorPoles);
            // The raw value 0xFFFF leaves the speed unset. Otherwise it is scaled by ten and
            // divided by the pole pairs in whole numbers: 2100 with 7 pairs gives 3000, and 500
            // gives 714.
            if (esc->RPM != 0xFFFF && polePairs) detail.escRPM = static_cast<int>(esc->RPM * 10u / *polePairs);
        }
    }
    return detail;
}

}  // namespace veltrana::app

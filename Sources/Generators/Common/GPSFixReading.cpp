#include "Generators/Common/GPSFixReading.hpp"

#include <algorithm>
#include <cmath>

#include "Core/Payloads/GPSAltitude.hpp"

namespace veltrana {

bool isGPSFix(double latitude, double longitude) {
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) return false;
    if (std::fabs(latitude) > 90.0 || std::fabs(longitude) > 180.0) return false;
    // == compares -0.0 equal to 0.0, which is what is wanted here.
    return latitude != 0.0 && longitude != 0.0;
}

bool isPlausibleGPSLocation(const GPSLocationData& location) {
    // A course that is no reading ("nan" or "inf" in a log, or a CSV without
    // one) says nothing against the record.
    const double course = location.course;
    return !std::isfinite(course) || (course >= 0.0 && course <= 360.0);
}

bool isGPSFix(const GPSLocationData& location) {
    return isPlausibleGPSLocation(location) && isGPSFix(location.latitude, location.longitude);
}

namespace {

// The status nearest to `ticks` within the pairing distance, or nullptr.
const GPSStatusData* pairedStatus(std::uint32_t ticks, std::span<const TimedGPSStatus> statuses) {
    const auto after = std::lower_bound(statuses.begin(), statuses.end(), ticks,
                                        [](const TimedGPSStatus& s, std::uint32_t t) { return s.ticks < t; });
    const TimedGPSStatus* before = after != statuses.begin() ? &*std::prev(after) : nullptr;
    const TimedGPSStatus* later = nullptr;
    if (after != statuses.end()) {
        // The last of the statuses sharing the nearest later (or equal) tick.
        auto last = std::upper_bound(after, statuses.end(), after->ticks,
                                     [](std::uint32_t t, const TimedGPSStatus& s) { return t < s.ticks; });
        later = &*std::prev(last);
    }
    const std::uint32_t beforeDistance = before ? ticks - before->ticks : 0;
    const std::uint32_t laterDistance = later ? later->ticks - ticks : 0;
    const TimedGPSStatus* nearest = nullptr;
    if (later && laterDistance == 0) {
        nearest = later;
    } else if (before && (!later || beforeDistance <= laterDistance)) {
        nearest = before;
    } else {
        nearest = later;
    }
    if (!nearest) return nullptr;
    const std::uint32_t distance = nearest == before ? beforeDistance : laterDistance;
    return distance <= kGPSStatusPairingTicks ? &nearest->status : nullptr;
}

// Of `high` and its neighbours, the thousands composing nearest to `previous`
// (the paired value itself on a tie).
std::uint8_t continuousThousands(double low, std::uint8_t high, double previous) {
    std::uint8_t best = high;
    double bestDistance = std::fabs(composeGPSAltitude(low, high) - previous);
    for (int candidate : {high - 1, high + 1}) {
        if (candidate < 0 || candidate > 255) continue;
        const double distance = std::fabs(composeGPSAltitude(low, static_cast<std::uint8_t>(candidate)) - previous);
        if (distance < bestDistance) {
            best = static_cast<std::uint8_t>(candidate);
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

std::vector<GPSFixReading> readGPSFixes(std::span<const TimedGPSLocation> locations,
                                        std::span<const TimedGPSStatus> statuses) {
    std::vector<GPSFixReading> readings(locations.size());
    std::optional<std::uint8_t> high;      // the thousands of the previous fix
    std::optional<double> previous;        // the previous fix's altitude
    std::size_t firstKnown = locations.size();
    for (std::size_t i = 0; i < locations.size(); ++i) {
        const GPSLocationData& location = locations[i].location;
        GPSFixReading& reading = readings[i];
        reading.status = pairedStatus(locations[i].ticks, statuses);
        const bool plausible = isPlausibleGPSLocation(location);
        reading.isFix = plausible && isGPSFix(location.latitude, location.longitude);
        const std::optional<double> low = plausible ? finiteReading(location.altitudeLow) : std::nullopt;
        if (reading.status) {
            reading.altitudeHigh = previous && low ? continuousThousands(*low, reading.status->altitudeHigh, *previous)
                                                   : reading.status->altitudeHigh;
        } else {
            reading.altitudeHigh = high;
        }
        if (reading.altitudeHigh && firstKnown == locations.size()) firstKnown = i;
        if (low) reading.altitude = composeGPSAltitude(*low, reading.altitudeHigh.value_or(0));
        // Only a fix with a known altitude carries the thousands on: a
        // receiver without a fix reports whatever it last had.
        if (reading.isFix && reading.altitude && reading.altitudeHigh) {
            high = reading.altitudeHigh;
            previous = reading.altitude;
        }
    }
    if (firstKnown < locations.size()) {
        const std::uint8_t first = *readings[firstKnown].altitudeHigh;
        for (std::size_t i = 0; i < firstKnown; ++i) {
            const GPSLocationData& location = locations[i].location;
            if (!isPlausibleGPSLocation(location)) continue;
            if (const std::optional<double> low = finiteReading(location.altitudeLow)) {
                readings[i].altitudeHigh = first;
                readings[i].altitude = composeGPSAltitude(*low, first);
            }
        }
    }
    return readings;
}

const GPSFixReading* SessionGPSFixes::readingOf(RecordView record) const {
    auto found = indexByRecord.find(record);
    return found == indexByRecord.end() ? nullptr : &readings[found->second];
}

namespace {

template <class Records>
SessionGPSFixes readFixes(const TelemetryParserProtocol& parser, const Records& records) {
    SessionGPSFixes fixes;
    // Counted first and reserved exactly: a long session's fixes are large,
    // and growing them by doubling touches about three times their memory.
    std::size_t locations = 0;
    std::size_t statuses = 0;
    for (RecordView record : records) {
        const SensorType type = record->sensorType();
        locations += type == SensorType::gpsLocation;
        statuses += type == SensorType::gpsStatus;
    }
    fixes.locations.reserve(locations);
    fixes.statuses.reserve(statuses);
    for (RecordView record : records) {
        const SensorType type = record->sensorType();
        if (type != SensorType::gpsLocation && type != SensorType::gpsStatus) continue;
        std::optional<SensorPayload> payload = parser.parseSensorData(*record);
        if (type == SensorType::gpsLocation) {
            ++fixes.locationRecords;
            if (auto* location = payload ? std::get_if<GPSLocationData>(&*payload) : nullptr) {
                fixes.locations.push_back({record->timestamp(), std::move(*location), record});
            } else {
                ++fixes.failures;
                if (fixes.failedLocationTicks.size() < 3) fixes.failedLocationTicks.push_back(record->timestamp());
            }
        } else {
            ++fixes.statusRecords;
            if (auto* status = payload ? std::get_if<GPSStatusData>(&*payload) : nullptr) {
                fixes.statuses.push_back({record->timestamp(), std::move(*status), record->fileOffset()});
            } else {
                ++fixes.failures;
            }
        }
    }
    // Within a tick, file order: what was written last is read last. A log
    // is nearly always in that order already, and checking costs far less
    // than sorting.
    auto locationBefore = [](const TimedGPSLocation& a, const TimedGPSLocation& b) {
        if (a.ticks != b.ticks) return a.ticks < b.ticks;
        return a.record->fileOffset() < b.record->fileOffset();
    };
    if (!std::is_sorted(fixes.locations.begin(), fixes.locations.end(), locationBefore)) {
        std::stable_sort(fixes.locations.begin(), fixes.locations.end(), locationBefore);
    }
    auto statusBefore = [](const TimedGPSStatus& a, const TimedGPSStatus& b) {
        if (a.ticks != b.ticks) return a.ticks < b.ticks;
        return a.fileOffset < b.fileOffset;
    };
    if (!std::is_sorted(fixes.statuses.begin(), fixes.statuses.end(), statusBefore)) {
        std::stable_sort(fixes.statuses.begin(), fixes.statuses.end(), statusBefore);
    }
    fixes.readings = readGPSFixes(fixes.locations, fixes.statuses);
    fixes.indexByRecord.reserve(fixes.locations.size());
    for (std::size_t i = 0; i < fixes.locations.size(); ++i) fixes.indexByRecord.emplace(fixes.locations[i].record, i);
    return fixes;
}

}  // namespace

SessionGPSFixes readSessionGPSFixes(const TelemetryParserProtocol& parser, std::span<const RecordView> records) {
    return readFixes(parser, records);
}

SessionGPSFixes readSessionGPSFixes(const TelemetryParserProtocol& parser, const SessionRecords& records) {
    return readFixes(parser, records);
}

SessionGPSFixes readSessionGPSFixes(const TelemetryParserProtocol& parser, const std::vector<RecordView>& records) {
    return readFixes(parser, records);
}

}  // namespace veltrana

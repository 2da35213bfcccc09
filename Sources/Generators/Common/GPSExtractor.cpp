#include "Generators/Common/GPSExtractor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Core/Payloads/GPSAltitude.hpp"

namespace veltrana {

// ---- Elevation

TrackElevationResolver::TrackElevationResolver(const std::optional<SessionAltitudeData>& altitudeData) {
    if (!altitudeData || altitudeData->dataPoints.empty()) return;
    points_ = &altitudeData->dataPoints;
    sorted_ = std::is_sorted(points_->begin(), points_->end(),
                             [](const AltitudeDataPoint& a, const AltitudeDataPoint& b) { return a.timestamp < b.timestamp; });
}

double TrackElevationResolver::elevation(double seconds, double base) const {
    if (!points_) return base;
    const std::vector<AltitudeDataPoint>& points = *points_;
    const auto calibrated = [](const AltitudeDataPoint& p) -> std::optional<double> {
        if (p.gpsRawMeters && p.gpsCorrectionMeters) return *p.gpsRawMeters + *p.gpsCorrectionMeters;
        return std::nullopt;
    };
    const auto byTime = [](const AltitudeDataPoint& p, double t) { return p.timestamp < t; };

    // The first point within 0.1 s of the fix.
    const AltitudeDataPoint* close = nullptr;
    if (sorted_) {
        // Nothing before t - 0.2 can lie within 0.1 s; scanning from there
        // keeps the exact test below.
        for (auto it = std::lower_bound(points.begin(), points.end(), seconds - 0.2, byTime);
             it != points.end() && it->timestamp <= seconds + 0.2; ++it) {
            if (std::fabs(it->timestamp - seconds) < 0.1) {
                close = &*it;
                break;
            }
        }
    } else {
        for (const AltitudeDataPoint& p : points) {
            if (std::fabs(p.timestamp - seconds) < 0.1) {
                close = &p;
                break;
            }
        }
    }
    if (close) {
        if (auto value = calibrated(*close)) return *value;
    }

    // The nearest point, the earliest of equally near ones.
    const AltitudeDataPoint* nearest = nullptr;
    if (sorted_) {
        auto after = std::lower_bound(points.begin(), points.end(), seconds, byTime);
        if (after != points.begin()) {
            // The first of the run of points sharing the timestamp just before.
            auto before = std::lower_bound(points.begin(), after, std::prev(after)->timestamp, byTime);
            nearest = &*before;
        }
        if (after != points.end() &&
            (!nearest || std::fabs(after->timestamp - seconds) < std::fabs(nearest->timestamp - seconds))) {
            nearest = &*after;
        }
    } else {
        double best = 0.0;
        for (const AltitudeDataPoint& p : points) {
            const double distance = std::fabs(p.timestamp - seconds);
            if (!nearest || distance < best) {
                nearest = &p;
                best = distance;
            }
        }
    }
    if (nearest) {
        if (auto value = calibrated(*nearest)) return *value;
    }
    return base;
}

// ---- Extraction

namespace {

template <typename Payload>
struct TimedPayload {
    std::uint32_t timestamp = 0;
    std::int64_t fileOffset = 0;
    Payload payload;
};

template <typename Payload>
void sortByTime(std::vector<TimedPayload<Payload>>& items) {
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        if (a.timestamp != b.timestamp) return a.timestamp < b.timestamp;
        return a.fileOffset < b.fileOffset;
    });
}

}  // namespace

std::vector<GPSTrackPoint> GPSExtractor::extractTrackPoints(const TelemetryParserProtocol& parser,
                                                            const TelemetrySessionProtocol& session,
                                                            const std::optional<SessionAltitudeData>& altitudeData,
                                                            const WallClock& clock) {
    std::vector<TimedPayload<GPSLocationData>> locations;
    std::vector<TimedPayload<GPSStatusData>> statuses;
    for (const TelemetryRecordProtocol* record : parser.getSessionRecords(session.sessionNumber())) {
        const SensorType type = record->sensorType();
        if (type != SensorType::gpsLocation && type != SensorType::gpsStatus) continue;
        std::optional<SensorPayload> payload = parser.parseSensorData(*record);
        if (!payload) continue;
        if (type == SensorType::gpsLocation) {
            if (auto* location = std::get_if<GPSLocationData>(&*payload)) {
                locations.push_back({record->timestamp(), record->fileOffset(), std::move(*location)});
            }
        } else if (auto* status = std::get_if<GPSStatusData>(&*payload)) {
            statuses.push_back({record->timestamp(), record->fileOffset(), std::move(*status)});
        }
    }
    sortByTime(locations);
    sortByTime(statuses);
    std::vector<GPSTrackPoint> points;
    if (locations.empty()) return points;

    const Instant now = clock();
    const double last = locations.back().timestamp / 100.0;
    const TrackElevationResolver resolver(altitudeData);
    points.reserve(locations.size());
    for (const auto& location : locations) {
        const GPSLocationData& fix = location.payload;
        if (fix.latitude == 0.0 && fix.longitude == 0.0) continue;
        if (!isOnTheGlobe(fix.latitude, fix.longitude)) continue;

        const GPSStatusData* paired = nullptr;
        auto it = std::lower_bound(statuses.begin(), statuses.end(), location.timestamp,
                                   [](const auto& s, std::uint32_t t) { return s.timestamp < t; });
        for (; it != statuses.end() && it->timestamp == location.timestamp; ++it) {
            if (std::llabs(it->fileOffset - location.fileOffset) < 100) {
                paired = &it->payload;
                break;
            }
        }

        points.push_back(makeTrackPoint(fix, paired, location.timestamp / 100.0, now, last, resolver));
    }
    return points;
}

GPSTrackPoint makeTrackPoint(const GPSLocationData& fix, const GPSStatusData* paired, double seconds, Instant now,
                             double lastSeconds, const TrackElevationResolver& resolver) {
    GPSTrackPoint point;
    point.latitude = fix.latitude;
    point.longitude = fix.longitude;
    point.timestamp = now + (seconds - lastSeconds);
    const double base = paired ? composeGPSAltitude(fix.altitudeLow, paired->altitudeHigh) : fix.altitudeLow;
    point.elevation = resolver.elevation(seconds, base);
    if (paired) {
        point.speed = paired->speed * kMetresPerSecondPerKnot;
        point.satellites = paired->numSats;
    }
    point.course = fix.course;
    point.hdop = fix.HDOP;
    return point;
}

bool GPSExtractor::hasGPSData(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session) {
    for (const TelemetryRecordProtocol* record : parser.getSessionRecords(session.sessionNumber())) {
        const SensorType type = record->sensorType();
        if (type == SensorType::gpsLocation || type == SensorType::gpsStatus) return true;
    }
    return false;
}

}  // namespace veltrana

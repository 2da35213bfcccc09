/*
 * Turns a session's GPS records into track points ready for writing, and picks an elevation for
 * each from separate altitude data. Extraction first reads all fixes, then builds one clock and
 * one elevation resolver for the whole session, and passes each accepted fix through them. The
 * makeTrackPoint overloads form a chain: payload and reading become a TrackFix, its ticks become
 * an Instant, and the last overload fills the point, so every route applies the same unit
 * conversion and finiteness checks.
 */
#include "Generators/Common/GPSExtractor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Core/Payloads/GPSAltitude.hpp"

namespace veltrana {

// ---- Elevation

TrackElevationResolver::TrackElevationResolver(const std::optional<SessionAltitudeData>& altitudeData) {
    if (!altitudeData || altitudeData->dataPoints.empty()) return;
    // Only a pointer into the caller's data is kept, so the altitude data must outlive this
    // resolver. With no data or no points it stays null, and elevation() then returns the base
    // altitude.
    points_ = &altitudeData->dataPoints;
    sorted_ = std::is_sorted(points_->begin(), points_->end(),
                             [](const AltitudeDataPoint& a, const AltitudeDataPoint& b) { return a.timestamp < b.timestamp; });
}

double TrackElevationResolver::elevation(double seconds, double base) const {
    if (!points_) return base;
    const std::vector<AltitudeDataPoint>& points = *points_;
    // Both parts are needed: raw 120 m with a correction of -5 m gives 115 m, while a point
    // lacking either gives nothing.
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
    // A close point without calibration does not end the search. For a fix at 10.0 s with points
    // at 9.95 s (uncalibrated) and 10.0 s (calibrated), the first search stops at 9.95 and the
    // nearest search below then finds 10.0.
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
        // The strict comparison leaves a tie with the earlier point, as the full scan does: for a
        // fix at 10 s, points at 9 s and 11 s give the one at 9 s.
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
    // No distance limit applies here: a calibrated point minutes away still replaces the fix's own
    // altitude. If the nearest is uncalibrated, no further point is tried.
    if (nearest) {
        if (auto value = calibrated(*nearest)) return *value;
    }
    return base;
}

// ---- Extraction

std::vector<GPSTrackPoint> GPSExtractor::extractTrackPoints(const TelemetryParserProtocol& parser,
                                                            const TelemetrySessionProtocol& session,
                                                            const std::optional<SessionAltitudeData>& altitudeData,
                                                            const WallClock& logWritten) {
    const SessionRecords records = parser.getSessionRecords(session.sessionNumber());
    const SessionGPSFixes fixes = readSessionGPSFixes(parser, records);
    std::vector<GPSTrackPoint> points;
    if (fixes.locations.empty()) return points;

    // Locations are in time order, so the last one holds the latest ticks, even when it is not a
    // fix itself. The empty check above must come first, as back() needs an element.
    const TrackClock clock(parser, session, fixes.locations.back().ticks, logWritten());
    const TrackElevationResolver resolver(altitudeData);
    points.reserve(fixes.locations.size());
    for (std::size_t i = 0; i < fixes.locations.size(); ++i) {
        // Readings run parallel to locations, index for index. A location judged to be a jump also
        // has isFix cleared, so it is dropped here too.
        if (!fixes.readings[i].isFix) continue;
        const TimedGPSLocation& location = fixes.locations[i];
        points.push_back(makeTrackPoint(location.location, fixes.readings[i], location.ticks, clock, resolver));
    }
    return points;
}

TrackFix TrackFix::of(std::uint32_t ticks, double latitude, double longitude, double course, double hdop,
                      std::optional<double> altitude, std::optional<GPSFixFeed::PairedStatus> status) {
    TrackFix fix;
    fix.ticks = ticks;
    fix.latitude = latitude;
    fix.longitude = longitude;
    fix.course = course;
    fix.hdop = hdop;
    // The flag tells a missing altitude from a real 0 m, since both store 0.0.
    fix.hasAltitude = altitude.has_value();
    fix.altitude = altitude.value_or(0.0);
    if (status) {
        fix.paired = true;
        fix.speed = status->speed;
        fix.numSats = status->numSats;
    }
    return fix;
}

GPSTrackPoint makeTrackPoint(const GPSLocationData& fix, const GPSFixReading& reading, std::uint32_t ticks,
                             const TrackClock& clock, const TrackElevationResolver& resolver) {
    std::optional<GPSFixFeed::PairedStatus> status;
    // The status values are copied, so the resulting TrackFix no longer depends on the record that
    // the reading points to.
    if (const GPSStatusData* paired = reading.status) status = GPSFixFeed::PairedStatus{paired->speed, paired->numSats};
    return makeTrackPoint(TrackFix::of(ticks, fix.latitude, fix.longitude, fix.course, fix.HDOP, reading.altitude, status),
                          clock, resolver);
}

GPSTrackPoint makeTrackPoint(const TrackFix& fix, const TrackClock& clock, const TrackElevationResolver& resolver) {
    return makeTrackPoint(fix, clock.at(fix.ticks), resolver);
}

GPSTrackPoint makeTrackPoint(const TrackFix& fix, Instant time, const TrackElevationResolver& resolver) {
    // Ticks are hundredths of a second, so 1234 ticks look up the altitude data at 12.34 s.
    const double seconds = fix.ticks / 100.0;
    GPSTrackPoint point;
    point.latitude = fix.latitude;
    point.longitude = fix.longitude;
    point.timestamp = time;
    // A fix without an altitude of its own gets no elevation, even where the altitude data has a
    // point for that time.
    if (fix.hasAltitude) point.elevation = finiteReading(resolver.elevation(seconds, fix.altitude));
    if (fix.paired) {
        // A speed of 10 knots becomes 5.14444 m/s.
        point.speed = finiteReading(fix.speed * kMetresPerSecondPerKnot);
        point.satellites = fix.numSats;
    }
    point.course = finiteReading(fix.course);
    if (point.course) point.course = normalisedCourse(*point.course);
    point.hdop = finiteReading(fix.hdop);
    return point;
}

// Stops at the first matching record. As it goes by record type alone, true does not promise any
// track points: the records may fail to decode or hold no fix.
bool GPSExtractor::hasGPSData(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session) {
    for (RecordView record : parser.getSessionRecords(session.sessionNumber())) {
        const SensorType type = record->sensorType();
        if (type == SensorType::gpsLocation || type == SensorType::gpsStatus) return true;
    }
    return false;
}

}  // namespace veltrana

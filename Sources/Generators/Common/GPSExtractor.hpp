#pragma once

#include <cmath>
#include <optional>
#include <vector>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/Instant.hpp"
#include "Core/Support/WallClock.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "Generators/Common/SessionAltitudeData.hpp"
#include "Generators/Common/TrackMetadataTime.hpp"

namespace veltrana {

// One fix of a session's GPS track as the track writers use it.
struct GPSTrackPoint {
    double latitude = 0.0;   // degrees, as the location payload holds it
    double longitude = 0.0;  // degrees
    std::optional<double> elevation;  // metres
    Instant timestamp;                // when the fix was taken (TrackClock)
    std::optional<double> speed;      // metres per second; only with a paired status record
    std::optional<double> course;     // degrees
    std::optional<double> hdop;
    std::optional<int> satellites;    // only with a paired status record

    // A receiver without a fix reports a zero coordinate.
    bool isValid() const { return isGPSFix(latitude, longitude); }

    bool operator==(const GPSTrackPoint&) const = default;
};

// A position that can exist: logs hold fixes whose BCD digits were
// garbled on the way (latitudes of 5033 or -147 degrees), which would put
// the track off the globe and make a GPX file fail its own schema.
inline bool isOnTheGlobe(double latitude, double longitude) {
    return std::fabs(latitude) <= 90.0 && std::fabs(longitude) <= 180.0;
}

// Knots to metres per second.
inline constexpr double kMetresPerSecondPerKnot = 0.514444;

// The elevation of a fix: the calibrated GPS altitude of the altitude data
// point at (or else nearest to) the fix's time when that point has both the
// raw GPS altitude and its correction, else the fix's own altitude. Built
// once per track: data points in ascending time (as they are produced) are
// searched by bisection, any other order by a full scan.
class TrackElevationResolver {
public:
    explicit TrackElevationResolver(const std::optional<SessionAltitudeData>& altitudeData);

    // `seconds` is the fix's record time (ticks / 100); `base` its own altitude.
    double elevation(double seconds, double base) const;

private:
    const std::vector<AltitudeDataPoint>* points_ = nullptr;
    bool sorted_ = false;
};

// What a track point takes of a fix, its reading and the status paired
// with it, read once: a writer holds a session's track in these until its
// clock is known, at a fraction of what the points or the payloads take.
struct TrackFix {
    std::uint32_t ticks = 0;
    bool paired = false;       // a status was paired
    std::uint8_t numSats = 0;  // of the paired status
    bool hasAltitude = false;
    double latitude = 0.0;
    double longitude = 0.0;
    double course = 0.0;
    double hdop = 0.0;
    double altitude = 0.0;  // metres, with hasAltitude
    double speed = 0.0;     // knots, of the paired status

    // A location's fix at `ticks`, its altitude as read, and the paired status (if any).
    static TrackFix of(std::uint32_t ticks, double latitude, double longitude, double course, double hdop,
                       std::optional<double> altitude, std::optional<GPSFixFeed::PairedStatus> status);
};

// A track point from a fix at `ticks` and its reading, timed by `clock`.
// Values that are not finite are left out.
GPSTrackPoint makeTrackPoint(const GPSLocationData& fix, const GPSFixReading& reading, std::uint32_t ticks,
                             const TrackClock& clock, const TrackElevationResolver& resolver);
GPSTrackPoint makeTrackPoint(const TrackFix& fix, const TrackClock& clock, const TrackElevationResolver& resolver);
// The same with the fix's time known already.
GPSTrackPoint makeTrackPoint(const TrackFix& fix, Instant time, const TrackElevationResolver& resolver);


// A session's GPS fixes as a time-ordered track, for any log format.
struct GPSExtractor {
    GPSExtractor() = delete;

    // The session's fixes as readGPSFixes reads them, in time order;
    // positions without a fix left out. Timed by TrackClock, with
    // `logWritten` telling when the log file was last written.
    static std::vector<GPSTrackPoint> extractTrackPoints(const TelemetryParserProtocol& parser,
                                                         const TelemetrySessionProtocol& session,
                                                         const std::optional<SessionAltitudeData>& altitudeData,
                                                         const WallClock& logWritten = systemTimeNow);

    // True when the session has a GPS location or status record (nothing is decoded).
    static bool hasGPSData(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session);
};

}  // namespace veltrana

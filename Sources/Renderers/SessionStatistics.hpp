#pragma once

#include <cstdint>
#include <optional>

#include <vector>

#include "Core/Payloads/SensorPayload.hpp"
#include "Generators/Common/GPSFixReading.hpp"

namespace veltrana {

// The fixed counts and extremes of one session, for the session summary
// used when the configuration chooses none. Fed in record order.
class SessionStatistics {
public:
    std::int64_t gpsLocationCount = 0;
    std::int64_t gpsStatusCount = 0;
    std::int64_t escCount = 0;
    std::int64_t accelCount = 0;
    std::int64_t rxCount = 0;  // standard telemetry payloads
    std::optional<double> maxGroundSpeed;  // metres per second
    std::optional<double> maxAltitude;     // metres, GPS
    std::optional<double> minAltitude;
    std::optional<std::int64_t> maxRPM;    // as stored, unscaled
    std::optional<double> maxCurrent;      // amperes
    std::optional<double> maxTempFET;      // °C
    std::optional<double> maxGForce;       // g, largest axis magnitude
    std::optional<std::int64_t> minRSSI;
    // The GPS locations' count and altitudes are in already: the pass that
    // wrote the data lines read the fixes from the payloads it decoded.
    bool gpsFixesRead = false;

    // Applies one decoded payload; payloads of other kinds change nothing.
    // GPS altitudes come from addGPSFixes, which sees the whole session.
    void update(const SensorPayload& payload);
    // As update() of a GPS status payload.
    void addGPSStatus(const GPSStatusData& status);
    // The GPS altitude extremes of the session's fixes.
    void addGPSFixes(const std::vector<GPSFixReading>& readings);
    void addGPSFix(const GPSFixReading& reading);
    void addGPSFix(bool isFix, const std::optional<double>& altitude);
    // The GPS locations' count and altitudes of `fixes`, which counted only those.
    void takeGPSFixesOf(const SessionStatistics& fixes);
};

}  // namespace veltrana

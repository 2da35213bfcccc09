#include "Renderers/SessionStatistics.hpp"
#include "Core/Payloads/RawReadings.hpp"

#include <algorithm>
#include <cstdlib>

namespace veltrana {
namespace {

template <class T>
void keepMax(std::optional<T>& extreme, T value) {
    if (!extreme || value > *extreme) extreme = value;
}

template <class T>
void keepMin(std::optional<T>& extreme, T value) {
    if (!extreme || value < *extreme) extreme = value;
}

}  // namespace

void SessionStatistics::update(const SensorPayload& payload) {
    if (std::holds_alternative<GPSLocationData>(payload)) {
        ++gpsLocationCount;
    } else if (const auto* status = std::get_if<GPSStatusData>(&payload)) {
        addGPSStatus(*status);
    } else if (const auto* esc = std::get_if<ESCData>(&payload)) {
        ++escCount;
        if (esc->RPM != kNoValue16) keepMax(maxRPM, static_cast<std::int64_t>(esc->RPM));
        if (esc->current != kNoValue16) keepMax(maxCurrent, esc->current / 100.0);
        if (isMeasured16(esc->temperatureFET)) keepMax(maxTempFET, esc->temperatureFET / 10.0);
    } else if (const auto* accel = std::get_if<AccelerometerData>(&payload)) {
        ++accelCount;
        const double g = std::max({std::abs(accel->gForceX / 100.0), std::abs(accel->gForceY / 100.0),
                                   std::abs(accel->gForceZ / 100.0)});
        keepMax(maxGForce, g);
    } else if (const auto* telemetry = std::get_if<StandardTelemetryData>(&payload)) {
        ++rxCount;
        keepMin(minRSSI, static_cast<std::int64_t>(telemetry->RSSI));
    }
}

void SessionStatistics::addGPSStatus(const GPSStatusData& status) {
    ++gpsStatusCount;
    if (!status.isReading()) return;
    if (auto speed = finiteReading(status.speed * kKnotsToMetresPerSecond)) keepMax(maxGroundSpeed, *speed);
}

void SessionStatistics::addGPSFixes(const std::vector<GPSFixReading>& readings) {
    for (const GPSFixReading& reading : readings) addGPSFix(reading);
}

void SessionStatistics::addGPSFix(const GPSFixReading& reading) { addGPSFix(reading.isFix, reading.altitude); }

void SessionStatistics::addGPSFix(bool isFix, const std::optional<double>& altitude) {
    if (!isFix || !altitude) return;
    keepMax(maxAltitude, *altitude);
    keepMin(minAltitude, *altitude);
}

void SessionStatistics::takeGPSFixesOf(const SessionStatistics& fixes) {
    gpsLocationCount = fixes.gpsLocationCount;
    maxAltitude = fixes.maxAltitude;
    minAltitude = fixes.minAltitude;
}

}  // namespace veltrana

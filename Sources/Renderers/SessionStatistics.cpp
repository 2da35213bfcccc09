#include "Renderers/SessionStatistics.hpp"
#include "Core/Payloads/RawReadings.hpp"

#include <algorithm>
#include <cstdlib>

namespace veltrana {

void SessionStatistics::update(const SensorPayload& payload) {
    if (std::holds_alternative<GPSLocationData>(payload)) {
        ++gpsLocationCount;
    } else if (const auto* status = std::get_if<GPSStatusData>(&payload)) {
        addGPSStatus(*status);
    } else if (const auto* esc = std::get_if<ESCData>(&payload)) {
        ++escCount;
        if (isMeasured(esc->RPM)) rpm_.add(esc->RPM);
        if (isMeasured(esc->current)) current_.add(esc->current / 100.0);
        if (isMeasured16(esc->temperatureFET)) tempFET_.add(esc->temperatureFET / 10.0);
    } else if (const auto* accel = std::get_if<AccelerometerData>(&payload)) {
        ++accelCount;
        if (!accel->isReading()) return;
        // The largest axis that holds a reading.
        std::optional<double> g;
        for (std::int16_t axis : {accel->gForceX, accel->gForceY, accel->gForceZ}) {
            if (isMeasured(axis)) g = std::max(g.value_or(0.0), std::abs(axis / 100.0));
        }
        if (g) gForce_.add(*g);
    } else if (const auto* telemetry = std::get_if<StandardTelemetryData>(&payload)) {
        ++rxCount;
        if (auto signal = telemetry->signalB()) rssi_.add(*signal);
    }
}

void SessionStatistics::addGPSStatus(const GPSStatusData& status) {
    ++gpsStatusCount;
    if (!status.isReading()) return;
    if (auto speed = finiteReading(status.speed * kKnotsToMetresPerSecond)) groundSpeed_.add(*speed);
}

void SessionStatistics::addGPSFixes(const std::vector<GPSFixReading>& readings) {
    for (const GPSFixReading& reading : readings) addGPSFix(reading);
}

void SessionStatistics::addGPSFix(const GPSFixReading& reading) { addGPSFix(reading.isFix, reading.altitude); }

void SessionStatistics::addGPSFix(bool isFix, const std::optional<double>& altitude) {
    if (!isFix || !altitude) return;
    altitude_.add(*altitude);
}

void SessionStatistics::takeGPSFixesOf(const SessionStatistics& fixes) {
    gpsLocationCount = fixes.gpsLocationCount;
    altitude_ = fixes.altitude_;
}

bool SessionStatistics::isEmpty() const {
    const bool counted = gpsLocationCount != 0 || gpsStatusCount != 0 || escCount != 0 || accelCount != 0 || rxCount != 0;
    const bool read = groundSpeed_.count() != 0 || altitude_.count() != 0 || rpm_.count() != 0 ||
                      current_.count() != 0 || tempFET_.count() != 0 || gForce_.count() != 0 || rssi_.count() != 0;
    return !counted && !read;
}

std::shared_ptr<const SessionStatistics> SessionStatistics::keep(SessionStatistics stats) {
    if (!stats.isEmpty()) return std::make_shared<const SessionStatistics>(std::move(stats));
    // Only whether the GPS fixes were read tells two empty statistics apart.
    static const auto makeEmpty = [](bool fixesRead) {
        SessionStatistics empty;
        empty.gpsFixesRead = fixesRead;
        return std::make_shared<const SessionStatistics>(empty);
    };
    static const std::shared_ptr<const SessionStatistics> emptyUnread = makeEmpty(false);
    static const std::shared_ptr<const SessionStatistics> emptyRead = makeEmpty(true);
    return stats.gpsFixesRead ? emptyRead : emptyUnread;
}

}  // namespace veltrana

/*
 * Sorts decoded payloads by kind into counts and running extremes, and keeps the results for a
 * later summary. GPS altitudes take a separate path: update() only counts a location, while
 * addGPSFix() or takeGPSFixesOf() supplies the altitudes. keep() then hands out either a heap
 * instance or a shared empty one, and Release tells the two apart by address when the pointer
 * dies.
 */
#include "Renderers/SessionStatistics.hpp"
#include "Core/Payloads/RawReadings.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace veltrana {

void SessionStatistics::update(const SensorPayload& payload) {
    if (std::holds_alternative<GPSLocationData>(payload)) {
        ++gpsLocationCount;
    } else if (const auto* status = std::get_if<GPSStatusData>(&payload)) {
        addGPSStatus(*status);
    } else if (const auto* esc = std::get_if<ESCData>(&payload)) {
        ++escCount;
        // The payload is already counted, so an unmeasured field only leaves its own extremes
        // untouched.
        if (isMeasured(esc->RPM)) rpm_.add(esc->RPM);
        if (const std::optional<double> amperes = esc->currentAmperes()) current_.add(*amperes);
        // Stored in tenths of a degree: 253 is added as 25.3.
        if (isMeasured16(esc->temperatureFET)) tempFET_.add(esc->temperatureFET / 10.0);
    } else if (const auto* accel = std::get_if<AccelerometerData>(&payload)) {
        ++accelCount;
        if (!accel->isReading()) return;
        // The largest axis that holds a reading.
        std::optional<double> g;
        for (std::int16_t axis : {accel->gForceX, accel->gForceY, accel->gForceZ}) {
            // Hundredths of a g, compared by magnitude: axes of 120 and -250 give 1.2, then 2.5.
            // Without a measured axis g stays empty, so no false 0 g is added.
            if (isMeasured(axis)) g = std::max(g.value_or(0.0), std::abs(axis / 100.0));
        }
        if (g) gForce_.add(*g);
    } else if (const auto* telemetry = std::get_if<StandardTelemetryData>(&payload)) {
        ++rxCount;
        if (auto signal = telemetry->signalA()) {
            signalA_.add(*signal);
            // Noted only beside a value just added, because the least value is later used to look
            // up its unit.
            if (auto unit = telemetry->signalAUnit()) signalAUnits_.add(*unit);
        }
        if (auto signal = telemetry->signalB()) {
            signalB_.add(*signal);
            if (auto unit = telemetry->signalBUnit()) signalBUnits_.add(*unit);
        }
    }
}

void SessionStatistics::addGPSStatus(const GPSStatusData& status) { addGPSStatus(status, status.isReading()); }

void SessionStatistics::addGPSStatus(const GPSStatusData& status, bool reading) {
    // Counted before the check, so a status without a reading still shows in the count.
    ++gpsStatusCount;
    if (!reading) return;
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

// Replaces the count and altitudes instead of adding to them, so fixes gathered here earlier are
// lost. gpsFixesRead stays as it was.
void SessionStatistics::takeGPSFixesOf(const SessionStatistics& fixes) {
    gpsLocationCount = fixes.gpsLocationCount;
    altitude_ = fixes.altitude_;
}

void SessionStatistics::takeGPSFixesOf(const GPSFixTally& fixes) {
    gpsLocationCount = fixes.locations();
    altitude_ = fixes.altitudes();
}

bool SessionStatistics::isEmpty() const {
    const bool counted = gpsLocationCount != 0 || gpsStatusCount != 0 || escCount != 0 || accelCount != 0 || rxCount != 0;
    // Checked apart from the counts because addGPSFix() can add an altitude without raising
    // gpsLocationCount.
    const bool read = groundSpeed_.count() != 0 || altitude_.count() != 0 || rpm_.count() != 0 ||
                      current_.count() != 0 || tempFET_.count() != 0 || gForce_.count() != 0 || signalA_.count() != 0 ||
                      signalB_.count() != 0;
    return !counted && !read;
}

namespace {

// Only whether the GPS fixes were read tells two empty statistics apart.
const SessionStatistics* sharedEmpty(bool fixesRead) {
    static const auto makeEmpty = [](bool read) {
        SessionStatistics empty;
        empty.gpsFixesRead = read;
        return empty;
    };
    // Function-local statics are built once, even with several threads calling, and their
    // addresses stay fixed, which Release relies on.
    static const SessionStatistics emptyUnread = makeEmpty(false);
    static const SessionStatistics emptyRead = makeEmpty(true);
    return fixesRead ? &emptyRead : &emptyUnread;
}

std::atomic<std::size_t> keptApartCount{0};

}  // namespace

void SessionStatistics::Release::operator()(const SessionStatistics* stats) const {
    // The shared instances are static and were never counted, so they must be neither deleted nor
    // subtracted.
    if (stats == sharedEmpty(false) || stats == sharedEmpty(true)) return;
    delete stats;
    keptApartCount.fetch_sub(1, std::memory_order_relaxed);
}

SessionStatistics::Kept SessionStatistics::keep(SessionStatistics stats) {
    // isEmpty() ignores gpsFixesRead, so the flag picks the shared instance and is not lost.
    if (stats.isEmpty()) return Kept(sharedEmpty(stats.gpsFixesRead));
    Kept kept(new SessionStatistics(std::move(stats)));
    // Raised only after the allocation succeeded, matching the one subtraction in Release. Relaxed
    // order is enough, as the number guards no other data.
    keptApartCount.fetch_add(1, std::memory_order_relaxed);
    return kept;
}

std::size_t SessionStatistics::keptApart() { return keptApartCount.load(std::memory_order_relaxed); }

}  // namespace veltrana

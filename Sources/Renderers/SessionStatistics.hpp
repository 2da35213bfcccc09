#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <vector>

#include "Core/Payloads/SensorPayload.hpp"
#include "Core/Protocols/SensorType.hpp"
#include "Core/Support/ReadingExtremes.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "Generators/Common/GPSFixTally.hpp"

namespace veltrana {

// Records no report line or summary ever shows.
inline bool isAlwaysSkipped(SensorType type) {
    return type == SensorType::sessionStart || type == SensorType::nullSensor;
}

// The kinds the fixed summary reads from their own payloads (GPS locations
// come through the session's stream of fixes).
inline bool isCountedOnItsOwn(SensorType type) {
    return type == SensorType::gpsStatus || type == SensorType::esc || type == SensorType::accelerometer ||
           type == SensorType::standardTelemetry;
}

// The fixed counts and extremes of one session, for the session summary
// used when the configuration chooses none. Fed in record order.
class SessionStatistics {
public:
    std::int64_t gpsLocationCount = 0;
    std::int64_t gpsStatusCount = 0;
    std::int64_t escCount = 0;
    std::int64_t accelCount = 0;
    std::int64_t rxCount = 0;  // standard telemetry payloads
    // The extremes leave out a lone glitch sample (ReadingExtremes): one
    // status with a 350 m/s speed or one 67 g accelerometer record is not
    // the flight's maximum.
    std::optional<double> maxGroundSpeed() const { return groundSpeed_.max(); }  // metres per second
    std::optional<double> maxAltitude() const { return altitude_.max(); }        // metres, GPS
    std::optional<double> minAltitude() const { return altitude_.min(); }
    std::optional<std::int64_t> maxRPM() const { return whole(rpm_.max()); }  // as stored, unscaled
    std::optional<double> maxCurrent() const { return current_.max(); }          // amperes
    std::optional<double> maxTempFET() const { return tempFET_.max(); }          // °C
    std::optional<double> maxGForce() const { return gForce_.max(); }            // g, largest axis magnitude
    // Each signal byte's least value (StandardTelemetryData::signalA, signalB):
    // its weakest reading, in every unit a signal comes in.
    std::optional<std::int64_t> minSignalA() const { return whole(signalA_.min()); }
    std::optional<std::int64_t> minSignalB() const { return whole(signalB_.min()); }
    // The units those least values are in; none without a reading.
    std::optional<SignalUnit> minSignalAUnit() const { return unitOfLeast(signalA_, signalAUnits_); }
    std::optional<SignalUnit> minSignalBUnit() const { return unitOfLeast(signalB_, signalBUnits_); }
    // The GPS locations' count and altitudes are in already: the pass that
    // wrote the data lines read the fixes from the payloads it decoded.
    bool gpsFixesRead = false;

    // Applies one decoded payload; payloads of other kinds change nothing.
    // GPS altitudes come from addGPSFixes, which sees the whole session.
    void update(const SensorPayload& payload);
    // As update() of a GPS status payload; `reading` is status.isReading(),
    // for a pass that asks it of its clock once for more than one use.
    void addGPSStatus(const GPSStatusData& status);
    void addGPSStatus(const GPSStatusData& status, bool reading);
    // The GPS altitude extremes of the session's fixes.
    void addGPSFixes(const std::vector<GPSFixReading>& readings);
    void addGPSFix(const GPSFixReading& reading);
    void addGPSFix(bool isFix, const std::optional<double>& altitude);
    // The GPS locations' count and altitudes of `fixes`, which counted only those.
    void takeGPSFixesOf(const SessionStatistics& fixes);
    // The same of a tally fed in time order (GPSFixTally::inOrder).
    void takeGPSFixesOf(const GPSFixTally& fixes);

    // Nothing counted and no reading taken: what a session without
    // records (or without any of the kinds counted) leaves.
    bool isEmpty() const;
    // `stats` kept for a later summary. A log of tens of thousands of
    // header-only sessions gathers as many empty statistics: those all
    // share one instance instead of holding one each, and a kept one is a
    // single pointer.
    struct Release {
        void operator()(const SessionStatistics* stats) const;
    };
    using Kept = std::unique_ptr<const SessionStatistics, Release>;
    static Kept keep(SessionStatistics stats);
    // How many kept statistics hold an instance of their own now.
    static std::size_t keptApart();

private:
    static std::optional<std::int64_t> whole(std::optional<double> value) {
        if (!value) return std::nullopt;
        return static_cast<std::int64_t>(*value);
    }
    static std::optional<SignalUnit> unitOfLeast(const ReadingExtremes& values, const SignalUnitsSeen& units) {
        const std::optional<double> least = values.min();
        return least ? units.unitOf(*least) : std::nullopt;
    }

    ReadingExtremes groundSpeed_;
    ReadingExtremes altitude_;
    ReadingExtremes rpm_;
    ReadingExtremes current_;
    ReadingExtremes tempFET_;
    ReadingExtremes gForce_;
    ReadingExtremes signalA_;
    ReadingExtremes signalB_;
    SignalUnitsSeen signalAUnits_;
    SignalUnitsSeen signalBUnits_;
};

}  // namespace veltrana

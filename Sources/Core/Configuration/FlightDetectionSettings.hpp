#pragma once

#include <cstdint>

#include "Core/Configuration/AltitudeSensorChoice.hpp"

namespace veltrana {

// Every threshold flight detection works with, each filled from the
// "flightDetection" section when configured there and from its default
// otherwise. The two "Percent" values are fractions of the ESC maximum
// current (0.2 is 20 %). The defaults here are the only statement of them:
// every other record of these settings (the detectors', the window's)
// takes its defaults from these.
struct FlightDetectionParameters {
    bool escEnabled = true;
    double escCurrentThresholdPercent = 0.2;
    double escMinDurationSeconds = 10.0;
    double escUpperThresholdPercent = 0.5;
    double escUpperMinDurationSeconds = 3.0;
    std::int64_t escRollingAverageSamples = 10;
    double escGapToleranceSeconds = 5.0;
    bool altitudeEnabled = true;
    AltitudeSensorChoice altitudeSensor = AltitudeSensorChoice::automatic;
    double altitudeTakeoffThresholdFeet = 25.0;
    std::int64_t altitudeRollingAverageSamples = 10;
    double altitudeLandingSigmaMultiplier = 2.0;

    bool operator==(const FlightDetectionParameters&) const = default;
};

// Whether session time ranges are set from the detected flights, and how
// much time is kept around each flight. No padding unless the pilot asks
// for it: the trimmed session is then the detected flight itself, the span
// the sessions table, the battery sheet and every trimmed page and export
// show alike.
struct AutoTimeRangeSettings {
    bool enabled = true;
    double paddingSeconds = 0.0;

    bool operator==(const AutoTimeRangeSettings&) const = default;
};

// The defaults of both records above, for the records that take theirs.
inline constexpr FlightDetectionParameters kFlightDetectionDefaults{};
inline constexpr AutoTimeRangeSettings kAutoTimeRangeDefaults{};

// The members of the flight detection parameters that the ESC current method
// reads, named as in the configuration.
// The percent values are fractions of the ESC's rated maximum current.
struct ESCDetectionSettings {
    double escCurrentThresholdPercent = kFlightDetectionDefaults.escCurrentThresholdPercent;
    double escMinDurationSeconds = kFlightDetectionDefaults.escMinDurationSeconds;
    double escUpperThresholdPercent = kFlightDetectionDefaults.escUpperThresholdPercent;
    double escUpperMinDurationSeconds = kFlightDetectionDefaults.escUpperMinDurationSeconds;
    int escRollingAverageSamples = static_cast<int>(kFlightDetectionDefaults.escRollingAverageSamples);
    double escGapToleranceSeconds = kFlightDetectionDefaults.escGapToleranceSeconds;
};

// The members the altitude methods and the altitude calibration read.
struct AltitudeDetectionSettings {
    double altitudeTakeoffThresholdFeet = kFlightDetectionDefaults.altitudeTakeoffThresholdFeet;
    int altitudeRollingAverageSamples = static_cast<int>(kFlightDetectionDefaults.altitudeRollingAverageSamples);
    double altitudeLandingSigmaMultiplier = kFlightDetectionDefaults.altitudeLandingSigmaMultiplier;
};

// The members of the configuration's flight detection parameters that each
// family of methods reads. Rolling sizes beyond the range of int are clamped
// to it (a size that large or that small finds nothing either way).
ESCDetectionSettings escDetectionSettings(const FlightDetectionParameters& parameters);
AltitudeDetectionSettings altitudeDetectionSettings(const FlightDetectionParameters& parameters);

}  // namespace veltrana

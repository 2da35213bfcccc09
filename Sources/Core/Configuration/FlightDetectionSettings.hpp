#pragma once

namespace veltrana {

struct FlightDetectionParameters;

// The members of the flight detection parameters that the ESC current method
// reads, named as in the configuration; defaults are the configuration's.
// The percent values are fractions of the ESC's rated maximum current.
struct ESCDetectionSettings {
    double escCurrentThresholdPercent = 0.2;
    double escMinDurationSeconds = 10.0;
    double escUpperThresholdPercent = 0.5;
    double escUpperMinDurationSeconds = 3.0;
    int escRollingAverageSamples = 10;
    double escGapToleranceSeconds = 5.0;
};

// The members the altitude methods and the altitude calibration read.
struct AltitudeDetectionSettings {
    double altitudeTakeoffThresholdFeet = 25.0;
    int altitudeRollingAverageSamples = 10;
    double altitudeLandingSigmaMultiplier = 2.0;
};

// The members of the configuration's flight detection parameters that each
// family of methods reads. Rolling sizes beyond the range of int are clamped
// to it (a size that large or that small finds nothing either way).
ESCDetectionSettings escDetectionSettings(const FlightDetectionParameters& parameters);
AltitudeDetectionSettings altitudeDetectionSettings(const FlightDetectionParameters& parameters);

}  // namespace veltrana

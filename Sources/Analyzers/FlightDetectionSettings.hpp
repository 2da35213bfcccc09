#pragma once

namespace veltrana {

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

}  // namespace veltrana

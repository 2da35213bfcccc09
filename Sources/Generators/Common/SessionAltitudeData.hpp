#pragma once

#include <optional>
#include <vector>

#include "Core/Support/TimedSample.hpp"
#include "Core/Configuration/AltitudeSensorChoice.hpp"
#include "Generators/Common/AltitudeCalibration.hpp"
#include "Generators/Common/AltitudeDataPoint.hpp"

namespace veltrana {

// The calibrated altitudes of one session, as the track writers take them:
// the data points in ascending time, each sensor's calibration when it has
// one, and the sensor flight detection went by when that is known.
struct SessionAltitudeData {
    std::vector<AltitudeDataPoint> dataPoints;
    std::optional<AltitudeCalibration> barometricCalibration;
    std::optional<AltitudeCalibration> gpsCalibration;
    std::optional<AltitudeSensorChoice> sourceUsedForFlightDetection;

    // The preferred height above ground in feet of the first point, in list
    // order, lying strictly closer than `tolerance` seconds to `timestamp`.
    // That point decides: when it lacks the chosen values the answer is
    // nothing, even if a later point within the tolerance has them.
    std::optional<double> altitudeAt(double timestamp, AltitudeSensorChoice source, double tolerance) const;

    // (seconds, feet above ground) of every point that has a preferred
    // height for the choice, in list order; with `automatic` each point
    // falls back to its own GPS height.
    TimedSamples getAGLValues(AltitudeSensorChoice source) const;

    // The largest height above ground in feet. Only `gps` looks at the GPS
    // heights; `automatic` and `barometer` look at the barometric ones only.
    std::optional<double> max(AltitudeSensorChoice source) const;
};

}  // namespace veltrana

#pragma once

#include <optional>
#include <vector>

#include "Generators/Common/AltitudeCalibration.hpp"
#include "Generators/Common/AltitudeDataPoint.hpp"

namespace veltrana {

// The calibrated altitudes of one session, as the track writers take them:
// the data points in ascending time and each sensor's calibration when it has
// one.
struct SessionAltitudeData {
    std::vector<AltitudeDataPoint> dataPoints;
    std::optional<AltitudeCalibration> barometricCalibration;
    std::optional<AltitudeCalibration> gpsCalibration;
};

}  // namespace veltrana

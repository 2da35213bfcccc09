/*
 * Answers height queries by scanning the data points in list order, asking each point for its feet
 * as it goes.
 */
#include "Generators/Common/SessionAltitudeData.hpp"

#include <cmath>

namespace veltrana {

std::optional<double> SessionAltitudeData::altitudeAt(double timestamp, AltitudeSensorChoice source,
                                                      double tolerance) const {
    for (const AltitudeDataPoint& point : dataPoints) {
        // The comparison is strict, so a tolerance of zero matches nothing, not even a point with
        // the same timestamp.
        if (std::fabs(point.timestamp - timestamp) < tolerance) return point.preferredAGLFeet(source);
    }
    return std::nullopt;
}

TimedSamples SessionAltitudeData::getAGLValues(AltitudeSensorChoice source) const {
    TimedSamples values;
    values.reserve(dataPoints.size());
    for (const AltitudeDataPoint& point : dataPoints) {
        if (auto feet = point.preferredAGLFeet(source)) values.push_back({point.timestamp, *feet});
    }
    return values;
}

std::optional<double> SessionAltitudeData::max(AltitudeSensorChoice source) const {
    std::optional<double> largest;
    for (const AltitudeDataPoint& point : dataPoints) {
        std::optional<double> feet =
            source == AltitudeSensorChoice::gps ? point.gpsAGLFeet() : point.barometricAGLFeet();
        // Starting from no value instead of zero lets heights that are all below ground give a
        // negative maximum.
        if (feet && (!largest || *feet > *largest)) largest = feet;
    }
    return largest;
}

}  // namespace veltrana

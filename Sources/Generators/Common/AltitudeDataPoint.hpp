#pragma once

#include <optional>

#include "Core/Configuration/AltitudeSensorChoice.hpp"
#include "Core/Payloads/RawReadings.hpp"

namespace veltrana {

// The calibrated altitude of one instant: each sensor's raw altitude and the
// correction that turns it into height above the ground, all in metres. A
// height above ground exists only when both the raw value and its correction
// do.
struct AltitudeDataPoint {
    double timestamp = 0.0;  // seconds (record ticks / 100)
    std::optional<double> barometricRawMeters;
    std::optional<double> barometricCorrectionMeters;
    std::optional<double> gpsRawMeters;
    std::optional<double> gpsCorrectionMeters;

    std::optional<double> barometricAGLMeters() const {
        if (!barometricRawMeters || !barometricCorrectionMeters) return std::nullopt;
        return *barometricRawMeters + *barometricCorrectionMeters;
    }
    std::optional<double> barometricAGLFeet() const {
        auto metres = barometricAGLMeters();
        if (!metres) return std::nullopt;
        return *metres * kFeetPerMetre;
    }
    std::optional<double> gpsAGLMeters() const {
        if (!gpsRawMeters || !gpsCorrectionMeters) return std::nullopt;
        return *gpsRawMeters + *gpsCorrectionMeters;
    }
    std::optional<double> gpsAGLFeet() const {
        auto metres = gpsAGLMeters();
        if (!metres) return std::nullopt;
        return *metres * kFeetPerMetre;
    }

    // The height above ground of the sensor the user prefers. `automatic`
    // takes the barometer when it has both values and otherwise falls back
    // to GPS; the two explicit choices never fall back.
    std::optional<double> preferredAGLMeters(AltitudeSensorChoice preference) const {
        switch (preference) {
            case AltitudeSensorChoice::automatic:
                if (auto barometric = barometricAGLMeters()) return barometric;
                return gpsAGLMeters();
            case AltitudeSensorChoice::barometer:
                return barometricAGLMeters();
            case AltitudeSensorChoice::gps:
                return gpsAGLMeters();
        }
        return std::nullopt;
    }
    std::optional<double> preferredAGLFeet(AltitudeSensorChoice preference) const {
        auto metres = preferredAGLMeters(preference);
        if (!metres) return std::nullopt;
        return *metres * kFeetPerMetre;
    }

    bool operator==(const AltitudeDataPoint&) const = default;
};

}  // namespace veltrana

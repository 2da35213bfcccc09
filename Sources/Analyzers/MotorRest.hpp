#pragma once

#include <optional>
#include <vector>

#include "Analyzers/FlightDetectionResult.hpp"

namespace veltrana {

class SessionRecords;
class TelemetryParserProtocol;

// What a model standing still says of itself depends on its motor: a
// helicopter hovering low and still draws hover current at hover throttle
// with its rotor at speed, one that sat down has them at rest. Where the
// log reads the motor, that is what tells a still hover from a landing;
// an altitude a few metres above where the model last rested does not
// (a GPS drifts by as much over minutes).

// One speed-controller record's readings of the motor; each absent where
// the record holds the sensor's "no reading" marker.
struct MotorReading {
    double time = 0.0;                    // s on the record clock
    std::optional<double> current;        // A
    std::optional<double> rpm;            // as the controller counts it
    std::optional<double> throttlePercent;
};

// The motor's readings of a session, in record order.
std::vector<MotorReading> motorReadings(const SessionRecords& records, const TelemetryParserProtocol& parser);

// Throttle below this, in percent, is the stick or governor at rest.
inline constexpr double kMotorRestThrottlePercent = 5.0;
// A turning motor counts well above this; a stopped one reads 0.
inline constexpr double kMotorRestRPM = 100.0;

// Where the readings show the motor, and where at rest.
struct MotorWatch {
    // Spans the motor's readings cover without a hole (as readingSpans):
    // none when no reading ever leaves its rest level, since a sensor that
    // reads 0 all session (a current sensor not fitted, an RPM wire not
    // connected) says nothing of the motor.
    std::vector<FlightInterval> read;
    // Spans within them where every quantity that ever left its rest level
    // is at rest: the current's rolling mean of `window` readings below
    // `restCurrent`, the throttle below kMotorRestThrottlePercent, the RPM
    // below kMotorRestRPM.
    std::vector<FlightInterval> resting;
};

MotorWatch watchMotor(const std::vector<MotorReading>& readings, double restCurrent, int window);

}  // namespace veltrana

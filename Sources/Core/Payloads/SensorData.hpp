#pragma once

#include <string>

#include "Core/Protocols/SensorType.hpp"

namespace veltrana {

// A decoded payload: knows its kind and renders a one-line description.
// The concrete payload records are small values held in SensorPayload.
class SensorData {
public:
    virtual ~SensorData() = default;
    virtual SensorType sensorType() const = 0;
    virtual std::string description() const = 0;
};

}  // namespace veltrana

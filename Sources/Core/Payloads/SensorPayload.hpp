#pragma once

#include <string>
#include <variant>

#include "Core/Payloads/SensorData.hpp"

namespace veltrana {

// Placeholder payload until the full set of payload records lands.
struct NullSensorData final : SensorData {
    SensorType sensorType() const override { return SensorType::nullSensor; }
    std::string description() const override { return "Null Sensor"; }
};

// Every payload record the readers produce, as one value type: consumers
// branch with std::get_if / std::visit, nothing is allocated per payload.
using SensorPayload = std::variant<NullSensorData>;

inline const SensorData& asSensorData(const SensorPayload& payload) {
    return std::visit([](const auto& d) -> const SensorData& { return d; }, payload);
}

}  // namespace veltrana

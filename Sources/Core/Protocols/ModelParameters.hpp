#pragma once

#include <optional>
#include <string>

namespace veltrana {

// What the state providers need of the model for values derived from the motor.
struct ModelParameters {
    std::optional<int> motorPoles;
    std::string modelName;

    bool operator==(const ModelParameters&) const = default;
};

}  // namespace veltrana

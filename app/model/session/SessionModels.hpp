#pragma once

#include <string>
#include <vector>

#include "Core/Protocols/TelemetryProtocols.hpp"

namespace veltrana::app {

// The model names the sessions fly, each once, in session order; sessions
// without a name add none.
std::vector<std::string> sessionModelNames(const std::vector<const TelemetrySessionProtocol*>& sessions);
// Whether the sessions fly more than one model.
bool sessionsFlySeveralModels(const std::vector<const TelemetrySessionProtocol*>& sessions);

}  // namespace veltrana::app

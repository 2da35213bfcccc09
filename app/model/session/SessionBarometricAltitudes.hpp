#pragma once

#include "Generators/Common/BarometricAltitudes.hpp"
#include "model/session/SessionDataIndex.hpp"

namespace veltrana::app {

// The session's barometric altitudes as the engine judges them for the
// exports (a glitch is no reading): the grid and the data summary read them
// so, as the graph and the CSV do.
BarometricAltitudes sessionBarometricAltitudes(const TelemetryParserProtocol& parser,
                                               const SessionSensorIndex& sensors);

}  // namespace veltrana::app

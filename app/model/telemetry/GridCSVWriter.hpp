#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Metadata/ParameterRegistryManager.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "model/session/SessionDataIndex.hpp"
#include "model/gridrows/GridColumns.hpp"

namespace veltrana {
class ConfigurationManager;
}

namespace veltrana::app {

// The grid page's rows of one session as a CSV table: "Time" and the
// columns the grid shows for the enabled columns, under the grid's titles,
// then one line per grid row, each cell what the grid shows in it. Where
// every filled cell of a column is a number with one unit after it, the unit
// goes into the title and the cells hold the numbers. Touches no view-model
// state, so it runs in the background on copies of the index and the
// columns.
struct GridCSVInput {
    int sessionNumber = 1;
    // The session's records by sensor byte, each list in file order.
    SessionSensorIndex sensorIndex;
    std::vector<GridColumnSpec> enabledColumns;
    std::uint32_t timeBucketCS = 100;  // 10 ms ticks; 0 counts as 1
    bool trimToSessionTime = false;
    // The grid's units and the model's pole count, as the page uses them.
    bool metric = true;
    std::optional<int> motorPoles;
    // Converts the configured fields as the grid does; none leaves them to
    // the grid's fixed rules.
    std::shared_ptr<const ParameterRegistryManager> registry;
    // Where distances are measured from when a receiver sends none, as the
    // grid does; none leaves such cells empty.
    std::optional<HomePosition> home;
};

// The table's text; nothing when the session has no records or none inside
// its time range (when trimming), so there is nothing worth a file.
// `configManager` answers the time range; without one nothing is trimmed.
std::optional<std::string> buildGridCSV(const std::shared_ptr<TelemetryParserProtocol>& parser,
                                        const GridCSVInput& input,
                                        const std::shared_ptr<ConfigurationManager>& configManager);

// Builds the table and writes it atomically to `destination`. Throws
// std::runtime_error with the reason when there is nothing to write, or
// when `stillWanted` says no once the table is built (the log it came from
// was closed meanwhile), and FileWriteError when the file cannot be written.
void writeGridCSV(const std::shared_ptr<TelemetryParserProtocol>& parser, const GridCSVInput& input,
                  const std::shared_ptr<ConfigurationManager>& configManager, const std::string& destination,
                  const std::function<bool()>& stillWanted = {});

// "%d:%06.3f" of whole minutes and the remaining seconds of a record time.
std::string gridTimeCell(std::uint32_t timestamp);

}  // namespace veltrana::app

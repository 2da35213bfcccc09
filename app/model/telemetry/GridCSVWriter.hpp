#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Metadata/ParameterRegistryManager.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "session/SessionDataIndex.hpp"
#include "telemetry/GridColumns.hpp"

namespace veltrana {
class ConfigurationManager;
}

namespace veltrana::app {

// The grid page's rows of one session as a CSV table: "Time" and the
// enabled columns' display names with the unit of their values, then one line per time bucket of the
// busiest sensor (the timeline), each column holding its sensor's first
// value at or after the line's instant. Touches no view-model state, so it
// runs in the background on copies of the index and the columns.
struct GridCSVInput {
    int sessionNumber = 1;
    // The session's records by sensor byte, each list in file order.
    std::map<std::uint8_t, std::vector<const TelemetryRecordProtocol*>> sensorIndex;
    std::vector<GridColumnSpec> enabledColumns;
    std::uint32_t timeBucketCS = 100;  // 10 ms ticks; 0 counts as 1
    bool trimToSessionTime = false;
    // Names the units of the columns the fixed rules do not cover; none
    // leaves such columns marked as raw values.
    std::shared_ptr<const ParameterRegistryManager> registry;
    // Where distances are measured from when a receiver sends none, as the
    // grid does; none leaves such cells empty.
    std::optional<HomePosition> home;
};

// The unit of the values a column's cells hold, as its title shows it in
// brackets: fixed for the fields the writer converts itself, else the
// registry's unit of the field (scaled as the record stores it), "raw"
// when nothing says what the numbers are, and empty for a field the
// registry knows to have no unit. `sample` is a decoded record of the
// column's sensor, when there is one.
QString gridCSVColumnUnit(const GridColumnSpec& column, std::uint8_t sensorID, const SensorPayload* sample,
                          const ParameterRegistryManager* registry);

// The table's text; nothing when the session has no records or none inside
// its time range (when trimming), so there is nothing worth a file.
// `configManager` answers the time range; without one nothing is trimmed.
std::optional<std::string> buildGridCSV(const TelemetryParserProtocol& parser, const GridCSVInput& input,
                                        const ConfigurationManager* configManager);

// Builds the table and writes it atomically to `destination`. Throws
// std::runtime_error with the reason when there is nothing to write, and
// FileWriteError when the file cannot be written.
void writeGridCSV(const TelemetryParserProtocol& parser, const GridCSVInput& input,
                  const ConfigurationManager* configManager, const std::string& destination);

// The sensor bytes a column's sensor name stands for, in the order they are
// tried (RX columns: 0xFF, then 0x7F); empty for a name the grid does not know.
std::vector<std::uint8_t> gridSensorIDs(const QString& sensorName);

// "%d:%06.3f" of whole minutes and the remaining seconds of a record time.
std::string gridTimeCell(std::uint32_t timestamp);

}  // namespace veltrana::app

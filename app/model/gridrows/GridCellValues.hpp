#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Core/Metadata/MetadataValueExtractor.hpp"
#include "Core/Metadata/ParameterRegistryManager.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "model/gridrows/GridSensorLists.hpp"
#include "model/session/SessionDataIndex.hpp"

namespace veltrana {
class BarometricAltitudes;
}

namespace veltrana::app {

// What turning a record into cell text reads: the open log, the grid
// session's searchable sensor lists, the units and the model's pole count,
// the session's home position and the parameter registry (none or an
// unloaded one: every configured cell takes the fixed fallbacks), and the
// session's GPS fixes as the engine reads them, which decide where the model
// was as they do for the map and the exports (none: a location's own
// position decides, as when sampling columns).
struct GridCellContext {
    const TelemetryParserProtocol* parser = nullptr;
    const GridSensorLists* sensors = nullptr;
    const SessionGPSFixes* gpsFixes = nullptr;
    // The session's barometric altitudes as the engine judges them (none:
    // every measured altitude is a reading).
    const BarometricAltitudes* barometric = nullptr;
    bool metric = true;
    std::optional<int> motorPoles;
    std::optional<HomePosition> home;
    std::shared_ptr<const ParameterRegistryManager> registry;
};

// Counts the decodes and lookups behind one rebuild.
struct GridCellCounters {
    std::size_t searches = 0;
    std::size_t parses = 0;
};

// Text of a configured column's cell; none is an empty cell.
std::optional<QString> extractFieldValue(const GridCellContext& context, RecordView record,
                                         const QString& fieldName);

// Text of a "COMPUTED" column: only the heading from home has one.
std::optional<QString> extractComputedFieldValue(const GridCellContext& context, const QString& fieldName,
                                                 std::uint32_t timestamp);

// Latitude and longitude texts of a GPS location record.
std::optional<std::pair<QString, QString>> extractLatLon(const GridCellContext& context,
                                                         RecordView record);

// A one-cell summary of a whole record ("-" without a payload).
QString formatSensorValue(const GridCellContext& context, RecordView record);

// Configuration sensor name (any case) to TLM sensor id.
std::optional<std::uint8_t> gridSensorID(const QString& sensorName);
// The sensor bytes a column's sensor name stands for, in the order they are
// tried (RX columns: 0xFF, then 0x7F); empty for a name the grid does not know.
std::vector<std::uint8_t> gridSensorIDs(const QString& sensorName);
// The record ids a column of this sensor reads, in the order searched:
// receivers and the standard status also arrive under the ids older radios
// write (0x7F, 0xFE), which the column would otherwise never find.
std::vector<std::uint8_t> gridRecordSensorIDs(std::uint8_t sensorID);
// TLM sensor id to column title.
QString gridSensorName(std::uint8_t sensorID);
// "0x%02X".
QString gridSensorKey(std::uint8_t sensorID);

}  // namespace veltrana::app

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"

namespace veltrana {

// Writes one session as a comma-separated table sampled at the CSV summary's
// time bucket: "Time", then one column per field of the summary's columns.
// Rows are limited to the session's configured time range; column titles
// come from the configuration's column names, each followed by its unit.
class CSVGenerator {
public:
    // What a table's lengths, speeds and temperatures are written in, as the
    // grid shows them: m, km/h and °C, or ft, mph and °F.
    enum class Units { metric, imperial };

    // Writes the table to `destination` (atomically, replacing any file);
    // true once written. A session without records, an inverted time range
    // and a range with no data end with a log line, no file and false.
    // Throws FileWriteError when the file cannot be written and
    // std::filesystem::filesystem_error when the written file cannot be
    // examined.
    static bool exportSession(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
                              const UnifiedConfig::CSVSummary& config, const ConfigurationManager* configManager,
                              const std::string& destination, OutputLogger& output, Units units = Units::metric);

    // The unit a column's title carries in a table of `units` ("m", "km/h",
    // "V"); empty for a count or a value without one. The sensor and field
    // are compared as fieldReader compares them.
    static std::string columnUnit(std::string_view sensor, std::string_view field, Units units);

    // The table of a session when the configuration holds no CSV summary:
    // every field this writer reads of the sensors the session holds, in the
    // order the grid offers them, one row a second. A first export on a fresh
    // install thus writes what the log has rather than nothing.
    static UnifiedConfig::CSVSummary defaultSummary(const TelemetryParserProtocol& parser, int sessionNumber);

    // A cell as written: unchanged, unless it holds a comma, a double quote,
    // a carriage return or a line feed; then it is quoted, inner quotes
    // doubled, so a user's column title never shifts the columns.
    static std::string csvCell(std::string_view text);

    // The value of a summary column in a state: the sensor is compared upper-
    // cased and the field lower-cased; nothing for an absent value or a
    // column the state does not know.
    // The reader of one (sensor, field) column; null for a pair no state
    // field answers. getFieldValue is it applied once.
    using FieldReader = std::optional<double> (*)(const TelemetryState& state);
    static FieldReader fieldReader(std::string_view sensor, std::string_view field);
    static std::optional<double> getFieldValue(const TelemetryState& state, std::string_view sensor,
                                               std::string_view field);

    // Whole minutes, two-digit seconds and two-digit hundredths ("2:05.50"),
    // the hundredths truncated as the per-log file's times are.
    static std::string timeCell(double seconds);
    // "%.6f" without trailing zeros and without a trailing point.
    static std::string valueCell(double value);
};

}  // namespace veltrana

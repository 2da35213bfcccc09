#pragma once

#include <QString>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Configuration/FrSkyMappingConfig.hpp"
#include "Parsers/FrSky/FrSkySession.hpp"

namespace veltrana::app {

class ConsoleLogger;

// A CSV column and the mapping key the reader's mapping file gives it.
struct FrSkyColumnMapping {
    std::string frSkyColumn;
    std::string veltraSensor;
    bool operator==(const FrSkyColumnMapping&) const = default;
};

struct FrSkyColumnCapture {
    std::vector<std::string> allColumns;  // header cells in file order, as the reader names them
    std::vector<FrSkyColumnMapping> mappings;
};

// Reads the file's header line as the FrSky reader reads it
// (FrSkyParser::headerColumns). None when the file cannot be read or has no
// header: the caller then keeps what it had.
std::optional<FrSkyColumnCapture> captureFrSkyColumnMappings(const std::string& path,
                                                             const FrSkyMappingConfig& mappingConfig);

// The mapping keys the first ten records of a session hold values for.
std::set<std::string> frSkyFriendlyNamesWithData(const FrSkySession& session);

// The columns that produced data in the first records of the first session,
// plus the date and time columns. The column meanings come from the per-log
// file when it holds any, else from the cross-reference.
std::set<std::string> detectParsedFrSkyColumns(const std::vector<FrSkySession>& sessions,
                                               const std::vector<std::string>& allColumns,
                                               const std::optional<std::string>& tcfPath, ConsoleLogger& console);

}  // namespace veltrana::app

#pragma once

#include <QString>
#include <QUuid>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace veltrana {
class ConfigurationManager;
}

namespace veltrana::app {

class ConsoleLogger;

// The per-log file's record of what each FrSky CSV column means lives under
// this key: column header → mapping key ("" = unmapped).
inline constexpr const char* kFrSkyColumnMappingsKey = "frSkyColumnMappings";
// The cross-reference shipped with the application, giving the first meaning
// of every header it knows.
inline constexpr const char* kFrSkyColumnXRefFileName = "FrSkyColumnXRef.json";

using FrSkyColumnKeyMap = std::map<std::string, std::string>;

// The loaded cross-reference: lookups by header ignoring letter case.
class CaseInsensitiveXRef {
public:
    explicit CaseInsensitiveXRef(const std::map<std::string, std::string>& mappings);
    std::optional<std::string> lookup(const std::string& header) const;

private:
    std::map<std::string, std::string> byFoldedHeader_;
};

// One row of the FrSky settings table.
struct FrSkyCSVMappingRow {
    QUuid id;
    QString frSkyColumn;
    std::optional<QString> mappingKey;
    std::optional<QString> sensorName;
    std::optional<QString> fieldName;
    bool parsedSuccessfully = false;
};

// The bundled cross-reference, or none (with a console line) when it is
// missing or unusable.
std::optional<CaseInsensitiveXRef> loadFrSkyColumnXRef(ConsoleLogger& console);

// Each header's key from the cross-reference ("" when it lists none, or for
// every header without a usable cross-reference). Writes no file.
FrSkyColumnKeyMap performInitialFrSkyMapping(const std::vector<std::string>& csvColumns, ConsoleLogger& console);

// The engine-side sensor and field a mapping key stands for, for display.
QString mappingKeyToTLMSensor(const QString& mappingKey);

// The per-log file's column mapping when it holds an object of texts; an
// empty map for another shape; none with `problem` set when it cannot be
// read or parsed.
std::optional<FrSkyColumnKeyMap> readStoredFrSkyMappings(const std::string& tcfPath, std::string* problem);

// Rows for the settings page, in display order. Reads the per-log file (when
// given) on every call; writes nothing.
std::vector<FrSkyCSVMappingRow> getFrSkyCSVMappings(const std::vector<std::string>& allColumns,
                                                    const std::set<std::string>& parsedColumns,
                                                    const std::optional<std::string>& tcfPath,
                                                    ConsoleLogger& console);

// Drops stored mappings of headers the open log lacks.
void cleanupFrSkyMappingsAfterParsing(const std::optional<std::string>& tcfPath,
                                      const std::vector<std::string>& allColumns, ConsoleLogger& console);

// Sets one column's mapping ("" clears it) and reloads the configuration
// manager from the file. True when the change was stored and reloaded: the
// caller then bumps its change counter (and says so on standard output).
bool updateFrSkyMapping(const std::optional<std::string>& tcfPath, const std::string& frSkyColumn,
                        const std::string& mappingKey, ConfigurationManager& configManager, ConsoleLogger& console);

}  // namespace veltrana::app

/*
 * Keeps the link between FrSky CSV headers and mapping keys: it reads the link from the per-log
 * JSON file, falls back to the bundled cross-reference when that gives no entries, and builds the
 * settings rows from the result. Two functions change the per-log file, one dropping entries for
 * absent headers and one setting a single entry; both do so inside a callback given to
 * editPerLogFile and report afterwards from what the callback noted. Apart from a constant display
 * table nothing is cached here, so each call works from the files as they are at that time.
 */
#include "model/session/FrSkyColumnMapping.hpp"

#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Configuration/PerLogFileEdit.hpp"
#include "Core/Support/FileReading.hpp"
#include "Core/Support/LetterCase.hpp"
#include "Core/Support/ResourceLocator.hpp"
#include "model/logging/ConsoleLogger.hpp"

namespace veltrana::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

void printLine(const std::string& line) {
    // The flush makes the line appear at once even when standard output is a pipe or a file and
    // therefore buffered.
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// An object whose members are all texts, as a map; none for any other shape.
std::optional<FrSkyColumnKeyMap> textObject(const OrderedJson& node) {
    if (!node.is_object()) return std::nullopt;
    FrSkyColumnKeyMap map;
    for (const auto& [name, value] : node.items()) {
        // One member that is not text rejects the whole object, so callers do not work with a
        // partly read mapping.
        if (!value.is_string()) return std::nullopt;
        map.emplace(name, value.get<std::string>());
    }
    return map;
}

bool isOneOf(const QString& text, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return text == QLatin1String(n); });
}

// Date first, then time, then mapped and parsed, mapped, unmapped; then by header.
int headerRank(const FrSkyCSVMappingRow& row) {
    // The three spellings are compared exactly: "dAtE" gets rank 2 and is sorted among the
    // ordinary columns.
    if (isOneOf(row.frSkyColumn, {"Date", "date", "DATE"})) return 0;
    if (isOneOf(row.frSkyColumn, {"Time", "time", "TIME"})) return 1;
    return 2;
}

int mappingRank(const FrSkyCSVMappingRow& row) {
    // Rank 2 is for a row without a key, 0 for a mapped column that produced data and 1 for a
    // mapped column that did not.
    if (!row.mappingKey) return 2;
    return row.parsedSuccessfully ? 0 : 1;
}

}  // namespace

CaseInsensitiveXRef::CaseInsensitiveXRef(const std::map<std::string, std::string>& mappings) {
    // When two headers fold to the same text, the later one in the map's order overwrites the
    // earlier.
    for (const auto& [header, key] : mappings) byFoldedHeader_[foldCase(header)] = key;
}

// Folds the header the same way as the constructor did, otherwise the keys would not meet. None
// means the header is not listed; a header listed with an empty key gives "" instead.
std::optional<std::string> CaseInsensitiveXRef::lookup(const std::string& header) const {
    auto found = byFoldedHeader_.find(foldCase(header));
    if (found == byFoldedHeader_.end()) return std::nullopt;
    return found->second;
}

std::optional<CaseInsensitiveXRef> loadFrSkyColumnXRef(ConsoleLogger& console) {
    const std::optional<std::string> path = ResourceLocator::find(kFrSkyColumnXRefFileName);
    if (!path) {
        console.log(QStringLiteral("FrSkyColumnXRef.json not found in bundle"), LogCategory::warning);
        return std::nullopt;
    }
    OrderedJson document;
    // Reading and parsing share one handler, so a file that cannot be read and one that is not
    // JSON both end in the error line below.
    try {
        document = parseJsonDocument(readFileBytes(*path, kConfigurationFileSizeLimit));
    } catch (const std::exception& error) {
        console.log(QStringLiteral("Error loading FrSkyColumnXRef.json: ") + QString::fromUtf8(error.what()),
                    LogCategory::error);
        return std::nullopt;
    }
    std::optional<FrSkyColumnKeyMap> mappings;
    // The member is checked for first, so a document without it leaves the map unset and is
    // reported as unusable below.
    if (document.is_object() && document.contains("mappings")) mappings = textObject(document["mappings"]);
    if (!mappings) {
        console.log(QStringLiteral("Failed to parse FrSkyColumnXRef.json"), LogCategory::warning);
        return std::nullopt;
    }
    return CaseInsensitiveXRef(*mappings);
}

FrSkyColumnKeyMap performInitialFrSkyMapping(const std::vector<std::string>& csvColumns, ConsoleLogger& console) {
    FrSkyColumnKeyMap result;
    // Loaded once for the whole list, and again on the next call. When it is missing, the loader
    // has already logged that, so the loop stays silent.
    const std::optional<CaseInsensitiveXRef> xref = loadFrSkyColumnXRef(console);
    for (const std::string& header : csvColumns) {
        if (!xref) {
            // The header is entered even without a key, so the result is empty only when there are
            // no columns. Repeated headers share one entry.
            result[header] = "";
            continue;
        }
        if (std::optional<std::string> key = xref->lookup(header)) {
            result[header] = *key;
            console.log(QStringLiteral("Mapped '%1' -> '%2'").arg(qs(header), qs(*key)), LogCategory::debug);
        } else {
            result[header] = "";
            console.log(QStringLiteral("No mapping found for '%1'").arg(qs(header)), LogCategory::debug);
        }
    }
    return result;
}

QString mappingKeyToTLMSensor(const QString& key) {
    // Built on the first call and kept. getFrSkyCSVMappings splits these texts at the dot into
    // sensor and field, so a new entry needs the form "SENSOR.field", or no dot when there is no
    // single field to show.
    static const std::map<QString, QString> table = {
        {"gps_altitude", "GPS_LOC.altitude"},
        {"gps_latitude", "GPS_LOC.latitude"},
        {"gps_longitude", "GPS_LOC.longitude"},
        {"gps_combined_lat_lon", "GPS_LOC (combined)"},
        {"gps_combined_lon_lat", "GPS_LOC (combined)"},
        {"gps_course", "GPS_LOC.course"},
        {"gps_speed", "GPS_STATS.speed"},
        {"gps_satellites", "GPS_STATS.numSats"},
        {"barometer_altitude", "VARIO_ALTIMETER.altitude"},
        {"vertical_speed", "VARIO_ALTIMETER.climbRate"},
        {"rssi_primary", "STANDARD_TELEM.dBm_A"},
        {"rssi_secondary", "STANDARD_TELEM.RSSI"},
        {"vfr_primary", "STANDARD_TELEM.linkQuality"},
        {"vfr_secondary", "STANDARD_TELEM.downlinkQuality"},
        {"link_snr", "STANDARD_TELEM.linkSNR"},
        {"rf_mode", "STANDARD_TELEM.rfMode"},
        {"downlink_rssi", "STANDARD_TELEM.downlinkRSSI"},
        {"downlink_snr", "STANDARD_TELEM.downlinkSNR"},
        {"rx_antenna", "STANDARD_TELEM.antenna"},
        {"rx1_frameloss", "RX_TELEM.rx1_frameloss"},
        {"rx2_frameloss", "RX_TELEM.rx2_frameloss"},
        {"rx3_frameloss", "RX_TELEM.rx3_frameloss"},
        {"rx4_frameloss", "RX_TELEM.rx4_frameloss"},
        {"rx_combined_frameloss", "RX_TELEM.rxCombined_frameloss"},
        {"rx_voltage", "RX_TELEM.rxVoltage"},
        {"tx_voltage", "STANDARD_TELEM.voltage"},
        {"current", "ESC.current"},
        {"battery_voltage", "ESC.voltage"},
        {"fuel_percent", "ESC.fuelPercent"},
        {"rf_power", "STANDARD_TELEM.rfPower"},
        {"accel_x", "ACCELEROMETER.gForceX"},
        {"accel_y", "ACCELEROMETER.gForceY"},
        {"accel_z", "ACCELEROMETER.gForceZ"},
        {"temp_1", "STANDARD_TELEM.temperature"},
        {"temp_2", "STANDARD_TELEM.temperature"},
        {"lipo_cell_1", "SMART_BATTERY (cell voltage)"},
        {"lipo_cell_2", "SMART_BATTERY (cell voltage)"},
        {"lipo_cell_3", "SMART_BATTERY (cell voltage)"},
        {"lipo_cell_4", "SMART_BATTERY (cell voltage)"},
        {"lipo_cell_5", "SMART_BATTERY (cell voltage)"},
        {"lipo_cell_6", "SMART_BATTERY (cell voltage)"},
        {"lipo_cell_7", "SMART_BATTERY (cell voltage)"},
        {"lipo_cell_8", "SMART_BATTERY (cell voltage)"},
        {"distance", "GPS_STATS.distance"},
        {"gps_distance", "GPS_STATS.distance"},
        {"gps_heading_to_model", "COMPUTED.gpsHeadingToModel"},
    };
    auto found = table.find(key);
    return found == table.end() ? QStringLiteral("(unmapped)") : found->second;
}

std::optional<FrSkyColumnKeyMap> readStoredFrSkyMappings(const std::string& tcfPath, std::string* problem) {
    OrderedJson document;
    try {
        document = parseJsonDocument(readFileBytes(tcfPath, kConfigurationFileSizeLimit));
    } catch (const std::exception& error) {
        // Callers that do not want the reason pass null.
        if (problem) *problem = error.what();
        return std::nullopt;
    }
    // A readable file without the member is no failure: it gives an empty map, which callers take
    // as the cue to use the cross-reference.
    if (!document.is_object() || !document.contains(kFrSkyColumnMappingsKey)) return FrSkyColumnKeyMap{};
    return textObject(document[kFrSkyColumnMappingsKey]).value_or(FrSkyColumnKeyMap{});
}

std::vector<FrSkyCSVMappingRow> getFrSkyCSVMappings(const std::vector<std::string>& allColumns,
                                                    const std::set<std::string>& parsedColumns,
                                                    const std::optional<std::string>& tcfPath,
                                                    ConsoleLogger& console) {
    std::vector<FrSkyCSVMappingRow> rows;
    // Returns before the file or the cross-reference is touched, so no columns also means no
    // console lines.
    if (allColumns.empty()) return rows;
    FrSkyColumnKeyMap mapping;
    if (tcfPath) {
        std::string problem;
        if (std::optional<FrSkyColumnKeyMap> stored = readStoredFrSkyMappings(*tcfPath, &problem)) {
            mapping = std::move(*stored);
        } else {
            console.log(QStringLiteral("Failed to load FrSky mappings from TCF: ") + qs(problem), LogCategory::warning);
        }
    }
    // Reached without a per-log file, after a failed read and with nothing stored. A map with even
    // one entry, also an empty-text one, is used as it stands and is not filled up from the
    // cross-reference.
    if (mapping.empty()) mapping = performInitialFrSkyMapping(allColumns, console);

    for (const std::string& header : allColumns) {
        FrSkyCSVMappingRow row;
        // The identifier is new on every call, so rows of two calls can only be matched by their
        // column.
        row.id = QUuid::createUuid();
        row.frSkyColumn = qs(header);
        auto key = mapping.find(header);
        // A header that is missing from the map and one stored with "" look the same here: both
        // leave the key, sensor and field unset and the parsed flag false.
        if (key != mapping.end() && !key->second.empty()) {
            row.mappingKey = qs(key->second);
            // "ESC.current" gives sensor "ESC" and field "current". "GPS_LOC (combined)" has no
            // dot and becomes the sensor alone, as does "(unmapped)" for a key the table lacks.
            const QStringList pieces = mappingKeyToTLMSensor(*row.mappingKey).split(QLatin1Char('.'), Qt::SkipEmptyParts);
            if (!pieces.isEmpty()) row.sensorName = pieces.front();
            if (pieces.size() > 1) row.fieldName = pieces[1];
            row.parsedSuccessfully = parsedColumns.count(header) > 0;
        }
        rows.push_back(std::move(row));
    }
    // Being stable, the sort leaves several date columns, or several time columns, in file order.
    std::stable_sort(rows.begin(), rows.end(), [](const FrSkyCSVMappingRow& a, const FrSkyCSVMappingRow& b) {
        if (headerRank(a) != headerRank(b)) return headerRank(a) < headerRank(b);
        // Both rows have the same date or time rank here. Answering false both ways makes them
        // equal, which keeps the mapping rank and the name out of their order.
        if (headerRank(a) < 2) return false;
        if (mappingRank(a) != mappingRank(b)) return mappingRank(a) < mappingRank(b);
        // By Unicode scalar value: UCS-4 code points compare in that order.
        return a.frSkyColumn.toUcs4() < b.frSkyColumn.toUcs4();
    });
    return rows;
}

void cleanupFrSkyMappingsAfterParsing(const std::optional<std::string>& tcfPath,
                                      const std::vector<std::string>& allColumns, ConsoleLogger& console) {
    if (!tcfPath || allColumns.empty()) return;
    std::size_t kept = 0;
    std::string problem;
    const JsonFileEditResult result = editPerLogFile(*tcfPath, [&](JsonFileContent& content) {
        // These states are reported as a problem. Valid JSON that is not an object, or that holds
        // no usable mapping, falls through to the checks below and ends without a message.
        if (content.state == JsonFileState::missing || content.state == JsonFileState::unreadable ||
            content.state == JsonFileState::notJson) {
            problem = content.problem.empty() ? std::string("The file does not exist.") : content.problem;
            return false;
        }
        if (content.state != JsonFileState::object || !content.root.contains(kFrSkyColumnMappingsKey)) return false;
        std::optional<FrSkyColumnKeyMap> stored = textObject(content.root[kFrSkyColumnMappingsKey]);
        if (!stored) return false;
        OrderedJson reduced = OrderedJson::object();
        // Headers must match exactly, letter case included. With stored A, B, C and a log of A, C,
        // the entries A and C remain; if none remain, the stored object is empty and later reads
        // go to the cross-reference.
        for (const auto& [column, key] : *stored) {
            if (std::find(allColumns.begin(), allColumns.end(), column) != allColumns.end()) reduced[column] = key;
        }
        // The count must be taken before the object is moved into the document on the next line.
        kept = reduced.size();
        content.root[kFrSkyColumnMappingsKey] = std::move(reduced);
        return true;
    });
    // An error from the edit itself takes the place of anything the callback noted.
    if (result.failed()) problem = result.error;
    if (!problem.empty()) {
        console.log(QStringLiteral("Failed to clean up FrSky mappings: ") + qs(problem), LogCategory::warning);
    } else if (result.written()) {
        console.log(QStringLiteral("Cleaned up FrSky mappings: %1 columns").arg(kept), LogCategory::info);
    }
}

bool updateFrSkyMapping(const std::optional<std::string>& tcfPath, const std::string& frSkyColumn,
                        const std::string& mappingKey, ConfigurationManager& configManager, ConsoleLogger& console) {
    printLine("[DEBUG] updateFrSkyMapping called: column=" + frSkyColumn + ", mappingKey=" + mappingKey);
    if (!tcfPath) {
        console.log(QStringLiteral("Cannot update FrSky mapping: no TCF file loaded"), LogCategory::error);
        printLine("[DEBUG] No TCF file URL available");
        return false;
    }
    // Returns false so that the failure paths below can log and leave in one statement.
    auto fail = [&](const std::string& description) {
        console.log(QStringLiteral("Failed to update FrSky mapping: ") + qs(description), LogCategory::error);
        printLine("[DEBUG] Error updating mapping: " + description);
        return false;
    };
    bool notAnObject = false;
    std::string problem;
    const JsonFileEditResult result = editPerLogFile(*tcfPath, [&](JsonFileContent& content) {
        // Noted separately because this case has its own console message and prints no debug line.
        if (content.state == JsonFileState::notObject) {
            notAnObject = true;
            return false;
        }
        if (content.state != JsonFileState::object) {
            problem = content.problem.empty() ? std::string("The file does not exist.") : content.problem;
            return false;
        }
        // Indexing creates the member when it is absent. That new value is not an object, so the
        // next line turns it into one, as it does with a stored value of another shape.
        OrderedJson& mappings = content.root[kFrSkyColumnMappingsKey];
        if (!mappings.is_object()) mappings = OrderedJson::object();
        // Clearing stores "" instead of erasing the entry. The map therefore stays non-empty, and
        // readers do not fall back to the cross-reference, which could map the column again.
        mappings[frSkyColumn] = mappingKey;
        return true;
    });
    if (notAnObject) {
        console.log(QStringLiteral("Failed to parse TCF as JSON"), LogCategory::error);
        return false;
    }
    // The edit's own error is looked at first; an edit that did not fail but wrote nothing was
    // turned down by the callback, which left the reason in problem.
    if (result.failed()) return fail(result.error);
    if (!result.written()) return fail(problem);
    try {
        configManager.loadConfiguration(*tcfPath);
    } catch (const std::exception& error) {
        // The file keeps the new mapping; only the reload failed.
        return fail(error.what());
    }
    if (!mappingKey.empty()) {
        console.log(QStringLiteral("Updated FrSky mapping: %1 -> %2").arg(qs(frSkyColumn), qs(mappingKey)),
                    LogCategory::info);
        printLine("[DEBUG] Successfully updated mapping: " + frSkyColumn + " -> " + mappingKey);
    } else {
        console.log(QStringLiteral("Cleared FrSky mapping for column: ") + qs(frSkyColumn), LogCategory::info);
        printLine("[DEBUG] Successfully cleared mapping for " + frSkyColumn);
    }
    return true;
}

}  // namespace veltrana::app

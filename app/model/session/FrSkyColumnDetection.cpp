/*
 * Finds out which columns an FrSky CSV log has and which of them yielded data. One path needs only
 * the log's path: it reads enough text to reach the header line, then resolves the columns against
 * the mapping configuration. The other starts from sessions already parsed: it collects the
 * mapping keys that hold values in the first records and turns them back into column names through
 * the stored mapping or the cross-reference. No state is kept between calls.
 */
#include "model/session/FrSkyColumnDetection.hpp"

#include <QStringList>

#include <algorithm>
#include <cstdio>

#include "Core/Support/FileReading.hpp"
#include "Core/Support/LetterCase.hpp"
#include "Parsers/FrSky/FrSkyLineReading.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/session/FrSkyColumnMapping.hpp"

namespace veltrana::app {

namespace {

// The first source of an optional mapping entry that is a header exactly.
std::optional<std::string> exactSource(const std::optional<FrSkyMappingConfig::SourceMapping>& entry,
                                       const std::vector<std::string>& headers) {
    if (!entry) return std::nullopt;
    // The order of the sources decides, not that of the columns: with sources A, B and headers B,
    // A the result is A.
    for (const std::string& source : entry->sources) {
        if (std::find(headers.begin(), headers.end(), source) != headers.end()) return source;
    }
    return std::nullopt;
}

QString joinedSorted(const std::set<std::string>& names) {
    QStringList list;
    for (const std::string& name : names) list.push_back(QString::fromStdString(name));
    return list.join(QStringLiteral(", "));
}

// The log's text up to the end of its first line that is not blank (or its
// end): the header is all that is looked at, and a log can be gigabytes,
// most of them a failed copy's filler.
std::string headerText(const std::string& path) {
    const ReadFileHandle file = openRegularFile(path, UINT64_MAX);
    std::string text;
    char block[65536];
    // The size is checked before the read, so the text can pass the limit by a little less than
    // one block.
    while (text.size() < kConfigurationFileSizeLimit) {
        const std::size_t got = std::fread(block, 1, sizeof block, file.get());
        // Reading nothing ends the loop, so a header without a closing line break is still
        // returned.
        if (got == 0) break;
        text.append(block, got);
        // For "\r\n\nDate,Time\n" the first text is at index 3 and the break after it ends the
        // loop. Data rows from the same block stay in the text; the caller uses only the first
        // line.
        const auto firstText = text.find_first_not_of("\r\n");
        if (firstText != std::string::npos && text.find('\n', firstText) != std::string::npos) break;
    }
    return text;
}

}  // namespace

std::optional<FrSkyColumnCapture> captureFrSkyColumnMappings(const std::string& path,
                                                             const FrSkyMappingConfig& mappingConfig) {
    // Declared outside the try block because the header found below is a view into this text.
    std::string text;
    try {
        text = headerText(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }

    // The header as the reader reads it: its first line that is not empty,
    // cut at any line break, and its names read as the reader reads them
    // (a name with bytes that are not UTF-8 too), so that the columns listed
    // are those the reader mapped.
    std::optional<std::string_view> header;
    frsky::forEachLine(text, [&header](std::string_view line) {
        if (!header) header = line;
    });
    if (!header) return std::nullopt;

    FrSkyColumnCapture capture;
    capture.allColumns = FrSkyParser::headerColumns(*header, mappingConfig);

    const std::vector<std::string>& headers = capture.allColumns;
    // A column that was not found adds no entry. The entries follow the order of the calls below,
    // not the order of the header.
    auto add = [&](const std::optional<std::string>& column, const char* key) {
        if (column) capture.mappings.push_back({*column, key});
    };
    add(mappingConfig.findDateColumn(headers), "timestamp_date");
    add(mappingConfig.findTimeColumn(headers), "timestamp_time");
    add(mappingConfig.findColumn(headers, FrSkyMappingKey::gpsAltitude), "gps_altitude");
    // This key and the combined longitude-latitude one need a header equal to a listed source; the
    // others go through the configuration's own finders.
    add(exactSource(mappingConfig.mappings.barometer_altitude, headers), "barometer_altitude");
    add(mappingConfig.findColumn(headers, FrSkyMappingKey::gpsLatitude), "gps_latitude");
    add(mappingConfig.findColumn(headers, FrSkyMappingKey::gpsLongitude), "gps_longitude");
    add(mappingConfig.findColumn(headers, FrSkyMappingKey::gpsCombinedLatLon), "gps_combined_lat_lon");
    add(exactSource(mappingConfig.mappings.gps_combined_lon_lat, headers), "gps_combined_lon_lat");
    return capture;
}

// One value in the examined records is enough for a key, so a sensor whose first value comes in
// the eleventh record is not reported.
std::set<std::string> frSkyFriendlyNamesWithData(const FrSkySession& session) {
    std::set<std::string> names;
    const std::size_t count = std::min<std::size_t>(10, session.records.size());
    for (std::size_t i = 0; i < count; ++i) {
        const FrSkyRecord& r = session.records[i];
        // The two coordinates do not tell whether they came from separate columns or a combined
        // one, so all four keys are entered. The caller's mapping then picks those the log has
        // columns for.
        if (r.latitude && r.longitude) {
            names.insert({"gps_latitude", "gps_longitude", "gps_combined_lat_lon", "gps_combined_lon_lat"});
        }
        auto add = [&](const std::optional<double>& value, const char* key) {
            // Presence is tested, not the number: a reading of 0.0 counts as data.
            if (value) names.insert(key);
        };
        add(r.gpsAltitude, "gps_altitude");
        add(r.gpsCourse, "gps_course");
        add(r.gpsSpeed, "gps_speed");
        add(r.baroAltitude, "barometer_altitude");
        add(r.verticalSpeed, "vertical_speed");
        add(r.rssiPrimary, "rssi_primary");
        add(r.rssiSecondary, "rssi_secondary");
        add(r.vfrPrimary, "vfr_primary");
        add(r.vfrSecondary, "vfr_secondary");
        add(r.rxVoltage, "rx_voltage");
        add(r.txVoltage, "tx_voltage");
        add(r.current, "current");
        add(r.batteryVoltage, "battery_voltage");
        add(r.fuelPercent, "fuel_percent");
        add(r.rfPower, "rf_power");
        add(r.accelX, "accel_x");
        add(r.accelY, "accel_y");
        add(r.accelZ, "accel_z");
        add(r.temp1, "temp_1");
        add(r.temp2, "temp_2");
        for (std::size_t cell = 0; cell < r.lipoCell.size(); ++cell) {
            if (r.lipoCell[cell]) names.insert("lipo_cell_" + std::to_string(cell + 1));
        }
        add(r.distance, "gps_distance");
        // The reader also reads the satellite count, which the mapping file names so.
        add(r.satellites, "gps_satellites");
        add(r.linkSNR, "link_snr");
        add(r.rfMode, "rf_mode");
        add(r.downlinkRSSI, "downlink_rssi");
        add(r.downlinkSNR, "downlink_snr");
        add(r.antenna, "rx_antenna");
    }
    return names;
}

std::set<std::string> detectParsedFrSkyColumns(const std::vector<FrSkySession>& sessions,
                                               const std::vector<std::string>& allColumns,
                                               const std::optional<std::string>& tcfPath, ConsoleLogger& console) {
    std::set<std::string> parsed;
    // Date and time are taken on the header's word, without looking for data. The set receives the
    // file's own spelling, so a column "DATE" is entered as "DATE".
    for (const char* name : {"date", "time"}) {
        auto found = std::find_if(allColumns.begin(), allColumns.end(),
                                  [&](const std::string& c) { return equalsIgnoringCase(c, name); });
        if (found != allColumns.end()) parsed.insert(*found);
    }

    std::set<std::string> friendlyNames;
    // Without sessions the work goes on with no friendly names, so only date and time can result.
    // A first session without records returns early with the same columns.
    if (!sessions.empty()) {
        if (sessions.front().records.empty()) {
            console.log(QStringLiteral("No FrSky records to check for parsed columns"), LogCategory::info);
            return parsed;
        }
        friendlyNames = frSkyFriendlyNamesWithData(sessions.front());
        console.log(QStringLiteral("Found %1 friendly names with data: %2")
                        .arg(friendlyNames.size())
                        .arg(joinedSorted(friendlyNames)),
                    LogCategory::info);
    }

    FrSkyColumnKeyMap mapping;
    // An unreadable file is treated like one without mappings: both leave the map empty and lead
    // to the cross-reference.
    if (tcfPath) mapping = readStoredFrSkyMappings(*tcfPath, nullptr).value_or(FrSkyColumnKeyMap{});
    if (mapping.empty()) mapping = performInitialFrSkyMapping(allColumns, console);

    for (const auto& [column, key] : mapping) {
        // An unmapped column has the key "", which is not among the friendly names, and so drops
        // out. The header check is needed because a stored mapping can name columns this log
        // lacks.
        if (friendlyNames.count(key) && std::find(allColumns.begin(), allColumns.end(), column) != allColumns.end()) {
            parsed.insert(column);
        }
    }
    console.log(QStringLiteral("Detected %1 successfully parsed FrSky CSV columns (from %2 friendly names)")
                    .arg(parsed.size())
                    .arg(friendlyNames.size()),
                LogCategory::info);
    console.log(QStringLiteral("Parsed CSV columns: ") + joinedSorted(parsed), LogCategory::info);
    return parsed;
}

}  // namespace veltrana::app

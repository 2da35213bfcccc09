#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Configuration/FrSkyError.hpp"

namespace veltrana {

// The quantities a FrSky CSV column can feed, one per candidate list of the
// mapping file except the timestamp. The satellite count comes last: the
// radios' GPS sensors report it, and older mapping files simply lack it.
enum class FrSkyMappingKey : std::uint8_t {
    gpsAltitude,
    gpsLatitude,
    gpsLongitude,
    gpsCombinedLatLon,
    gpsCombinedLonLat,
    gpsCourse,
    gpsSpeed,
    barometerAltitude,
    verticalSpeed,
    rssiPrimary,
    rssiSecondary,
    vfrPrimary,
    vfrSecondary,
    rxVoltage,
    txVoltage,
    current,
    batteryVoltage,
    fuelPercent,
    rfPower,
    accelX,
    accelY,
    accelZ,
    temp1,
    temp2,
    lipoCell1,
    lipoCell2,
    lipoCell3,
    lipoCell4,
    lipoCell5,
    lipoCell6,
    lipoCell7,
    lipoCell8,
    distance,
    gpsSatellites,
    linkSNR,
    rfMode,
    downlinkRSSI,
    downlinkSNR,
    antenna,
};

inline constexpr std::size_t kFrSkyMappingKeyCount = 39;

// All keys in file order.
const std::array<FrSkyMappingKey, kFrSkyMappingKeyCount>& allFrSkyMappingKeys();
// The JSON key of the member ("gps_altitude", ..., "gps_satellites").
std::string_view frSkyMappingJSONKey(FrSkyMappingKey key);
// The name under which the duplicate check reports the member: the JSON key,
// except "distance" for the last one.
std::string_view frSkyMappingCheckName(FrSkyMappingKey key);
// The key of LiPo cell n (1 to 8).
FrSkyMappingKey frSkyLipoCellKey(int cell);

// The loaded FrSkyMapping.json: for each quantity the CSV header names that
// may carry it, in priority order. A plain value; never written back.
struct FrSkyMappingConfig {
    static constexpr const char* kFileName = "FrSkyMapping.json";

    struct TimestampMapping {
        std::vector<std::string> date;
        std::vector<std::string> time;
    };

    struct SourceMapping {
        std::vector<std::string> sources;
    };

    struct Mappings {
        TimestampMapping timestamp;
        SourceMapping gps_altitude;
        SourceMapping gps_latitude;
        SourceMapping gps_longitude;
        SourceMapping gps_combined_lat_lon;
        std::optional<SourceMapping> gps_combined_lon_lat;
        std::optional<SourceMapping> gps_course;
        std::optional<SourceMapping> gps_speed;
        std::optional<SourceMapping> barometer_altitude;
        std::optional<SourceMapping> vertical_speed;
        std::optional<SourceMapping> rssi_primary;
        std::optional<SourceMapping> rssi_secondary;
        std::optional<SourceMapping> vfr_primary;
        std::optional<SourceMapping> vfr_secondary;
        std::optional<SourceMapping> rx_voltage;
        std::optional<SourceMapping> tx_voltage;
        std::optional<SourceMapping> current;
        std::optional<SourceMapping> battery_voltage;
        std::optional<SourceMapping> fuel_percent;
        std::optional<SourceMapping> rf_power;
        std::optional<SourceMapping> accel_x;
        std::optional<SourceMapping> accel_y;
        std::optional<SourceMapping> accel_z;
        std::optional<SourceMapping> temp_1;
        std::optional<SourceMapping> temp_2;
        std::optional<SourceMapping> lipo_cell_1;
        std::optional<SourceMapping> lipo_cell_2;
        std::optional<SourceMapping> lipo_cell_3;
        std::optional<SourceMapping> lipo_cell_4;
        std::optional<SourceMapping> lipo_cell_5;
        std::optional<SourceMapping> lipo_cell_6;
        std::optional<SourceMapping> lipo_cell_7;
        std::optional<SourceMapping> lipo_cell_8;
        std::optional<SourceMapping> distance;  // JSON key "gps_distance"
        std::optional<SourceMapping> gps_satellites;
        // Long-range links' own link readings (older files lack them).
        std::optional<SourceMapping> link_snr;
        std::optional<SourceMapping> rf_mode;
        std::optional<SourceMapping> downlink_rssi;
        std::optional<SourceMapping> downlink_snr;
        std::optional<SourceMapping> rx_antenna;
    };

    struct Located;

    std::string version;
    std::optional<std::string> description;
    Mappings mappings;
    std::optional<std::map<std::string, std::string>> notes;

    // Reads and decodes a mapping file; a leading "~" is the home folder.
    // Throws FileSystemError when the file cannot be read and
    // FrSkyError::invalidMappingConfig when it does not decode.
    static FrSkyMappingConfig load(const std::string& path);

    // Decodes the text of a mapping file; `path` is only quoted in messages.
    static FrSkyMappingConfig decode(std::string_view json, const std::string& path);

    // The file in `directory` when it holds one, else the bundled copy; a file
    // that is found but does not load is an error (no fallback).
    static Located loadDefault(const std::optional<std::string>& directory);

    // The header, as written in `headers`, that the member's candidates pick
    // (first candidate first, letter case ignored), or nothing.
    std::optional<std::string> findColumn(const std::vector<std::string>& headers, FrSkyMappingKey key) const;
    std::optional<std::string> findDateColumn(const std::vector<std::string>& headers) const;
    std::optional<std::string> findTimeColumn(const std::vector<std::string>& headers) const;

    // The candidate list of a member, or nullptr for an absent optional member.
    const std::vector<std::string>* candidates(FrSkyMappingKey key) const;
    const SourceMapping* sourceMapping(FrSkyMappingKey key) const;

    // Throws FrSkyError::duplicateMappingSource when a header name is listed
    // more than once anywhere in the file.
    void validate() const;
};

struct FrSkyMappingConfig::Located {
    FrSkyMappingConfig config;
    std::string path;
};

// The column-matching rule of the mapping file: candidates in order, each
// tried against the headers from first to last, letter case ignored.
std::optional<std::string> matchFrSkyColumn(const std::vector<std::string>& headers,
                                            const std::vector<std::string>& candidates);

}  // namespace veltrana

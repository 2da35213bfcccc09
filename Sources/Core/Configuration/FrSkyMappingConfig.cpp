/*
 * Loads the FrSky mapping file and answers which CSV column holds a given sensor value.
 * loadDefault picks a file, load reads it and decode parses it into a config, turning internal
 * DecodeFailure exceptions into FrSkyError on the way out. The kKeys table drives decoding, the
 * name lookups and the duplicate check, while two slot functions tie each key to its member in the
 * mappings. Column searches go through matchFrSkyColumn. Loading does not call validate(), so a
 * caller that wants duplicate names rejected has to call it.
 */
#include "Core/Configuration/FrSkyMappingConfig.hpp"
#include "Core/Support/FileReading.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "Core/Support/DomainError.hpp"
#include "Core/Support/LetterCase.hpp"
#include "Core/Support/ResourceLocator.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace veltrana {
namespace {

// The two names can differ: jsonKey is the member looked up in the file, checkName the one printed
// by validate(). In the table they part only for distance, which is "gps_distance" in the file and
// "distance" in messages.
struct KeyInfo {
    FrSkyMappingKey key;
    std::string_view jsonKey;
    std::string_view checkName;
};

// Rows must stand in the order of the enumerators, because frSkyMappingJSONKey and
// frSkyMappingCheckName use the key's numeric value as the index. The order also settles which
// fault decodeMappings meets first and which owner validate() names first. A new key needs a row
// here and a case in requiredSlot or optionalSlot.
constexpr std::array<KeyInfo, kFrSkyMappingKeyCount> kKeys{{
    {FrSkyMappingKey::gpsAltitude, "gps_altitude", "gps_altitude"},
    {FrSkyMappingKey::gpsLatitude, "gps_latitude", "gps_latitude"},
    {FrSkyMappingKey::gpsLongitude, "gps_longitude", "gps_longitude"},
    {FrSkyMappingKey::gpsCombinedLatLon, "gps_combined_lat_lon", "gps_combined_lat_lon"},
    {FrSkyMappingKey::gpsCombinedLonLat, "gps_combined_lon_lat", "gps_combined_lon_lat"},
    {FrSkyMappingKey::gpsCourse, "gps_course", "gps_course"},
    {FrSkyMappingKey::gpsSpeed, "gps_speed", "gps_speed"},
    {FrSkyMappingKey::barometerAltitude, "barometer_altitude", "barometer_altitude"},
    {FrSkyMappingKey::verticalSpeed, "vertical_speed", "vertical_speed"},
    {FrSkyMappingKey::rssiPrimary, "rssi_primary", "rssi_primary"},
    {FrSkyMappingKey::rssiSecondary, "rssi_secondary", "rssi_secondary"},
    {FrSkyMappingKey::vfrPrimary, "vfr_primary", "vfr_primary"},
    {FrSkyMappingKey::vfrSecondary, "vfr_secondary", "vfr_secondary"},
    {FrSkyMappingKey::rxVoltage, "rx_voltage", "rx_voltage"},
    {FrSkyMappingKey::txVoltage, "tx_voltage", "tx_voltage"},
    {FrSkyMappingKey::current, "current", "current"},
    {FrSkyMappingKey::batteryVoltage, "battery_voltage", "battery_voltage"},
    {FrSkyMappingKey::fuelPercent, "fuel_percent", "fuel_percent"},
    {FrSkyMappingKey::rfPower, "rf_power", "rf_power"},
    {FrSkyMappingKey::accelX, "accel_x", "accel_x"},
    {FrSkyMappingKey::accelY, "accel_y", "accel_y"},
    {FrSkyMappingKey::accelZ, "accel_z", "accel_z"},
    {FrSkyMappingKey::temp1, "temp_1", "temp_1"},
    {FrSkyMappingKey::temp2, "temp_2", "temp_2"},
    {FrSkyMappingKey::lipoCell1, "lipo_cell_1", "lipo_cell_1"},
    {FrSkyMappingKey::lipoCell2, "lipo_cell_2", "lipo_cell_2"},
    {FrSkyMappingKey::lipoCell3, "lipo_cell_3", "lipo_cell_3"},
    {FrSkyMappingKey::lipoCell4, "lipo_cell_4", "lipo_cell_4"},
    {FrSkyMappingKey::lipoCell5, "lipo_cell_5", "lipo_cell_5"},
    {FrSkyMappingKey::lipoCell6, "lipo_cell_6", "lipo_cell_6"},
    {FrSkyMappingKey::lipoCell7, "lipo_cell_7", "lipo_cell_7"},
    {FrSkyMappingKey::lipoCell8, "lipo_cell_8", "lipo_cell_8"},
    {FrSkyMappingKey::distance, "gps_distance", "distance"},
    {FrSkyMappingKey::gpsSatellites, "gps_satellites", "gps_satellites"},
    {FrSkyMappingKey::linkSNR, "link_snr", "link_snr"},
    {FrSkyMappingKey::rfMode, "rf_mode", "rf_mode"},
    {FrSkyMappingKey::downlinkRSSI, "downlink_rssi", "downlink_rssi"},
    {FrSkyMappingKey::downlinkSNR, "downlink_snr", "downlink_snr"},
    {FrSkyMappingKey::antenna, "rx_antenna", "rx_antenna"},
}};

// ---------------------------------------------------------------------------
// Decoding

struct DecodeFailure {
    // Selects the wording in FrSkyMappingConfig::decode. Here "other" stands for a null found
    // where a value is required.
    enum class Kind { typeMismatch, keyMissing, other };
    Kind kind;
    std::string subject;  // the expected type's name, or the missing key
    std::string context;
};

// The phrases carry their article because they are placed straight after "but found" in the
// messages.
std::string kindName(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return "a number";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "an array";
        case json::value_t::object: return "an object";
        default: return "an unsupported value";
    }
}

// The root has an empty path, which would otherwise show as a pair of empty quotes.
std::string shown(const std::string& codingPath) { return codingPath.empty() ? "(root)" : codingPath; }

// Gives "mappings.timestamp" for the key "timestamp" under "mappings", and plain "version" under
// the root, with no leading dot.
std::string childPath(const std::string& parent, std::string_view key) {
    return parent.empty() ? std::string(key) : parent + "." + std::string(key);
}

// Does not return, so the decoders can use the value as the expected type right after their check.
[[noreturn]] void typeMismatch(const std::string& typeName, const std::string& codingPath, const json& found) {
    throw DecodeFailure{DecodeFailure::Kind::typeMismatch, typeName,
                        "Expected " + typeName + " at '" + shown(codingPath) + "' but found " + kindName(found) + "."};
}

// Kept apart from typeMismatch so that a null is reported as a failure to parse and not as a wrong
// type.
[[noreturn]] void nullValue(const std::string& typeName, const std::string& codingPath) {
    throw DecodeFailure{DecodeFailure::Kind::other, typeName,
                        "Expected " + typeName + " at '" + shown(codingPath) + "' but found null."};
}

// Null is tested first because it is not an object either and would otherwise end up as a type
// mismatch.
void requireObject(const json& value, const std::string& codingPath) {
    if (value.is_null()) nullValue("object", codingPath);
    if (!value.is_object()) typeMismatch("object", codingPath, value);
}

// The member's value, or nullptr when an optional member is absent or null.
const json* member(const json& object, std::string_view key, const std::string& codingPath, bool required,
                   const char* typeName) {
    // Callers check with requireObject beforehand. Without that a value of the wrong type would
    // have no members, and the report would be of a missing key instead of the wrong type.
    auto it = object.find(std::string(key));
    if (it == object.end()) {
        if (!required) return nullptr;
        // A missing key is reported at its parent, since it has no place of its own:
        // 'gps_altitude' at 'mappings'. A null one, below, is reported at its own path,
        // 'mappings.gps_altitude'.
        throw DecodeFailure{DecodeFailure::Kind::keyMissing, std::string(key),
                            "No value associated with key '" + std::string(key) + "' at '" + shown(codingPath) +
                                "'."};
    }
    if (it->is_null()) {
        if (!required) return nullptr;
        nullValue(typeName, childPath(codingPath, key));
    }
    // Points into the parsed document, so it is valid only while that document lives. The decoders
    // copy the strings out before decode() lets it go.
    return &*it;
}

std::string decodeString(const json& value, const std::string& codingPath) {
    if (value.is_null()) nullValue("string", codingPath);
    if (!value.is_string()) typeMismatch("string", codingPath, value);
    return value.get<std::string>();
}

// An empty array is accepted and later matches no column. A single element that is not a string
// rejects the whole list, and its index is part of the path, as in "mappings.current.sources[2]".
std::vector<std::string> decodeStringList(const json& value, const std::string& codingPath) {
    if (value.is_null()) nullValue("array of strings", codingPath);
    if (!value.is_array()) typeMismatch("array of strings", codingPath, value);
    std::vector<std::string> out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        out.push_back(decodeString(value[i], codingPath + "[" + std::to_string(i) + "]"));
    }
    return out;
}

FrSkyMappingConfig::SourceMapping decodeSourceMapping(const json& value, const std::string& codingPath) {
    requireObject(value, codingPath);
    FrSkyMappingConfig::SourceMapping mapping;
    // Required even where the mapping itself is optional: a sensor may be left out or null, but
    // one written as {} fails for want of "sources".
    const json* sources = member(value, "sources", codingPath, true, "array of strings");
    mapping.sources = decodeStringList(*sources, childPath(codingPath, "sources"));
    return mapping;
}

// The four keys a mapping file must contain are those with a case here; a null result means "not
// required" to both callers. The return type follows the argument, so decodeMappings gets a
// pointer it can write through and the const sourceMapping() a read-only one.
template <typename MappingsT>
auto requiredSlot(MappingsT& m, FrSkyMappingKey key) -> decltype(&m.gps_altitude) {
    switch (key) {
        case FrSkyMappingKey::gpsAltitude: return &m.gps_altitude;
        case FrSkyMappingKey::gpsLatitude: return &m.gps_latitude;
        case FrSkyMappingKey::gpsLongitude: return &m.gps_longitude;
        case FrSkyMappingKey::gpsCombinedLatLon: return &m.gps_combined_lat_lon;
        default: return nullptr;
    }
}

// Counterpart of requiredSlot for members that are themselves std::optional, hence the separate
// function and return type. It must cover each remaining row of kKeys, since decodeMappings
// dereferences the result without a test.
template <typename MappingsT>
auto optionalSlot(MappingsT& m, FrSkyMappingKey key) -> decltype(&m.gps_course) {
    switch (key) {
        case FrSkyMappingKey::gpsCombinedLonLat: return &m.gps_combined_lon_lat;
        case FrSkyMappingKey::gpsCourse: return &m.gps_course;
        case FrSkyMappingKey::gpsSpeed: return &m.gps_speed;
        case FrSkyMappingKey::barometerAltitude: return &m.barometer_altitude;
        case FrSkyMappingKey::verticalSpeed: return &m.vertical_speed;
        case FrSkyMappingKey::rssiPrimary: return &m.rssi_primary;
        case FrSkyMappingKey::rssiSecondary: return &m.rssi_secondary;
        case FrSkyMappingKey::vfrPrimary: return &m.vfr_primary;
        case FrSkyMappingKey::vfrSecondary: return &m.vfr_secondary;
        case FrSkyMappingKey::rxVoltage: return &m.rx_voltage;
        case FrSkyMappingKey::txVoltage: return &m.tx_voltage;
        case FrSkyMappingKey::current: return &m.current;
        case FrSkyMappingKey::batteryVoltage: return &m.battery_voltage;
        case FrSkyMappingKey::fuelPercent: return &m.fuel_percent;
        case FrSkyMappingKey::rfPower: return &m.rf_power;
        case FrSkyMappingKey::accelX: return &m.accel_x;
        case FrSkyMappingKey::accelY: return &m.accel_y;
        case FrSkyMappingKey::accelZ: return &m.accel_z;
        case FrSkyMappingKey::temp1: return &m.temp_1;
        case FrSkyMappingKey::temp2: return &m.temp_2;
        case FrSkyMappingKey::lipoCell1: return &m.lipo_cell_1;
        case FrSkyMappingKey::lipoCell2: return &m.lipo_cell_2;
        case FrSkyMappingKey::lipoCell3: return &m.lipo_cell_3;
        case FrSkyMappingKey::lipoCell4: return &m.lipo_cell_4;
        case FrSkyMappingKey::lipoCell5: return &m.lipo_cell_5;
        case FrSkyMappingKey::lipoCell6: return &m.lipo_cell_6;
        case FrSkyMappingKey::lipoCell7: return &m.lipo_cell_7;
        case FrSkyMappingKey::lipoCell8: return &m.lipo_cell_8;
        case FrSkyMappingKey::distance: return &m.distance;
        case FrSkyMappingKey::gpsSatellites: return &m.gps_satellites;
        case FrSkyMappingKey::linkSNR: return &m.link_snr;
        case FrSkyMappingKey::rfMode: return &m.rf_mode;
        case FrSkyMappingKey::downlinkRSSI: return &m.downlink_rssi;
        case FrSkyMappingKey::downlinkSNR: return &m.downlink_snr;
        case FrSkyMappingKey::antenna: return &m.rx_antenna;
        default: return nullptr;
    }
}

FrSkyMappingConfig::Mappings decodeMappings(const json& value, const std::string& codingPath) {
    requireObject(value, codingPath);
    FrSkyMappingConfig::Mappings m;

    // The timestamp is read apart from the table because it has two lists, "date" and "time", in
    // place of one "sources", and no FrSkyMappingKey of its own. Both lists are required.
    const json* timestamp = member(value, "timestamp", codingPath, true, "object");
    std::string timestampPath = childPath(codingPath, "timestamp");
    requireObject(*timestamp, timestampPath);
    m.timestamp.date = decodeStringList(*member(*timestamp, "date", timestampPath, true, "array of strings"),
                                        childPath(timestampPath, "date"));
    m.timestamp.time = decodeStringList(*member(*timestamp, "time", timestampPath, true, "array of strings"),
                                        childPath(timestampPath, "time"));

    // Only names from the table are looked up, so any other member of "mappings" is passed over
    // without an error.
    for (const KeyInfo& info : kKeys) {
        std::string path = childPath(codingPath, info.jsonKey);
        // A required key that is absent or null throws inside member(). An optional one leaves its
        // slot empty, which is how sourceMapping() later knows the sensor is not mapped.
        if (auto* slot = requiredSlot(m, info.key)) {
            *slot = decodeSourceMapping(*member(value, info.jsonKey, codingPath, true, "object"), path);
        } else if (const json* present = member(value, info.jsonKey, codingPath, false, "object")) {
            *optionalSlot(m, info.key) = decodeSourceMapping(*present, path);
        }
    }
    return m;
}

FrSkyMappingConfig decodeRoot(const json& root) {
    requireObject(root, "");
    FrSkyMappingConfig config;
    config.version = decodeString(*member(root, "version", "", true, "string"), "version");
    if (const json* description = member(root, "description", "", false, "string")) {
        config.description = decodeString(*description, "description");
    }
    config.mappings = decodeMappings(*member(root, "mappings", "", true, "object"), "mappings");
    if (const json* notes = member(root, "notes", "", false, "object")) {
        // member() has already turned a null into "absent", so only a wrong type is left to
        // reject. The check is written out instead of using requireObject in order to name the
        // expected type as a dictionary of strings.
        if (!notes->is_object()) typeMismatch("dictionary of strings", "notes", *notes);
        std::map<std::string, std::string> table;
        for (auto it = notes->begin(); it != notes->end(); ++it) {
            table[it.key()] = decodeString(it.value(), childPath("notes", it.key()));
        }
        config.notes = std::move(table);
    }
    return config;
}

// Handles "~" and "~user" at the start of a path only. With HOME set to /home/pilot, "~/a.json"
// has its slash at 1, so user is empty, rest is "/a.json" and the result is "/home/pilot/a.json".
std::string expandTilde(const std::string& path) {
    if (path.empty() || path[0] != '~') return path;
    std::size_t slash = path.find('/');
    // The first character is the tilde, so a slash is found at 1 or later and slash - 1 cannot
    // wrap. For "~pilot/a.json" the slash is at 6, which takes the five characters "pilot".
    std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
    std::string home;
    if (user.empty()) {
        if (const char* env = std::getenv("HOME")) home = env;
        // Covers HOME being unset as well as set to nothing; the account database then supplies
        // the folder.
        if (home.empty()) {
            // The directory is copied at once because the entry lies in storage that a later getpw
            // call may overwrite.
            if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
        }
    } else if (const passwd* pw = getpwnam(user.c_str())) {
        home = pw->pw_dir;
    } else {
        return path;  // an unknown user: the path stays as written
    }
    return home + rest;
}

// The mapping file's failures name the file: several candidate folders are tried.
std::string readWholeFile(const std::string& path) {
    try {
        return readFileBytes(path, kConfigurationFileSizeLimit);
    } catch (const FileSystemError& error) {
        throw FileSystemError(std::string(error.what()) + ": " + path);
    }
}

}  // namespace

// Built once, on the first call, in table order. The reference stays valid until the program ends,
// so callers may keep it.
const std::array<FrSkyMappingKey, kFrSkyMappingKeyCount>& allFrSkyMappingKeys() {
    static const std::array<FrSkyMappingKey, kFrSkyMappingKeyCount> keys = [] {
        std::array<FrSkyMappingKey, kFrSkyMappingKeyCount> out{};
        for (std::size_t i = 0; i < kKeys.size(); ++i) out[i] = kKeys[i].key;
        return out;
    }();
    return keys;
}

// The key must be an enumerator that has a row in kKeys, as its value is used directly as the
// index.
std::string_view frSkyMappingJSONKey(FrSkyMappingKey key) { return kKeys[static_cast<std::size_t>(key)].jsonKey; }

std::string_view frSkyMappingCheckName(FrSkyMappingKey key) {
    return kKeys[static_cast<std::size_t>(key)].checkName;
}

// Relies on the eight cell enumerators being consecutive. Cells count from 1, so cell 4 gives
// lipoCell1 + 3, which is lipoCell4; the argument must lie between 1 and 8, as the result is not
// checked.
FrSkyMappingKey frSkyLipoCellKey(int cell) {
    return static_cast<FrSkyMappingKey>(static_cast<int>(FrSkyMappingKey::lipoCell1) + (cell - 1));
}

// Candidates form the outer loop, so their order is the priority and the order of the columns does
// not matter: candidates "Alt", "GAlt" against headers "GAlt", "alt" give "alt". The header's own
// spelling is returned, not the candidate's, so the result can be found again in the header row.
std::optional<std::string> matchFrSkyColumn(const std::vector<std::string>& headers,
                                            const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates) {
        for (const std::string& header : headers) {
            if (equalsIgnoringCase(candidate, header)) return header;
        }
    }
    return std::nullopt;
}

// The path serves only the messages; no file is opened here. Syntax errors arrive as
// json::exception and structural ones as DecodeFailure, and both leave as invalidMappingConfig.
FrSkyMappingConfig FrSkyMappingConfig::decode(std::string_view text, const std::string& path) {
    try {
        json root = json::parse(text.begin(), text.end());
        return decodeRoot(root);
    } catch (const DecodeFailure& failure) {
        // DecodeFailure is a plain struct private to this code, not a std::exception, so it has to
        // be translated before it reaches a caller.
        switch (failure.kind) {
            case DecodeFailure::Kind::typeMismatch:
                throw FrSkyError::invalidMappingConfig("Invalid FrSkyMapping.json: Type mismatch for " +
                                                       failure.subject + "\nPath: " + path +
                                                       "\nContext: " + failure.context);
            case DecodeFailure::Kind::keyMissing:
                throw FrSkyError::invalidMappingConfig(
                    "Invalid FrSkyMapping.json: Missing required field '" + failure.subject +
                    "'\n\nThis may be an outdated mapping file. Recent changes:\n"
                    "  \u2022 'altitude' was renamed to 'gps_altitude'\n"
                    "  \u2022 'barometer_altitude' was added (optional)\n"
                    "  \u2022 'gps_combined' was split into 'gps_combined_lat_lon' and 'gps_combined_lon_lat'\n\n"
                    "Please update your FrSkyMapping.json file to the new format.\nPath: " +
                    path + "\nContext: " + failure.context);
            case DecodeFailure::Kind::other:
                throw FrSkyError::invalidMappingConfig("Failed to parse FrSkyMapping.json\nPath: " + path +
                                                       "\nError: " + failure.context);
        }
        // Reached only if kind holds none of the three enumerators.
        throw;
    } catch (const json::exception& e) {
        throw FrSkyError::invalidMappingConfig("Failed to parse FrSkyMapping.json\nPath: " + path +
                                               "\nError: " + e.what());
    }
}

// The tilde is expanded for reading only. An error in the content names the path as the caller
// wrote it, while a failure to read names the expanded one.
FrSkyMappingConfig FrSkyMappingConfig::load(const std::string& path) {
    std::string text = readWholeFile(expandTilde(path));
    return decode(text, path);
}

// The given directory comes before the bundled resource. The first file found decides: if it
// cannot be read or decoded, the exception goes to the caller and the bundled file is not tried.
// The path is returned with the config so that the caller knows which one was used.
FrSkyMappingConfig::Located FrSkyMappingConfig::loadDefault(const std::optional<std::string>& directory) {
    std::error_code ec;
    if (directory) {
        fs::path candidate = fs::path(*directory) / kFileName;
        // The error_code overloads make an inaccessible folder count as "no file here" instead of
        // throwing, and a directory that bears the file's name is skipped.
        if (fs::exists(candidate, ec) && !fs::is_directory(candidate, ec)) {
            fs::path full = fs::absolute(candidate, ec);
            // absolute() resets ec when it succeeds, so the test reflects that call alone.
            // Normalising works on the text without touching the disk: "/a/./b/../c.json" becomes
            // "/a/c.json".
            std::string fullPath = ec ? candidate.string() : full.lexically_normal().string();
            return Located{load(fullPath), fullPath};
        }
    }
    if (std::optional<std::string> bundled = ResourceLocator::find(kFileName)) {
        fs::path full = fs::absolute(*bundled, ec);
        std::string fullPath = ec ? *bundled : full.lexically_normal().string();
        return Located{load(fullPath), fullPath};
    }
    // Reached only when neither place has the file; a file that exists but is faulty has thrown
    // from load() already.
    throw FrSkyError::mappingConfigNotFound();
}

// Returns a pointer into this config, valid while the config lives and its mappings are not
// replaced.
const FrSkyMappingConfig::SourceMapping* FrSkyMappingConfig::sourceMapping(FrSkyMappingKey key) const {
    if (const SourceMapping* required = requiredSlot(mappings, key)) return required;
    const std::optional<SourceMapping>* optional = optionalSlot(mappings, key);
    // The first test is for a key without an optional slot, the second for a slot that was left
    // empty in the file.
    return optional && *optional ? &**optional : nullptr;
}

// Null means the sensor is not mapped, whereas a mapping with an empty "sources" gives a pointer
// to an empty list. findColumn answers both with no column.
const std::vector<std::string>* FrSkyMappingConfig::candidates(FrSkyMappingKey key) const {
    const SourceMapping* mapping = sourceMapping(key);
    return mapping ? &mapping->sources : nullptr;
}

std::optional<std::string> FrSkyMappingConfig::findColumn(const std::vector<std::string>& headers,
                                                          FrSkyMappingKey key) const {
    const std::vector<std::string>* list = candidates(key);
    if (!list) return std::nullopt;
    return matchFrSkyColumn(headers, *list);
}

// Goes to the list directly because the timestamp has no FrSkyMappingKey to pass to findColumn.
std::optional<std::string> FrSkyMappingConfig::findDateColumn(const std::vector<std::string>& headers) const {
    return matchFrSkyColumn(headers, mappings.timestamp.date);
}

std::optional<std::string> FrSkyMappingConfig::findTimeColumn(const std::vector<std::string>& headers) const {
    return matchFrSkyColumn(headers, mappings.timestamp.time);
}

// Collects every clash before throwing, so the user can correct the file in one pass. Nothing is
// changed, and a config without repeated names returns normally.
void FrSkyMappingConfig::validate() const {
    // Stands in for unmapped sensors so that the loop below needs no null test. Being static, it
    // outlives the pointers to it.
    static const std::vector<std::string> kNone;
    std::vector<std::pair<std::string_view, const std::vector<std::string>*>> lists;
    // Two more than the number of keys, for the date and time lists.
    lists.reserve(kFrSkyMappingKeyCount + 2);
    lists.emplace_back("timestamp.date", &mappings.timestamp.date);
    lists.emplace_back("timestamp.time", &mappings.timestamp.time);
    for (const KeyInfo& info : kKeys) {
        const std::vector<std::string>* list = candidates(info.key);
        lists.emplace_back(info.checkName, list ? list : &kNone);
    }

    // The names can be held as views because they refer to string literals and table entries that
    // last as long as the program.
    std::map<std::string, std::string_view> firstSeen;
    std::vector<std::string> duplicates;
    for (const auto& [name, list] : lists) {
        for (const std::string& candidate : *list) {
            // emplace leaves an existing entry alone, so the first owner is kept. A name listed
            // under rssi_primary, rssi_secondary and vfr_primary gives two lines, both starting
            // with rssi_primary; a name repeated within one list is reported too, with the same
            // owner twice.
            auto [it, inserted] = firstSeen.emplace(candidate, name);
            if (!inserted) {
                duplicates.push_back("  '" + candidate + "' appears in both '" + std::string(it->second) +
                                     "' and '" + std::string(name) + "'");
            }
        }
    }
    if (duplicates.empty()) return;

    std::string message =
        "FrSkyMapping.json contains duplicate source names \u2014 each column name must appear in at most one "
        "sensor mapping:\n";
    for (std::size_t i = 0; i < duplicates.size(); ++i) {
        // The break goes before each entry but the first, so the message does not end in an empty
        // line.
        if (i) message += "\n";
        message += duplicates[i];
    }
    throw FrSkyError::duplicateMappingSource(message);
}

}  // namespace veltrana

/*
 * Checks how ConfigurationManager reads UniversalMapping.json and uses it to translate between
 * internal names and system names. Each test that reads a mapping points the resource override at
 * a directory, usually a temporary one holding a file written for the occasion, and then asks a
 * manager for records or names. The validating reader prints its findings, so its output is
 * captured and compared line by line, while the translations must print nothing. Further tests
 * rewrite the file under a living manager, migrate column names to user names, and examine the
 * bundled file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Protocols/SensorType.hpp"
#include "Core/Support/ResourceLocator.hpp"
#include "support/ScopedEnvironment.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

// The prefixes must match the printed bytes exactly, spacing included: the warning sign is
// followed by two spaces, the other two marks by one.
const std::string kWarn = "\u26A0\uFE0F  ";
const std::string kErr = "\u274C ";
const std::string kOk = "\u2705 ";

// getline drops the line ends, and a final newline adds no empty entry, so "a\nb\n" gives two
// lines and empty output gives none. Blank lines in the middle are kept and would show up in a
// comparison.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The validating reader's result and what it printed.
std::pair<std::map<std::string, ConfigurationManager::UniversalMappingInfo>, std::vector<std::string>> readValidating(
    const ConfigurationManager& manager) {
    // Capturing has to begin before the call and end after it, since the call prints while it
    // reads. The records are held in a local until finish() has collected the text.
    test::StdoutCapture capture;
    auto result = manager.getUniversalMappingWithMetadata();
    return {result, linesOf(capture.finish())};
}

// A member with all three required fields, spliced into several files below as the one that must
// load.
const char* kComplete = R"({"internalName": "ESC.RPM", "category": "ESC", "description": "Motor speed"})";

}  // namespace

TEST(UniversalMapping, ValidatingReaderReportsEveryFault) {
    // One version of the file with the exact output and the number of records that survive it.
    struct Case {
        const char* name;
        std::optional<std::string> file;  // nothing: no resource at all
        std::vector<std::string> lines;   // printed, exactly
        std::size_t records;
    };
    // Shared by three cases: no "mappings", "mappings" of the wrong type, and a single member that
    // is not an object. In the third, one bad member costs the good one beside it as well, so no
    // record is left.
    const std::string mappingsError = kErr + "ERROR: UniversalMapping.json is missing 'mappings' object or it has wrong type";
    // A member lacking a required field is only skipped, with a warning. One warning is given per
    // member, for the first gap found: "c" has no fields but is reported for 'internalName' alone,
    // which makes three warnings for three members. A wrong type counts as missing, as with the
    // description 3. The graphable warning differs in that the record stays, and "yes" is not
    // taken as true, so "h" draws no warning.
    const Case cases[] = {
        {"no resource", std::nullopt, {kErr + "ERROR: UniversalMapping.json not found in bundle"}, 0},
        {"root not an object", "[1, 2]", {kErr + "ERROR: UniversalMapping.json root is not a JSON object"}, 0},
        {"no mappings", R"({"version": 1})", {mappingsError}, 0},
        {"mappings an array", R"({"mappings": []})", {mappingsError}, 0},
        {"one member not an object", std::string(R"({"mappings": {"esc_rpm": )") + kComplete + R"(, "five": 5}})",
         {mappingsError}, 0},
        {"empty", R"({"mappings": {}})", {kOk + "UniversalMapping.json loaded successfully (0 parameters)"}, 0},
        {"missing category", std::string(R"({"mappings": {"esc_rpm": )") + kComplete +
                                 R"(, "half": {"internalName": "ESC.voltage"}}})",
         {kWarn + "WARNING: Parameter 'half' is missing 'category' field",
          kWarn + "UniversalMapping.json loaded with 1 warning(s)"},
         1},
        {"missing fields in order", R"({"mappings": {
            "a": {"category": "C", "description": "D"},
            "b": {"internalName": "X.y", "category": "C", "description": 3},
            "c": {}}})",
         {kWarn + "WARNING: Parameter 'a' is missing 'internalName' field",
          kWarn + "WARNING: Parameter 'b' is missing 'description' field",
          kWarn + "WARNING: Parameter 'c' is missing 'internalName' field",
          kWarn + "UniversalMapping.json loaded with 3 warning(s)"},
         0},
        {"graphable without axes", R"({"mappings": {
            "g": {"internalName": "X.g", "category": "C", "description": "D", "graphable": true, "xAxisOptions": []},
            "h": {"internalName": "X.h", "category": "C", "description": "D", "graphable": "yes"}}})",
         {kWarn + "WARNING: Parameter 'g' is marked graphable=true but has no xAxisOptions",
          kWarn + "UniversalMapping.json loaded with 1 warning(s)"},
         2},
        {"complete", std::string(R"({"mappings": {"esc_rpm": )") + kComplete + "}}",
         {kOk + "UniversalMapping.json loaded successfully (1 parameters)"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // Without a file the override still points at the empty directory. The expected message
        // shows that the manager then reports the resource as missing and does not fall back to
        // the bundled copy.
        if (c.file) test::writeText(dir.file("UniversalMapping.json"), *c.file);
        test::ScopedEnvironment resources{ResourceLocator::kOverrideVariable, dir.path().string()};
        ConfigurationManager manager;
        auto [result, lines] = readValidating(manager);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(result.size(), c.records);
    }
}

TEST(UniversalMapping, InvalidJsonNamesTheParserFaultOnASecondLine) {
    test::TempDir dir;
    test::writeText(dir.file("UniversalMapping.json"), R"({"mappings": {)");
    test::ScopedEnvironment resources{ResourceLocator::kOverrideVariable, dir.path().string()};
    ConfigurationManager manager;
    auto [result, lines] = readValidating(manager);
    EXPECT_TRUE(result.empty());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kErr + "ERROR: UniversalMapping.json has invalid JSON syntax:");
    // rfind with position 0 is a prefix test: the second line starts with three spaces. The size
    // check then asks for some text after them but leaves the wording open, since it comes from
    // the JSON parser.
    EXPECT_EQ(lines[1].rfind("   ", 0), 0u);
    EXPECT_GT(lines[1].size(), 3u);
    // The quiet translation meets the same broken file and answers with nothing instead of
    // throwing.
    EXPECT_FALSE(manager.internalNameToSystemName("ESC.RPM"));
}

TEST(UniversalMapping, UnreadableFileIsReported) {
    if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not stop the superuser";
    test::TempDir dir;
    test::writeText(dir.file("UniversalMapping.json"), R"({"mappings": {}})");
    // The file can still be found but not opened, which has to give a different message from the
    // one for a missing file.
    fs::permissions(dir.file("UniversalMapping.json"), fs::perms::none);
    test::ScopedEnvironment resources{ResourceLocator::kOverrideVariable, dir.path().string()};
    ConfigurationManager manager;
    auto [result, lines] = readValidating(manager);
    EXPECT_EQ(lines, std::vector<std::string>{kErr + "ERROR: Failed to read UniversalMapping.json"});
}

TEST(UniversalMapping, RecordFieldsAndTolerantOptionalKeys) {
    test::TempDir dir;
    // "full" uses every known key plus an unknown one. "mixedAxes" has a number in its axis list,
    // which must cost the list but not the record.
    test::writeText(dir.file("UniversalMapping.json"), R"({"ignored": true, "mappings": {
        "full": {"internalName": "A.b", "category": "C", "description": "D", "graphable": false,
                 "xAxisOptions": ["timestamp_time", "gps_distance"], "extra": 1},
        "mixedAxes": {"internalName": "A.c", "category": "C", "description": "D", "xAxisOptions": ["x", 2]}}})");
    test::ScopedEnvironment resources{ResourceLocator::kOverrideVariable, dir.path().string()};
    ConfigurationManager manager;
    auto [result, lines] = readValidating(manager);
    ASSERT_EQ(result.size(), 2u);
    // An explicit false for graphable is kept and differs from the unset value in the next record.
    EXPECT_EQ(result["full"], (ConfigurationManager::UniversalMappingInfo{
                                  "A.b", "C", "D", false, std::vector<std::string>{"timestamp_time", "gps_distance"}}));
    // The good axis "x" is not rescued from the mixed list; the option is unset as if the key had
    // never been written.
    EXPECT_EQ(result["mixedAxes"], (ConfigurationManager::UniversalMappingInfo{"A.c", "C", "D", std::nullopt, std::nullopt}));
}

TEST(UniversalMapping, AnEditedFileNamesParametersAfresh) {
    test::TempDir dir;
    const auto file = dir.file("UniversalMapping.json");
    test::writeText(file, R"({"mappings": {
        "esc_rpm": {"internalName": "ESC.RPM", "category": "ESC", "description": "Motor speed"}}})");
    test::ScopedEnvironment resources{ResourceLocator::kOverrideVariable, dir.path().string()};
    ConfigurationManager manager;
    // The first lookup makes the manager read the file, so anything it remembers from that reading
    // is in place before the file changes.
    EXPECT_EQ(manager.internalNameToSystemName("ESC.RPM"), "esc_rpm");
    test::writeText(file, R"({"mappings": {
        "motor_rpm": {"internalName": "ESC.RPM", "category": "ESC", "description": "Motor speed"},
        "esc_temp": {"internalName": "ESC.temperature", "category": "ESC", "description": "FET temperature"}}})");
    // The same manager must answer from the new file at once. No timestamp is moved here, so the
    // change has to be noticed even when the second write follows directly after the first.
    EXPECT_EQ(manager.internalNameToSystemName("ESC.RPM"), "motor_rpm");
    // Internal names match without regard to case: "esc.temperature" finds the entry for
    // "ESC.temperature".
    EXPECT_EQ(manager.internalNameToSystemName("esc.temperature"), "esc_temp");
}

TEST(UniversalMapping, ALookupNamesFromTheReadingItWasTakenWith) {
    test::TempDir dir;
    const auto file = dir.file("UniversalMapping.json");
    test::writeText(file, R"({"mappings": {
        "esc_rpm": {"internalName": "ESC.RPM", "category": "ESC", "description": "Motor speed"},
        "nodesc": {"internalName": "ESC.voltage", "category": "ESC"}}})");
    test::ScopedEnvironment resources{ResourceLocator::kOverrideVariable, dir.path().string()};
    ConfigurationManager manager;
    // The lookup is a callable with one reading of the file behind it. That suits a caller who
    // translates many names and needs them all to come from the same state of the file.
    const auto before = manager.internalNameToSystemNameLookup();
    EXPECT_EQ(before("esc.rpm"), "esc_rpm");
    // The entry has no description, so it is incomplete and cannot be found by its internal name.
    EXPECT_FALSE(before("ESC.voltage"));
    test::writeText(file, R"({"mappings": {
        "motor_rpm": {"internalName": "ESC.RPM", "category": "ESC", "description": "Motor speed"}}})");
    const auto after = manager.internalNameToSystemNameLookup();
    EXPECT_EQ(after("ESC.RPM"), "motor_rpm");
    // Taken before the edit, it keeps answering from the file as it was.
    EXPECT_EQ(before("ESC.RPM"), "esc_rpm");
    test::writeText(file, R"({"mappings": {)");
    // A lookup can be taken from a broken file too; it simply knows no names. The mapping of the
    // previous reading is not used in its place.
    EXPECT_FALSE(manager.internalNameToSystemNameLookup()("ESC.RPM"));
}

TEST(UniversalMapping, TranslationsReadSilently) {
    test::TempDir dir;
    // Two entries are incomplete and two share the internal name "ESC.current". The shared pair is
    // written with "motor_current" first, although "current" would come first alphabetically.
    test::writeText(dir.file("UniversalMapping.json"), R"({"mappings": {
        "esc_rpm": {"internalName": "ESC.RPM", "category": "ESC", "description": "Motor speed"},
        "empty": {},
        "nodesc": {"internalName": "ESC.voltage", "category": "ESC"},
        "motor_current": {"internalName": "ESC.current", "category": "ESC", "description": "A"},
        "current": {"internalName": "ESC.current", "category": "ESC", "description": "B"}}})");
    test::ScopedEnvironment resources{ResourceLocator::kOverrideVariable, dir.path().string()};
    ConfigurationManager manager;
    // Started before the first translation, because that is the one most likely to read the file
    // and print something.
    test::StdoutCapture capture;
    EXPECT_EQ(manager.internalNameToSystemName("esc.rpm"), "esc_rpm");
    EXPECT_EQ(manager.internalNameToSystemName("ESC.RPM"), "esc_rpm");
    EXPECT_FALSE(manager.internalNameToSystemName("ESC.voltage"));  // incomplete member is skipped
    // Reordering members in the mapping file can therefore change which system name is used for a
    // shared internal name.
    EXPECT_EQ(manager.internalNameToSystemName("ESC.current"), "motor_current");  // first in the file
    EXPECT_EQ(manager.systemNameToInternalName("esc_rpm"), "ESC.RPM");
    // This direction respects case, unlike the search by internal name: "esc_rpm" is known and
    // "ESC_RPM" is not.
    EXPECT_FALSE(manager.systemNameToInternalName("ESC_RPM"));
    EXPECT_FALSE(manager.systemNameToInternalName("empty"));
    // The incomplete members would draw warnings from the validating reader. Translation skips
    // them without a word.
    EXPECT_EQ(capture.finish(), "");
}

TEST(UniversalMapping, UserNamesAndColumnNameMigration) {
    test::TempDir dir;
    test::writeText(dir.file("UniversalMapping.json"), R"({"mappings": {
        "esc_rpm": {"internalName": "ESC.RPM", "category": "ESC", "description": "Motor speed"},
        "gps_altitude": {"internalName": "GPS_LOC.altitude", "category": "GPS", "description": "Altitude"}}})");
    test::ScopedEnvironment resources{ResourceLocator::kOverrideVariable, dir.path().string()};
    // A document and the user names the manager should report for it. An unset value stands for no
    // names at all, which is not the same as an empty map.
    struct Case {
        const char* name;
        const char* document;
        std::optional<std::map<std::string, std::string>> userNames;
    };
    // The sources are tried in order and never merged: user names, then the root column names,
    // then those of the CSV summary. In the third case "Alt" is missing from the result because
    // the root names were present. A known name moves to its system name, so "ESC.RPM" becomes
    // "esc_rpm", while "Foo.bar" is unknown and keeps its key. "esc.rpm" also stays under its own
    // spelling, so neither label replaces the other.
    const Case cases[] = {
        {"no names", R"({"version": "1"})", std::nullopt},
        {"empty user names win", R"({"version": "1", "userNames": {}, "columnNames": {"ESC.RPM": "Motor"}})",
         std::map<std::string, std::string>{}},
        {"root column names before the CSV summary's",
         R"({"version": "1", "columnNames": {"ESC.RPM": "Motor", "esc.rpm": "lower", "Foo.bar": "Foo"},
             "csvSummary": {"timeBucketSeconds": 1, "columns": [], "columnNames": {"GPS_LOC.altitude": "Alt"}}})",
         std::map<std::string, std::string>{{"esc_rpm", "Motor"}, {"esc.rpm", "lower"}, {"Foo.bar", "Foo"}}},
        {"CSV summary's column names",
         R"({"version": "1", "csvSummary": {"timeBucketSeconds": 1, "columns": [], "columnNames": {"GPS_LOC.altitude": "Alt"}}})",
         std::map<std::string, std::string>{{"gps_altitude", "Alt"}}},
    };
    ConfigurationManager fresh;
    // With no document loaded there is nothing to migrate from, and the answer is unset.
    EXPECT_FALSE(fresh.getUserNames());
    for (const Case& c : cases) {
        // A new manager per case, so that no names from the previous document can remain.
        ConfigurationManager manager;
        manager.loadConfigurationDocument(parseJsonDocument(c.document), std::nullopt);
        EXPECT_EQ(manager.getUserNames(), c.userNames) << c.name;
    }
}

// Reading is cached, but a changed file is read again, and every call
// still prints its outcome.
TEST(UniversalMapping, ChangedFileIsReadAgain) {
    test::TempDir dir;
    const std::string path = dir.file("UniversalMapping.json");
    test::writeText(path, std::string(R"({"mappings": {"esc_rpm": )") + kComplete + "}}");
    test::ScopedEnvironment resources{ResourceLocator::kOverrideVariable, dir.path().string()};
    ConfigurationManager manager;
    EXPECT_EQ(readValidating(manager).second,
              std::vector<std::string>{kOk + "UniversalMapping.json loaded successfully (1 parameters)"});
    // The file has not changed, and the line still has to appear a second time. A cache that
    // skipped the report along with the reading would fail here.
    EXPECT_EQ(readValidating(manager).second,
              std::vector<std::string>{kOk + "UniversalMapping.json loaded successfully (1 parameters)"});

    test::writeText(path, R"({"mappings": {}})");
    // Moves the file's time five seconds ahead, so that the edit is visible even where the file
    // system stores times coarsely.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
    EXPECT_EQ(readValidating(manager).second,
              std::vector<std::string>{kOk + "UniversalMapping.json loaded successfully (0 parameters)"});
    // The quiet lookup must see the emptied file too and not an older reading that still knew the
    // name.
    EXPECT_FALSE(manager.internalNameToSystemName("ESC.RPM"));

    fs::remove(path);
    // Removing the file must not leave the cached records in use; the manager reports it as not
    // found.
    EXPECT_EQ(readValidating(manager).second,
              std::vector<std::string>{kErr + "ERROR: UniversalMapping.json not found in bundle"});
}

// The file we ship: loads without a warning, uses the system names the
// graph and FrSky pages fix, and names real sensors.
TEST(UniversalMapping, BundledFileLoadsCleanly) {
    const fs::path bundled = ResourceLocator::sourceTreePath(ConfigurationManager::kUniversalMappingResource);
    // The override takes a directory, hence the parent of the bundled file. The test thus reads
    // the copy in the source tree.
    test::ScopedEnvironment resources{ResourceLocator::kOverrideVariable, bundled.parent_path().string()};
    ConfigurationManager manager;
    auto [result, lines] = readValidating(manager);
    // Counted by a separate plain parse, so that adding a mapping to the file needs no change
    // here.
    const std::size_t members = nlohmann::json::parse(test::readText(bundled.string()))["mappings"].size();
    // Comparing the whole output means that a single warning, which would add a line and change
    // the last one, fails the test.
    EXPECT_EQ(lines, std::vector<std::string>{kOk + "UniversalMapping.json loaded successfully (" +
                                              std::to_string(members) + " parameters)"});
    // Equal sizes show that no member was skipped. It is an ASSERT because the checks below rely
    // on a complete result.
    ASSERT_EQ(result.size(), members);

    // System names that other code refers to by their text. Renaming one in the mapping file fails
    // here, and the same change is then needed wherever the name is used.
    const std::map<std::string, std::string> fixed = {
        {"gps_altitude", "GPS_LOC.altitude"},           {"gps_latitude", "GPS_LOC.latitude"},
        {"gps_longitude", "GPS_LOC.longitude"},         {"gps_course", "GPS_LOC.course"},
        {"gps_speed", "GPS_STATS.speed"},               {"gps_distance", "GPS_STATS.distance"},
        {"gps_num_satellites", "GPS_STATS.numSats"},    {"gps_heading_to_model", "COMPUTED.gpsHeadingToModel"},
        {"barometer_altitude", "VARIO_ALTIMETER.altitude"}, {"vertical_speed", "VARIO_ALTIMETER.climbRate"},
        {"esc_current", "ESC.current"},                 {"esc_voltage", "ESC.voltage"},
        {"esc_rpm", "ESC.RPM"},                         {"esc_temperature", "ESC.temperatureFET"},
        {"esc_throttle", "ESC.throttle"},               {"fuel_percent", "ESC.fuelPercent"},
        {"rx_combined_frameloss", "RX_TELEM.rxCombined_frameloss"}, {"rx_voltage", "RX_TELEM.rxVoltage"},
        {"rx_holds", "RX_TELEM.holds"},                 {"rx1_frameloss", "RX_TELEM.rx1_frameloss"},
        {"rssi_rx1_percent", "STANDARD_TELEM.rssi_rx1_percent"}, {"rssi_rx1_dbm", "STANDARD_TELEM.rssi_rx1_dbm"},
        {"vfr_primary", "STANDARD_TELEM.RSSI"},         {"temperature_primary", "STANDARD_TELEM.temperature"},
        {"accel_x", "ACCELEROMETER.gForceX"},           {"gyro_z", "GYRO.gyroZ"},
        {"flight_mode", "FLIGHT_CTRL_STATUS.flightMode"}, {"rf_power", "STANDARD_TELEM.rfPower"},
    };
    for (const auto& [systemName, internalName] : fixed) {
        // Presence is asserted first because operator[] on a map would insert an empty record for
        // an unknown name, and the loop over all records further down would then trip over it.
        ASSERT_TRUE(result.count(systemName)) << systemName;
        EXPECT_EQ(result[systemName].internalName, internalName);
        // The way back must lead to the same name. As the first entry in the file wins, placing a
        // second entry for the same internal name ahead of this one would break it.
        EXPECT_EQ(manager.internalNameToSystemName(internalName), systemName);
    }
    for (const char* graphed : {"gps_altitude", "gps_speed", "esc_current", "esc_voltage", "esc_rpm", "battery_voltage",
                                "barometer_altitude", "vertical_speed", "rx_combined_frameloss", "rssi_rx1_percent"}) {
        // For a name that is not in the file, operator[] yields a record whose graphable is unset,
        // so the comparison with true fails as it should.
        EXPECT_EQ(result[graphed].graphable, true) << graphed;
    }

    // Computed values come from no sensor type, so their prefix is added by hand;
    // "COMPUTED.gpsHeadingToModel" needs it. The other prefixes are taken from the sensor types,
    // so a new type is accepted without an edit here.
    std::set<std::string> sensors = {"COMPUTED"};
    for (SensorType type : allSensorTypes) sensors.insert(std::string(sensorTypeConfigName(type)));
    for (const auto& [systemName, info] : result) {
        // Takes the part before the first dot, so "GPS_LOC.altitude" gives "GPS_LOC". Without a
        // dot, substr would return the whole name, which could happen to equal a sensor name; the
        // separate check for the dot below catches that.
        const std::string sensor = info.internalName.substr(0, info.internalName.find('.'));
        EXPECT_TRUE(sensors.count(sensor)) << systemName << ": " << info.internalName;
        EXPECT_NE(info.internalName.find('.'), std::string::npos) << systemName;
        // A record without axis options counts as having none. value_or returns a vector by value,
        // and the range loop keeps it alive until it ends.
        for (const std::string& axis : info.xAxisOptions.value_or(std::vector<std::string>{})) {
            EXPECT_TRUE(axis == "timestamp_time" || axis == "gps_distance") << systemName << ": " << axis;
        }
    }
}

/*
 * Follows the columns of an FrSky CSV log from its header line to the rows shown to the user.
 * Columns are captured from the log, given mapping keys from the per-log JSON file or the shared
 * cross-reference, and compared with the values found in parsed records. The later tests change
 * the stored mappings and read the file back. Tests share one home folder and reuse file names, so
 * they write the files they need first, and the cross-reference is chosen through a process-wide
 * environment variable.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Support/FileReading.hpp"
#include "Core/Support/ResourceLocator.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/session/FrSkyColumnDetection.hpp"
#include "model/session/FrSkyColumnMapping.hpp"
#include "support/AppTestEnvironment.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

// Writes without text translation, so "\r\n" reaches the parser unchanged. Truncating matters
// because several tests use "log.json" and a shorter text must not keep the tail of an older one.
std::string frSkyTestWrite(const QString& name, const std::string& text) {
    const QString path = apptest::testHome() + "/" + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.data(), static_cast<qint64>(text.size()));
    return path.toStdString();
}

FrSkyMappingConfig frSkyTestMapping() {
    // The raw string needs its J delimiter: column names such as "Alt(m)" contain a parenthesis
    // followed by a quote, which would end a plain raw string early.
    return FrSkyMappingConfig::decode(R"J({"version": "1", "mappings": {
        "timestamp": {"date": ["Date"], "time": ["Time"]},
        "gps_altitude": {"sources": ["Alt(m)", "GAlt(m)"]},
        "gps_latitude": {"sources": ["Lat"]}, "gps_longitude": {"sources": ["Lon"]},
        "gps_combined_lat_lon": {"sources": ["GPS"]},
        "barometer_altitude": {"sources": ["Alt(m)", "Alt"]}}})J",
                                      "test");
}

// Points the resource search at a folder holding only the given cross-reference
// (or nothing), for the life of the object.
class FrSkyTestXRefFolder {
public:
    // Passing no text writes no file, so the override points at a folder without a cross-reference
    // from this object.
    explicit FrSkyTestXRefFolder(const std::optional<std::string>& xrefText) {
        folder_ = apptest::testHome() + "/resources";
        QDir().mkpath(folder_);
        if (xrefText) {
            QFile file(folder_ + "/FrSkyColumnXRef.json");
            file.open(QIODevice::WriteOnly);
            file.write(xrefText->data(), static_cast<qint64>(xrefText->size()));
        }
        qputenv(ResourceLocator::kOverrideVariable, folder_.toUtf8());
    }
    // Unsets the variable so that later tests use the normal resource search again. Two of these
    // objects must not overlap, since the first to go ends the override for both.
    ~FrSkyTestXRefFolder() { qunsetenv(ResourceLocator::kOverrideVariable); }

private:
    QString folder_;
};

// "Odd" leads to a key that the sensor table does not know, which gives the row test a column that
// is mapped but has no sensor.
const char* kFrSkyTestXRef = R"J({"mappings": {"rssi(dB)": "rssi_primary", "RxBt(V)": "rx_voltage",
                                              "Alt(m)": "barometer_altitude", "Odd": "mystery_key"}})J";

}  // namespace

TEST(FrSkyColumns, CaptureTrimsHeaderCellsAndFindsMappedColumns) {
    // The header is the first line that is not blank, so the leading line break is skipped. Spaces
    // and tabs around the cells are trimmed, and the carriage return does not stick to "Lon".
    const std::string path = frSkyTestWrite("log.csv", "\n Date ,Time\t,GPS,alt(m),Lat,Lon\r\n2024-06-01,10:00:00,,,\n");
    const std::optional<FrSkyColumnCapture> capture = captureFrSkyColumnMappings(path, frSkyTestMapping());
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->allColumns, (std::vector<std::string>{"Date", "Time", "GPS", "alt(m)", "Lat", "Lon"}));
    // gps_altitude ignores letter case; the optional barometer entry does not.
    const std::vector<FrSkyColumnMapping> expected = {
        {"Date", "timestamp_date"}, {"Time", "timestamp_time"}, {"alt(m)", "gps_altitude"},
        {"Lat", "gps_latitude"},    {"Lon", "gps_longitude"},   {"GPS", "gps_combined_lat_lon"}};
    // Results follow the order of the mapping kinds, not of the file: GPS is the third column but
    // comes last. "Alt(m)" is listed for both altitudes, yet "alt(m)" appears once because the
    // barometer entry needs the exact spelling.
    EXPECT_EQ(capture->mappings, expected);
    EXPECT_FALSE(captureFrSkyColumnMappings(apptest::testHome().toStdString() + "/missing.csv", frSkyTestMapping()));
    // A file with nothing but line breaks has no header, and gives no capture just like a missing
    // file.
    EXPECT_FALSE(captureFrSkyColumnMappings(frSkyTestWrite("empty.csv", "\n\n"), frSkyTestMapping()));
}

TEST(FrSkyColumns, FriendlyNamesNeedBothCoordinatesAndCountCellsFromOne) {
    FrSkySession session;
    FrSkyRecord latitudeOnly;
    latitudeOnly.latitude = 47.0;
    latitudeOnly.lipoCell[0] = 3.9;
    latitudeOnly.lipoCell[2] = 3.8;
    // A latitude alone adds no coordinate name. Cell indexes 0 and 2 become names 1 and 3, and the
    // unset cell between them is left out without shifting the numbers.
    session.records.push_back(latitudeOnly);
    std::set<std::string> names = frSkyFriendlyNamesWithData(session);
    EXPECT_EQ(names, (std::set<std::string>{"lipo_cell_1", "lipo_cell_3"}));
    FrSkyRecord both;
    both.latitude = 47.0;
    both.longitude = 8.0;
    session.records.push_back(both);
    names = frSkyFriendlyNamesWithData(session);
    // The key here ends in lon_lat, while the capture test's key ends in lat_lon. The two are
    // different strings and do not match each other.
    EXPECT_TRUE(names.count("gps_combined_lon_lat"));
    // Only the first ten records are looked at.
    FrSkySession late;
    // Ten empty records fill the range that is examined, so the current value sits at index 10,
    // just past it.
    late.records.resize(10);
    FrSkyRecord eleventh;
    eleventh.current = 3.0;
    late.records.push_back(eleventh);
    EXPECT_TRUE(frSkyFriendlyNamesWithData(late).empty());
}

TEST(FrSkyColumns, DetectUsesThePerLogMappingAndKeepsDateAndTime) {
    FrSkyTestXRefFolder xref{std::string(kFrSkyTestXRef)};
    FrSkySession session;
    FrSkyRecord row;
    row.rssiPrimary = -60.0;
    session.records.push_back(row);
    const std::string tcf = frSkyTestWrite(
        "log.json", R"J({"frSkyColumnMappings": {"RSSI": "rssi_primary", "Foo": "rssi_primary", "RxBt(V)": "rx_voltage"}})J");
    // Just rssi_primary has data. It leads to RSSI and Foo, but Foo is not a column of this log,
    // and RxBt(V) has no voltage in the record. The date and time columns are added whatever their
    // letter case, which makes three.
    const std::vector<std::string> columns = {"date", "TIME", "RSSI", "RxBt(V)"};
    ConsoleLogger console;
    std::set<std::string> parsed = detectParsedFrSkyColumns({session}, columns, tcf, console);
    EXPECT_EQ(parsed, (std::set<std::string>{"date", "TIME", "RSSI"}));
    EXPECT_TRUE(console.output().contains("Found 1 friendly names with data: rssi_primary"));
    EXPECT_TRUE(console.output().contains("Detected 3 successfully parsed FrSky CSV columns (from 1 friendly names)"));
    // The names are listed in byte order, which puts capital letters first and so "date" last.
    EXPECT_TRUE(console.output().contains("Parsed CSV columns: RSSI, TIME, date"));

    // A per-log file without mapping: the cross-reference decides, ignoring case.
    parsed = detectParsedFrSkyColumns({session}, {"RSSI(dB)"}, frSkyTestWrite("bare.json", "{}"), console);
    // The cross-reference spells this column "rssi(dB)", but the result keeps the spelling of the
    // log.
    EXPECT_EQ(parsed, (std::set<std::string>{"RSSI(dB)"}));

    FrSkySession empty;
    ConsoleLogger quiet;
    // Date and time are kept even when the session has no records. The fresh logger ensures that
    // the message comes from this call.
    parsed = detectParsedFrSkyColumns({empty}, columns, tcf, quiet);
    EXPECT_EQ(parsed, (std::set<std::string>{"date", "TIME"}));
    EXPECT_TRUE(quiet.output().contains("No FrSky records to check for parsed columns"));
}

TEST(FrSkyColumns, InitialMappingWithoutCrossReferenceLeavesEveryColumnUnmapped) {
    FrSkyTestXRefFolder xref{std::nullopt};
    ConsoleLogger console;
    const FrSkyColumnKeyMap mapping = performInitialFrSkyMapping({"RSSI(dB)", "Time"}, console);
    // Columns stay in the map with an empty key, so a column that is known but unmapped differs
    // from one that is absent.
    EXPECT_EQ(mapping, (FrSkyColumnKeyMap{{"RSSI(dB)", ""}, {"Time", ""}}));
    EXPECT_TRUE(console.output().contains("FrSkyColumnXRef.json not found in bundle"));
    const auto rows = getFrSkyCSVMappings({"RSSI(dB)"}, {}, std::nullopt, console);
    ASSERT_EQ(rows.size(), 1u);
    // In a display row the missing mapping is an absent key, not an empty string.
    EXPECT_FALSE(rows[0].mappingKey);
}

TEST(FrSkyColumns, BundledCrossReferenceIsUsable) {
    ConsoleLogger console;
    // No override folder is set up here, so this loads the cross-reference that the normal
    // resource search finds.
    const std::optional<CaseInsensitiveXRef> xref = loadFrSkyColumnXRef(console);
    ASSERT_TRUE(xref);
    EXPECT_EQ(xref->lookup("rxbt(v)"), std::string("rx_voltage"));
    EXPECT_EQ(xref->lookup("GAlt(m)"), std::string("gps_altitude"));
}

TEST(FrSkyColumns, RowsSortDateTimeThenParsedMappedUnmapped) {
    FrSkyTestXRefFolder xref{std::string(kFrSkyTestXRef)};
    const std::string tcf = frSkyTestWrite("log.json", R"J({"frSkyColumnMappings": {}})J");
    const std::vector<std::string> columns = {"b", "Odd", "RSSI(dB)", "Time", "RxBt(V)", "DATE", "A"};
    ConsoleLogger console;
    // The stored mapping is empty, so the keys come from the cross-reference. The second argument
    // names the columns already parsed, which is what lifts RxBt(V) above the other mapped ones.
    const auto rows = getFrSkyCSVMappings(columns, {"RxBt(V)"}, tcf, console);
    std::vector<QString> order;
    for (const auto& row : rows) order.push_back(row.frSkyColumn);
    // Date precedes time whatever their order in the log. Within the mapped and unmapped groups
    // the names are sorted, giving Odd before RSSI(dB) and A before b.
    EXPECT_EQ(order, (std::vector<QString>{"DATE", "Time", "RxBt(V)", "Odd", "RSSI(dB)", "A", "b"}));
    EXPECT_EQ(rows[2].sensorName, QString("RX_TELEM"));
    EXPECT_EQ(rows[2].fieldName, QString("rxVoltage"));
    EXPECT_TRUE(rows[2].parsedSuccessfully);
    EXPECT_EQ(rows[3].sensorName, QString("(unmapped)"));  // a key outside the table
    EXPECT_EQ(rows[3].fieldName, std::nullopt);
    EXPECT_EQ(rows[5].mappingKey, std::nullopt);
    EXPECT_NE(rows[0].id, rows[1].id);
    // The empty stored mapping was not replaced by the computed one.
    EXPECT_EQ(readFileBytes(tcf, veltrana::kConfigurationFileSizeLimit), R"J({"frSkyColumnMappings": {}})J");
    EXPECT_EQ(mappingKeyToTLMSensor("gps_combined_lon_lat"), QString("GPS_LOC (combined)"));
}

TEST(FrSkyColumns, CleanupKeepsOnlyTheLogsColumns) {
    const std::string tcf = frSkyTestWrite(
        "log.json", R"J({"other": 1, "frSkyColumnMappings": {"RSSI": "rssi_primary", "Gone": "current", "Time": ""}})J");
    ConsoleLogger console;
    // Membership in the log decides what stays, not whether a key is set: Time survives with its
    // empty key, while Gone is dropped although it is mapped. Settings outside the mapping are
    // kept.
    cleanupFrSkyMappingsAfterParsing(tcf, {"RSSI", "Time"}, console);
    const OrderedJson written = parseJsonDocument(readFileBytes(tcf, veltrana::kConfigurationFileSizeLimit));
    EXPECT_EQ(written["frSkyColumnMappings"].size(), 2u);
    EXPECT_FALSE(written["frSkyColumnMappings"].contains("Gone"));
    EXPECT_EQ(written["other"], 1);
    EXPECT_TRUE(console.output().contains("Cleaned up FrSky mappings: 2 columns"));

    const std::string broken = frSkyTestWrite("broken.json", "{not json");
    cleanupFrSkyMappingsAfterParsing(broken, {"RSSI"}, console);
    EXPECT_TRUE(console.output().contains("Failed to clean up FrSky mappings: "));
    // Text that cannot be parsed is left byte for byte as it was, so a failed cleanup does not
    // destroy a file the user may still repair.
    EXPECT_EQ(readFileBytes(broken, veltrana::kConfigurationFileSizeLimit), "{not json");
}

TEST(FrSkyColumns, UpdateStoresAndClearsAMappingAndReloadsTheConfiguration) {
    const std::string tcf =
        frSkyTestWrite("log.json", R"J({"version": "1", "frSkyColumnMappings": {"RSSI": "rssi_primary"}})J");
    ConfigurationManager manager;
    ConsoleLogger console;
    // True means that the mapping was written and the configuration reloaded from the same file.
    // The version entry in the test file is needed for that second step.
    EXPECT_TRUE(updateFrSkyMapping(tcf, "Curr(A)", "current", manager, console));
    EXPECT_TRUE(console.output().contains("Updated FrSky mapping: Curr(A) -> current"));
    EXPECT_TRUE(manager.config() != nullptr);
    EXPECT_TRUE(updateFrSkyMapping(tcf, "RSSI", "", manager, console));
    EXPECT_TRUE(console.output().contains("Cleared FrSky mapping for column: RSSI"));
    const OrderedJson written = parseJsonDocument(readFileBytes(tcf, veltrana::kConfigurationFileSizeLimit));
    // Clearing stores an empty key and does not remove the entry.
    EXPECT_EQ(written["frSkyColumnMappings"]["RSSI"], "");
    EXPECT_EQ(written["frSkyColumnMappings"]["Curr(A)"], "current");

    EXPECT_FALSE(updateFrSkyMapping(std::nullopt, "RSSI", "x", manager, console));
    EXPECT_TRUE(console.output().contains("Cannot update FrSky mapping: no TCF file loaded"));
    const std::string array = frSkyTestWrite("array.json", "[1]");
    // An array is valid JSON but cannot hold the mapping object, so it is refused before anything
    // is written.
    EXPECT_FALSE(updateFrSkyMapping(array, "RSSI", "x", manager, console));
    EXPECT_TRUE(console.output().contains("Failed to parse TCF as JSON"));
    EXPECT_EQ(readFileBytes(array, veltrana::kConfigurationFileSizeLimit), "[1]");

    // A file the configuration manager cannot take keeps the new mapping.
    const std::string unversioned = frSkyTestWrite("old.json", R"J({"frSkyColumnMappings": {}})J");
    // The write comes before the reload, and the missing version makes just the reload fail. A
    // false result therefore does not mean that the file is unchanged.
    EXPECT_FALSE(updateFrSkyMapping(unversioned, "RSSI", "rssi_primary", manager, console));
    EXPECT_TRUE(console.output().contains("Failed to update FrSky mapping: "));
    EXPECT_EQ(parseJsonDocument(readFileBytes(unversioned, veltrana::kConfigurationFileSizeLimit))["frSkyColumnMappings"]["RSSI"], "rssi_primary");
}

// The bundled mapping against the header rows the radio firmware families
// write: the older unit-less names, the newer names with units, the
// long-range links' GPS altitude and satellites, and the line that names
// what a log holds and the mapping leaves out.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Metadata/MetadataTestSupport.hpp"
#include "Core/Metadata/MetadataValueExtractor.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "Parsers/FrSky/FrSkyTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace veltrana {
namespace {

using OptionalField = std::optional<double> FrSkyRecord::*;

class FrSkyColumnVariantsTest : public ::testing::Test {
protected:
    FrSkyColumnVariantsTest()
        : zone_("UTC"), logger(std::make_shared<test::FrSkyRecordingLogger>()), parser(logger, test::bundledMapping()) {
        parser.setMinimumSessionRecords(1);
        parser.setMinimumSessionDuration(0.0);
    }

    // The first row of a two-row log with the given header and data cells.
    FrSkyRecord firstRow(const std::string& header, const std::string& cells) {
        const std::string path = dir.file("Wing-2024-05-12-101500.csv");
        test::writeText(path, "Date,Time," + header + "\n2024-05-12,10:15:00.000," + cells +
                                  "\n2024-05-12,10:15:01.000," + cells + "\n");
        return parser.parse(path).at(0).records.at(0);
    }

    // The records the adapter makes of that first row.
    std::vector<FrSkyRecordWrapper> firstRowRecords(const std::string& header, const std::string& cells) {
        const FrSkyRecord row = firstRow(header, cells);
        test::StdoutCapture capture;  // the expansion's diagnostic lines
        std::vector<FrSkyRecordWrapper> records =
            FrSkyRecordWrapper::expand(row, 0, 0, ParserMetadataHelper(test::bundledMetadataManager()));
        capture.finish();
        return records;
    }

    test::ScopedTimeZone zone_;
    test::TempDir dir;
    std::shared_ptr<test::FrSkyRecordingLogger> logger;
    FrSkyParser parser;
};

TEST_F(FrSkyColumnVariantsTest, OlderAndNewerColumnNamesFeedTheSameQuantities) {
    struct Case {
        const char* header;
        OptionalField field;
        double value;
    };
    const Case cases[] = {
        // Older firmware: fixed names with spaces and no unit.
        {"GPS Alt", &FrSkyRecord::gpsAltitude, 312.0},
        {"Baro Alt", &FrSkyRecord::baroAltitude, 41.5},
        {"Vertical Speed", &FrSkyRecord::verticalSpeed, -1.25},
        {"Course", &FrSkyRecord::gpsCourse, 181.5},
        {"Vfas", &FrSkyRecord::batteryVoltage, 11.9},
        {"Cell volts", &FrSkyRecord::batteryVoltage, 12.4},
        {"Current", &FrSkyRecord::current, 7.5},
        {"Fuel", &FrSkyRecord::fuelPercent, 80.0},
        {"Temp1", &FrSkyRecord::temp1, 35.0},
        {"Temp2", &FrSkyRecord::temp2, 36.0},
        {"A1", &FrSkyRecord::rxVoltage, 7.45},
        {"A2", &FrSkyRecord::rxVoltage, 5.2},
        {"A4", &FrSkyRecord::rxVoltage, 5.2},
        // Newer firmware: the sensor name with its unit.
        {"GAlt(m)", &FrSkyRecord::gpsAltitude, 312.0},
        {"Tmp1(°C)", &FrSkyRecord::temp1, 35.0},
        {"Temp1(°C)", &FrSkyRecord::temp1, 35.0},
        {"Tmp2(@C)", &FrSkyRecord::temp2, 36.0},
        {"A1(V)", &FrSkyRecord::rxVoltage, 7.45},
        {"A3(V)", &FrSkyRecord::rxVoltage, 5.2},
        {"Fuel(%)", &FrSkyRecord::fuelPercent, 80.0},
        {"AccX(g)", &FrSkyRecord::accelX, 0.98},
        {"GSpd(kmh)", &FrSkyRecord::gpsSpeed, 54.2},
        {"Cels(V)", &FrSkyRecord::batteryVoltage, 12.4},
        {"EscA(A)", &FrSkyRecord::current, 7.5},
        {"Sats", &FrSkyRecord::satellites, 11.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        FrSkyRecord row = firstRow(c.header, shortestDecimalText(c.value));
        ASSERT_TRUE((row.*c.field).has_value());
        EXPECT_DOUBLE_EQ(*(row.*c.field), c.value);
    }

    // The older cell columns, one per cell.
    FrSkyRecord cells = firstRow("Cell 1,Cell 2,Cell 6,Cel3(V)", "4.1,4.0,3.9,3.8");
    EXPECT_EQ(cells.lipoCell[0], 4.1);
    EXPECT_EQ(cells.lipoCell[1], 4.0);
    EXPECT_EQ(cells.lipoCell[2], 3.8);
    EXPECT_EQ(cells.lipoCell[5], 3.9);
}

// An older receiver's log: its voltage on A1, two temperature probes. Both
// reach records, so the pages and exports show them.
TEST_F(FrSkyColumnVariantsTest, OlderAnalogAndTemperatureColumnsReachRecords) {
    struct Case {
        const char* header;
        const char* cells;
        std::uint16_t rxVoltage;   // hundredths of a volt
        std::int16_t temperature;  // tenths of a degree Celsius
    };
    const Case cases[] = {
        {"RSSI,A1,A2,Temp1,Temp2", "88,7.45,12.1,22.5,33", 745, 225},
        {"A2,Temp2", "5.2,33", 520, 330},
        {"RxBt(V),A1(V),Tmp1(°C)", "5.25,7.45,28", 525, 280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const std::vector<FrSkyRecordWrapper> records = firstRowRecords(c.header, c.cells);
        std::optional<RXTelemetryData> link;
        std::optional<StandardTelemetryData> status;
        for (const FrSkyRecordWrapper& record : records) {
            const std::optional<SensorPayload> payload = record.sensorData();
            if (!payload) continue;
            if (const auto* found = std::get_if<RXTelemetryData>(&*payload)) link = *found;
            if (const auto* found = std::get_if<StandardTelemetryData>(&*payload)) status = *found;
        }
        ASSERT_TRUE(link);
        EXPECT_EQ(link->rxVoltage, c.rxVoltage);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->temperature, c.temperature);
    }
}

// A LiPo cell sensor's columns, under any of the firmware spellings, reach a
// smart battery record: each cell, the pack they make and how many there are.
// The sensor measures no current or charge, so those read as no reading.
TEST_F(FrSkyColumnVariantsTest, CellColumnsReachASmartBatteryRecord) {
    struct Case {
        const char* header;
        const char* cells;
        std::array<std::optional<std::uint16_t>, 8> volts;  // hundredths of a volt
        std::uint16_t pack;
        std::uint8_t count;
        const char* description;
    };
    const Case cases[] = {
        {"RSSI,Cell1(V),Cel2(V),Cell 3", "88,3.82,3.79,3.81", {382, 379, 381}, 1142, 3,
         "Voltage: 11.42V, Current: n/a, Capacity Used: n/a, Remaining: n/a, Cells: 3, Cell 1: 3.82V, "
         "Cell 2: 3.79V, Cell 3: 3.81V"},
        // A cell the log has no column (or no number) for gives no value.
        {"Cell1(V),Cell2(V),Cell4(V)", "4.2,,4.19", {420, std::nullopt, std::nullopt, 419}, 839, 2,
         "Voltage: 8.39V, Current: n/a, Capacity Used: n/a, Remaining: n/a, Cells: 2, Cell 1: 4.20V, "
         "Cell 4: 4.19V"},
    };
    const MetadataValueExtractor extractor(test::bundledMetadataManager());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const std::vector<FrSkyRecordWrapper> records = firstRowRecords(c.header, c.cells);
        ASSERT_FALSE(records.empty());
        // Last in a row's expansion, so every other kind keeps its place.
        EXPECT_EQ(records.back().sensorID(), 0x42);
        const std::optional<SensorPayload> payload = records.back().sensorData();
        ASSERT_TRUE(payload);
        const auto* battery = std::get_if<SmartBatteryData>(&*payload);
        ASSERT_TRUE(battery);
        for (std::size_t n = 0; n < SmartBatteryData::kMaxCells; ++n) EXPECT_EQ(battery->cell(n), c.volts[n]) << n;
        EXPECT_EQ(battery->voltage, c.pack);
        EXPECT_EQ(battery->cellCount, c.count);
        EXPECT_EQ(asSensorData(*payload).description(), c.description);
        // The registry reads the cells as the pages and exports show them.
        for (std::size_t n = 0; n < SmartBatteryData::kMaxCells; ++n) {
            const std::optional<double> shown =
                extractor.extractNumericValue(*payload, "SMART_BATTERY.cell" + std::to_string(n + 1));
            ASSERT_EQ(shown.has_value(), c.volts[n].has_value()) << n;
            if (shown) {
                EXPECT_NEAR(*shown, *c.volts[n] / 100.0, 1e-9) << n;
            }
        }
        EXPECT_FALSE(extractor.extractNumericValue(*payload, "SMART_BATTERY.current"));
        EXPECT_FALSE(extractor.extractNumericValue(*payload, "SMART_BATTERY.capacity"));
        EXPECT_FALSE(extractor.extractNumericValue(*payload, "SMART_BATTERY.remainingCapacity"));
    }

    // Without cell columns a row gives no smart battery record.
    for (const FrSkyRecordWrapper& record : firstRowRecords("RSSI,RxBt(V)", "88,5.2")) {
        EXPECT_NE(record.sensorID(), 0x42);
    }
}

TEST_F(FrSkyColumnVariantsTest, ColumnsInTheWrongUnitAreNotRead) {
    // Values are never converted, so knots, feet and raw counts stay out.
    FrSkyRecord row = firstRow("GPS Speed,Alt(ft),GAlt(ft),AccelX,Tmp1(°F)", "30,100,120,250,90");
    EXPECT_FALSE(row.gpsSpeed);
    EXPECT_FALSE(row.baroAltitude);
    EXPECT_FALSE(row.gpsAltitude);
    EXPECT_FALSE(row.accelX);
    EXPECT_FALSE(row.temp1);
}

TEST_F(FrSkyColumnVariantsTest, PlainAltitudeBesideAPositionWithoutOneIsTheGPSAltitudeAlone) {
    struct Case {
        const char* header;
        const char* cells;
        std::optional<double> gps;
        std::optional<double> baro;
    };
    const Case cases[] = {
        // A long-range link: position, Alt(m), no GPS altitude column. The
        // column is the GPS sensor's, and one column feeds one quantity: no
        // barometric altitude that is the GPS altitude again (Flik-Wing).
        {"GPS,Alt(m),Sats", "47.5 8.5,215,9", 215.0, std::nullopt},
        {"Lat,Lon,Alt(m)", "47.5,8.5,215", 215.0, std::nullopt},
        // A GPS altitude column of its own wins; Alt(m) is the vario's.
        {"GPS,GAlt(m),Alt(m)", "47.5 8.5,230,12", 230.0, 12.0},
        // No position: Alt(m) is the barometric altitude only.
        {"Alt(m),VSpd(m/s)", "12,0.5", std::nullopt, 12.0},
        // Half a position is no position.
        {"Lat,Alt(m)", "47.5,12", std::nullopt, 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        FrSkyRecord row = firstRow(c.header, c.cells);
        EXPECT_EQ(row.gpsAltitude, c.gps);
        EXPECT_EQ(row.baroAltitude, c.baro);
    }
}

TEST_F(FrSkyColumnVariantsTest, SatellitesReachTheGPSStatusRecord) {
    struct Case {
        const char* sats;
        int expected;
    };
    const Case cases[] = {{"11", 11}, {"", 0}, {"-3", 0}, {"300", 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sats);
        FrSkyRecord row = firstRow("GPS,GSpd(kmh),Alt(m),Sats", std::string("47.5 8.5,36,215,") + c.sats);
        test::StdoutCapture capture;  // the expansion's diagnostic lines
        std::vector<FrSkyRecordWrapper> records =
            FrSkyRecordWrapper::expand(row, 0, 0, ParserMetadataHelper(test::bundledMetadataManager()));
        capture.finish();
        std::optional<GPSStatusData> status;
        std::optional<GPSLocationData> location;
        for (const FrSkyRecordWrapper& record : records) {
            const std::optional<SensorPayload> payload = record.sensorData();
            if (!payload) continue;
            if (const auto* s = std::get_if<GPSStatusData>(&*payload); s && !status) status = *s;
            if (const auto* l = std::get_if<GPSLocationData>(&*payload); l && !location) location = *l;
        }
        ASSERT_TRUE(status);
        ASSERT_TRUE(location);
        EXPECT_EQ(status->numSats, c.expected);
        EXPECT_EQ(location->altitudeLow, 215.0);
    }
}

TEST_F(FrSkyColumnVariantsTest, UnmappedColumnsAreNamedOnceInHeaderOrder) {
    firstRow("RSSI(dB),FM,Alt(m),Rud,CH1(us),,LSW", "90,10,12,0,1500,,0x0");
    EXPECT_EQ(logger->countStartingWith(LogCategory::info, "Columns not mapped: "), 1u);
    EXPECT_TRUE(logger->has(LogCategory::info, "Columns not mapped: FM, Rud, CH1(us), LSW"));

    logger->lines.clear();
    firstRow("Alt(m),VSpd(m/s)", "12,0.5");
    EXPECT_EQ(logger->countStartingWith(LogCategory::info, "Columns not mapped"), 0u);
}

}  // namespace
}  // namespace veltrana

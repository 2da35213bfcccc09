/*
 * Checks the text the grid shows for single records: one field of a record, a value computed for
 * an instant, and the short summary of a whole record. Each test puts made-up payloads into a
 * small fixture log, takes the records back from its parser and passes them on with a context that
 * names the parser, the units, the registry and, where needed, the sensor lists and the home
 * position. With a loaded registry the field texts carry units; without one most are bare numbers.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>

#include "GridTestSupport.hpp"
#include "Generators/Common/GPSComputations.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "model/grid/GridController.hpp"
#include "model/gridrows/GridCellValues.hpp"
#include "model/gridrows/GridSensorLists.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

// Field names match in any case, as "ALTITUDE" shows.
TEST(GridCells, FallbacksWithoutTheParameterRegistry)
{
    GPSLocationData location;
    location.altitudeLow = 45.5;
    // The high part counts thousands: 1 × 1000 + 45.5 = 1045.5 m, and in feet 1045.5 × 3.28084 =
    // 3430.1.
    location.altitudeHigh = 1;
    location.course = 7.0;
    location.HDOP = 2.5;
    location.latitude = 47.5;
    location.longitude = 8.25;
    // Differs from the good location only in its coordinates, so the missing altitude and course
    // in the table follow from those zeros alone. Negative zero has to count as zero too.
    GPSLocationData noFix = location;
    noFix.latitude = -0.0;
    noFix.longitude = 0.0;
    GPSStatusData status;
    // 255 marks an unknown number of satellites, so the cell has no value.
    status.numSats = 255;
    StandardTelemetryData standard;
    standard.setSignals(-70, 0);
    // A FrSky receiver's RSSI(dB) and a quality column: in their units.
    StandardTelemetryData decibels;
    decibels.setSignals(47, 80, SignalUnit::dB, SignalUnit::percent);
    StandardTelemetryData marker;
    // -128 is the byte 0x80 read as signed.
    marker.setSignals(-128, -128);
    struct Case {
        std::uint8_t sensor;
        SensorPayload payload;
        const char* field;
        bool metric;
        // An empty optional means the cell has no value, which is not the same as an empty text.
        std::optional<QString> text;
    };
    // Raw values are scaled integers: current and voltage in hundredths, so 1234 reads 12.3 and
    // 1175 reads 11.75, and the vario's altitude in tenths of a metre, so 1000 is 100 m or 328.1
    // ft. 0xFFFF is no reading. A raw 25 is exactly 0.25, a tie that goes to the even digit, 0.2.
    const Case cases[] = {
        {0x16, location, "altitude", true, QStringLiteral("1045.5")},
        {0x16, location, "ALTITUDE", false, QStringLiteral("3430.1")},
        {0x16, location, "course", true, QStringLiteral("7")},
        {0x16, location, "hdop", true, QStringLiteral("2.5")},
        {0x16, location, "latitude", true, QStringLiteral("47.5")},
        // Without a fix the receiver's zeros are no reading; its HDOP is its own.
        {0x16, noFix, "latitude", true, std::nullopt},
        {0x16, noFix, "longitude", true, std::nullopt},
        {0x16, noFix, "altitude", true, std::nullopt},
        {0x16, noFix, "course", true, std::nullopt},
        {0x16, noFix, "hdop", true, QStringLiteral("2.5")},
        {0x20, gridFixtureESC(0xFFFF), "current", true, std::nullopt},
        {0x20, gridFixtureESC(1234), "current", true, QStringLiteral("12.3")},
        {0x20, gridFixtureESC(25), "current", true, QStringLiteral("0.2")},  // exact tie: as C's printf rounds
        {0x20, gridFixtureESC(0, 0xFFFF), "voltage", true, std::nullopt},
        {0x20, gridFixtureESC(0, 1175), "voltage", true, QStringLiteral("11.75")},
        {0x20, gridFixtureESC(0, 0, 0xFFFF), "RPM", true, std::nullopt},
        {0x40, gridFixtureVario(-25), "altitude", true, QStringLiteral("-2.5")},
        {0x40, gridFixtureVario(1000), "altitude", false, QStringLiteral("328.1")},
        {0x17, status, "numSats", true, std::nullopt},
        // Each signal in the unit it came in; 0 and 0x80 are no reading.
        {0x7E, standard, "dBm_A", true, QStringLiteral("-70 dBm")},
        {0x7E, standard, "RSSI", true, std::nullopt},
        {0x7E, decibels, "dBm_A", true, QStringLiteral("47 dB")},
        {0x7E, decibels, "RSSI", false, QStringLiteral("80 %")},
        {0x7E, marker, "dBm_A", true, std::nullopt},
        {0x7E, marker, "RSSI", true, std::nullopt},
        {0x20, gridFixtureESC(1), "noSuchField", true, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new log for each case, so the first record of session 1 is the one just added.
        GridFixtureLog log;
        log.parser->add(1, c.sensor, 0, c.payload);
        const RecordView record = log.parser->getSessionRecords(1).front();
        GridCellContext context;
        context.parser = log.parser.get();
        context.metric = c.metric;
        context.registry = gridMissingRegistry();
        EXPECT_EQ(extractFieldValue(context, *record, QString::fromLatin1(c.field)), c.text) << c.field;
    }
}

TEST(GridCells, RegistryTextsAndImperialConversion)
{
    GridFixtureLog log;
    log.parser->add(1, 0x40, 0, gridFixtureVario(1000));
    log.parser->add(1, 0x20, 0, gridFixtureESC(0, 1175));
    // Both records have the same time, so the indices below rely on them coming back in the order
    // they were added.
    const auto records = log.parser->getSessionRecords(1);
    GridCellContext context;
    context.parser = log.parser.get();
    context.registry = gridShippedRegistry();
    // Stops here when the registry file did not load; otherwise the checks below would fail with
    // unitless fallback texts and hide the cause.
    ASSERT_TRUE(context.registry->isLoaded());
    EXPECT_EQ(extractFieldValue(context, *records[0], "altitude"), QStringLiteral("100.0 m"));
    EXPECT_EQ(extractFieldValue(context, *records[1], "voltage"), QStringLiteral("11.75 V"));
    context.metric = false;
    EXPECT_EQ(extractFieldValue(context, *records[0], "altitude"), QStringLiteral("328.1 ft"));
    // Volts are the same in both systems, so only the altitude changes with the flag.
    EXPECT_EQ(extractFieldValue(context, *records[1], "voltage"), QStringLiteral("11.75 V"));
}

// The speed column is titled in km/h or mph; the receiver's knots are
// converted to whichever the title states.
TEST(GridCells, GPSSpeedInTheUnitOfItsTitle)
{
    GridFixtureLog log;
    // The last argument is the speed in knots: 10 × 1.852 = 18.52 km/h, and 10 × 1.15078 = 11.51
    // mph.
    log.parser->add(1, 0x17, 0, sessionDataStatus(8, 0, 10.0));
    const RecordView record = log.parser->getSessionRecords(1).front();
    GridCellContext context;
    context.parser = log.parser.get();
    context.registry = gridShippedRegistry();
    ASSERT_TRUE(context.registry->isLoaded());
    EXPECT_EQ(extractFieldValue(context, *record, "speed"), QStringLiteral("18.5 km/h"));
    context.metric = false;
    EXPECT_EQ(extractFieldValue(context, *record, "speed"), QStringLiteral("11.5 mph"));
}

// A FrSky LiPo sensor's cells, as the FrSky reader's rows give them, show in
// the grid's cell columns; a cell the log lacks and the current the sensor
// does not measure read as no reading, and the sensor's summary cell names only the pack.
TEST(GridCells, FrSkyCellVoltagesShowInTheSmartBatteryColumns)
{
    // The array counts from 0 and the columns from 1, so the unset lipoCell[2] is the missing
    // cell3.
    FrSkyRecord row;
    row.lipoCell[0] = 3.82;
    row.lipoCell[1] = 3.79;
    row.lipoCell[3] = 3.81;
    std::optional<SensorPayload> battery;
    // One row expands into records for several sensors; only the battery's, 0x42, is kept.
    for (const FrSkyRecordWrapper& record : FrSkyRecordWrapper::expand(row, 0, 0, ParserMetadataHelper()))
        if (record.sensorID() == 0x42) battery = record.sensorData();
    ASSERT_TRUE(battery);

    GridFixtureLog log;
    // std::get throws if the payload is of another type, so a wrong kind of record fails the test
    // here.
    log.parser->add(1, 0x42, 0, std::get<SmartBatteryData>(*battery));
    const RecordView record = log.parser->getSessionRecords(1).front();
    GridCellContext context;
    context.parser = log.parser.get();
    context.registry = gridShippedRegistry();
    ASSERT_TRUE(context.registry->isLoaded());
    EXPECT_EQ(extractFieldValue(context, *record, "cell1"), QStringLiteral("3.82 V"));
    EXPECT_EQ(extractFieldValue(context, *record, "cell4"), QStringLiteral("3.81 V"));
    // The registry's no-reading text, which the grid counts as no value.
    EXPECT_EQ(extractFieldValue(context, *record, "cell3"), QStringLiteral("N/A"));
    EXPECT_EQ(extractFieldValue(context, *record, "current"), QStringLiteral("N/A"));
    // The pack voltage is the sum of the cells present, 3.82 + 3.79 + 3.81 = 11.42; the missing
    // cell adds nothing.
    EXPECT_EQ(extractFieldValue(context, *record, "voltage"), QStringLiteral("11.42 V"));
    EXPECT_EQ(formatSensorValue(context, *record), QStringLiteral("11.42V"));
}

TEST(GridCells, DistanceAndHeadingFromHome)
{
    GridFixtureLog log;
    log.parser->add(1, 0x17, 0, sessionDataStatus(8));
    log.parser->add(1, 0x16, 10, sessionDataFix(47.0, 8.0));
    log.parser->add(1, 0x17, 20, sessionDataStatus(8));
    GridInputs in = log.inputs();
    // The context holds only a plain pointer to these lists, so they have to outlive every call
    // that uses it.
    const GridSensorLists lists(*in.sensors);
    const auto records = log.parser->getSessionRecords(1);
    GridCellContext context;
    context.parser = log.parser.get();
    context.sensors = &lists;
    context.registry = gridMissingRegistry();
    // The log does have a fix, but without a home there is nothing to measure from.
    EXPECT_FALSE(extractFieldValue(context, *records[0], "distance"));  // no home
    EXPECT_FALSE(extractComputedFieldValue(context, "gpsHeadingToModel", 1000));
    context.home = HomePosition{47.0, 7.0};
    // The first record is a status without coordinates. Its distance uses the next location at or
    // after it, the fix added at 10; the third record, at 20, has none after it.
    EXPECT_EQ(extractFieldValue(context, *records[0], "distance"),
              QString::asprintf("%.1f", GPSComputations::haversineDistance(47.0, 7.0, 47.0, 8.0)));
    EXPECT_FALSE(extractFieldValue(context, *records[2], "distance"));  // no location at or after it
    // The heading of the fix standing at the instant: none before it.
    EXPECT_FALSE(extractComputedFieldValue(context, "GPSHEADINGTOMODEL", 1009));
    // Computed fields take an absolute instant: the fixture's session starts at 1000, so the fix
    // added at 10 stands from 1010. Unlike the distance, the heading looks back in time, and the
    // same fix still holds at 5000.
    EXPECT_EQ(extractComputedFieldValue(context, "GPSHEADINGTOMODEL", 1010),
              QString::asprintf("%.1f", GPSComputations::bearing(47.0, 7.0, 47.0, 8.0)));
    EXPECT_EQ(extractComputedFieldValue(context, "GPSHEADINGTOMODEL", 5000),
              QString::asprintf("%.1f", GPSComputations::bearing(47.0, 7.0, 47.0, 8.0)));
    EXPECT_FALSE(extractComputedFieldValue(context, "altitudeAGL", 1010));
}

TEST(GridCells, RecordSummariesAndNameTables)
{
    StandardTelemetryData cold;
    cold.voltage = 512;
    // 0x7FFF is the temperature's no-reading mark, so the summary shows the voltage alone.
    cold.temperature = 0x7FFF;
    StandardTelemetryData warm;
    warm.voltage = 512;
    warm.temperature = 215;
    // Older radios' status: an engine's RPM and head temperature (POST_454), a
    // pack voltage alone (POST_101).
    StandardTelemetryData engine;
    // Big-endian pairs: 0x1048 is 4168 RPM, the zero voltage is a reading and shows as 0.00V, and
    // 0x0089 is 137 °F, (137 - 32) × 5 / 9 = 58.3 °C. The bytes not listed are zero.
    engine.readFromOlderRadio(std::array<std::uint8_t, 14>{0x10, 0x48, 0x00, 0x00, 0x00, 0x89});
    StandardTelemetryData pack;
    // 0xFFFF and 0x7FFF drop the RPM and the temperature, and 0x09C5 = 2501 gives 25.01 V.
    pack.readFromOlderRadio(std::array<std::uint8_t, 14>{0xFF, 0xFF, 0x09, 0xC5, 0x7F, 0xFF});
    TextGenData text;
    text.text = "A rather long status line";
    // Summaries are shorter than cells: the ESC's voltage has one decimal, so 11.75 shows as 11.8,
    // and text is cut after 15 characters. Readings that are missing leave no gap or comma, and
    // with none at all the summary is empty.
    const std::pair<SensorPayload, const char*> cases[] = {
        // 0xFFFF is no reading: left out (this once showed 655350RPM).
        {gridFixtureESC(1234, 1175, 0xFFFF), "11.8V,12.3A"},
        {gridFixtureESC(0xFFFF, 0xFFFF, 0xFFFF), ""},
        {cold, "5.12V"},
        {warm, "5.12V,21.5°C"},
        {engine, "4168RPM,0.00V,58.3°C"},
        {pack, "25.01V"},
        {gridFixtureVario(123), "12.3 m"},
        {sessionDataStatus(9, 0, 12.34), "12.3kt,9sat"},
        {text, "A rather long s"},
        {sessionDataFix(-23.5, -46.25), "100.00,-23.50"},  // generic: altitudeLow, latitude
        {gridFixtureRX(0), "•"},
    };
    for (const auto& [payload, expected] : cases) {
        GridFixtureLog log;
        // The payload names its own sensor type, so the table need not repeat the id and the two
        // cannot disagree.
        const auto kind = std::visit([](const auto& p) { return rawValue(p.sensorType()); }, payload);
        log.parser->add(1, kind, 0, payload);
        GridCellContext context;
        context.parser = log.parser.get();
        // The expected texts hold a degree sign and a bullet, which take several bytes each in
        // UTF-8; reading them as Latin-1 would break the comparison.
        EXPECT_EQ(formatSensorValue(context, *log.parser->getSessionRecords(1).front()), QString::fromUtf8(expected));
    }
    GridFixtureLog undecodable;
    // A record without a payload could not be decoded. It shows a dash, which tells it apart from
    // a decoded record whose readings are all missing.
    undecodable.parser->add(1, 0x20, 0, std::nullopt);
    GridCellContext context;
    context.parser = undecodable.parser.get();
    EXPECT_EQ(formatSensorValue(context, *undecodable.parser->getSessionRecords(1).front()), QStringLiteral("-"));

    EXPECT_EQ(gridSensorID("gps location"), std::optional<std::uint8_t>(0x16));
    // The two lookups are not inverses: the name gives 0xFF, while 0x7F is also shown as RX below.
    EXPECT_EQ(gridSensorID("rx"), std::optional<std::uint8_t>(0xFF));
    // Part of a name is not enough; only the letter case is ignored.
    EXPECT_FALSE(gridSensorID("GPS"));
    // An id without a name is shown as its two-digit hexadecimal value.
    EXPECT_EQ(gridSensorName(0x00), QStringLiteral("0x00"));
    EXPECT_EQ(gridSensorName(0x7C), QStringLiteral("Session Start"));
    EXPECT_EQ(gridSensorName(0x7F), QStringLiteral("RX"));
    EXPECT_EQ(gridSensorName(0xFE), QStringLiteral("Standard"));  // older radios' receiver status
}

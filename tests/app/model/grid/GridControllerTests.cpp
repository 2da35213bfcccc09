#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <regex>

#include <nlohmann/json.hpp>

#include "../session/SessionDataFixtures.hpp"
#include "GridTestSupport.hpp"
#include "Generators/Common/GPSComputations.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "model/grid/GridController.hpp"
#include "model/gridrows/GridCellValues.hpp"
#include "model/gridrows/GridSensorLists.hpp"
#include "model/time/TimeSelectionManager.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// A session built in the test: records of session 1 start at record clock
// 1000 ticks (the fixture reader's session start).
struct GridFixtureLog {
    std::shared_ptr<SessionDataFakeParser> parser = std::make_shared<SessionDataFakeParser>();
    int session = parser->addSession();

    GridInputs inputs(std::uint32_t bucket = 100) const
    {
        GridInputs in;
        in.isParsed = true;
        in.hasSelectedFile = true;
        in.parser = parser;
        in.configManager = std::make_shared<ConfigurationManager>();
        in.sessionNumbers = {session};
        in.session = session;
        in.bucketCS = bucket;
        SessionSensorIndex sensors;
        for (RecordView record : parser->getSessionRecords(session))
            sensors[record->sensorID()].push_back(record);
        in.sensors = sensors;
        in.registry = gridMissingRegistry();
        return in;
    }
};

GridColumnSpec gridFixtureColumn(const QString& sensor, const QString& field, bool enabled = true,
                               const QString& display = QString())
{
    GridColumnSpec column;
    column.id = sensor + QLatin1Char('.') + field;
    column.sensorName = sensor;
    column.fieldName = field;
    column.displayName = display.isEmpty() ? field : display;
    column.enabled = enabled;
    return column;
}

ESCData gridFixtureESC(std::uint16_t current, std::uint16_t voltage = 1200, std::uint16_t rpm = 500)
{
    ESCData esc;
    esc.current = current;
    esc.voltage = voltage;
    esc.RPM = rpm;
    return esc;
}

VariometerData gridFixtureVario(std::int16_t decimetres)
{
    VariometerData vario;
    vario.altitude = decimetres;
    return vario;
}

RXTelemetryData gridFixtureRX(std::uint16_t holds)
{
    RXTelemetryData rx;
    rx.holds = holds;
    return rx;
}

std::shared_ptr<ConfigurationManager> gridFixtureRange(const char* start, const char* end,
                                                       const char* detection = "true")
{
    auto manager = std::make_shared<ConfigurationManager>();
    OrderedJson entry = {{"sessionEnable", true}, {"outputEnable", true}, {"flightDetection", detection}};
    if (start) entry["startTime"] = start;
    if (end) entry["endTime"] = end;
    manager->loadConfigurationDocument({{"version", "1.0"}, {"sessionControl", {{"1", entry}}}}, std::nullopt);
    return manager;
}

std::vector<std::uint32_t> gridRowSessionTicks(const std::vector<DataRow>& rows)
{
    std::vector<std::uint32_t> ticks;
    for (const DataRow& row : rows) ticks.push_back(row.sessionTimestamp);
    return ticks;
}

std::optional<QString> gridCell(const DataRow& row, const QString& key)
{
    const QString* found = row.sensorValues.find(key);
    if (!found) return std::nullopt;
    return *found;
}

// The C library's own "%.1f", the rounding the cells follow.
QString gridCTextOneDecimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return QString::fromLatin1(text);
}

}  // namespace

TEST(GridRows, TimeTextKeepsMinutesPastTheHour)
{
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "0:00.00"}, {12345, "2:03.45"}, {450325, "75:03.25"}, {511121, "85:11.21"}};
    for (const auto& [ticks, text] : cases) EXPECT_EQ(gridTimeText(ticks), QString::fromLatin1(text)) << ticks;
}

TEST(GridRows, EachBucketWithAReferenceRecordMakesOneRowFromItsFirstRecord)
{
    GridFixtureLog log;
    for (std::uint32_t t : {40u, 90u, 100u, 150u, 260u}) log.parser->add(1, 0x20, t, gridFixtureESC(100));
    EXPECT_EQ(gridRowSessionTicks(buildGridRows(log.inputs(100))), (std::vector<std::uint32_t>{40, 100, 260}));
    // A width of 0 counts as 1: every record its own row.
    EXPECT_EQ(buildGridRows(log.inputs(0)).size(), 5u);
    const DataRow row = buildGridRows(log.inputs(100)).at(1);
    EXPECT_EQ(row.time, QStringLiteral("0:11.00"));  // record clock 1100 ticks
    EXPECT_DOUBLE_EQ(row.timestamp, 11.0);
}

TEST(GridRows, BinarySearchFindsWhatAScanFromTheStartFinds)
{
    // Lists out of time order too: the running maximum keeps the answer exact.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> tick(0, 500);
    auto parser = std::make_shared<SessionDataFakeParser>();
    parser->addSession();
    for (int i = 0; i < 300; ++i) parser->add(1, i % 2 ? 0x20 : 0x7E, tick(random), std::nullopt);
    SessionSensorIndex sensors;
    for (RecordView record : parser->getSessionRecords(1)) sensors[record->sensorID()].push_back(record);
    const GridSensorLists lists(sensors);
    for (std::uint32_t t = 900; t <= 1600; ++t) {
        for (std::uint8_t id : {std::uint8_t(0x20), std::uint8_t(0x7E)}) {
            RecordView scanned = nullptr;
            for (RecordView record : sensors[id])
                if (record->timestamp() >= t) {
                    scanned = record;
                    break;
                }
            ASSERT_EQ(lists.firstAtOrAfter(id, t), scanned) << "t=" << t << " sensor " << int(id);
            // Standing: the latest at or before t, the last in list order of equal times.
            RecordView standing = nullptr;
            for (RecordView record : sensors[id])
                if (record->timestamp() <= t && (!standing || record->timestamp() >= standing->timestamp()))
                    standing = record;
            ASSERT_EQ(lists.standingAt(id, t), standing) << "t=" << t << " sensor " << int(id);
        }
    }
    EXPECT_EQ(lists.firstAtOrAfter(0x16, 0), nullptr);
    EXPECT_EQ(lists.standingAt(0x16, 2000), nullptr);
}

TEST(GridRows, CellsAreEmptyBeforeASensorsFirstSampleAndKeepItsLastOne)
{
    GridFixtureLog log;
    for (std::uint32_t t = 0; t <= 500; t += 100) log.parser->add(1, 0x20, t, gridFixtureESC(100 * (t / 100 + 1)));
    // The variometer starts late and stops early.
    log.parser->add(1, 0x40, 250, gridFixtureVario(123));
    log.parser->add(1, 0x40, 350, gridFixtureVario(456));
    GridInputs in = log.inputs(100);
    in.columns = {gridFixtureColumn("ESC", "current"), gridFixtureColumn("VARIO_ALTIMETER", "altitude")};
    GridBuildCounts counts;
    const auto rows = buildGridRows(in, &counts);
    ASSERT_EQ(rows.size(), 6u);
    const char* expectedVario[] = {nullptr, nullptr, nullptr, "12.3", "45.6", "45.6"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(gridCell(rows[i], "ESC.current"), QString::number(i + 1) + ".0") << i;
        const auto vario = gridCell(rows[i], "VARIO_ALTIMETER.altitude");
        if (expectedVario[i])
            EXPECT_EQ(vario, QString::fromLatin1(expectedVario[i])) << i;
        else
            EXPECT_FALSE(vario) << i;
    }
    EXPECT_EQ(counts.searches, 12u);
    EXPECT_EQ(counts.parses, 9u);
}

TEST(GridRows, RxTelemetryColumnReadsTheLatestOfBothReceiverBytes)
{
    GridFixtureLog log;
    log.parser->add(1, 0x20, 0, gridFixtureESC(1));
    log.parser->add(1, 0x20, 100, gridFixtureESC(1));
    log.parser->add(1, 0x20, 200, gridFixtureESC(1));
    log.parser->add(1, 0xFF, 50, gridFixtureRX(3));
    log.parser->add(1, 0x7F, 150, gridFixtureRX(9));
    GridInputs in = log.inputs(100);
    in.columns = {gridFixtureColumn("RX_TELEM", "holds")};
    const auto rows = buildGridRows(in);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(gridCell(rows[0], "RX_TELEM.holds"));
    EXPECT_EQ(gridCell(rows[1], "RX_TELEM.holds"), QStringLiteral("3"));
    EXPECT_EQ(gridCell(rows[2], "RX_TELEM.holds"), QStringLiteral("9"));
}

// Older radios write their status under 0xFE as well as 0x7E (POST_101 has
// only 0xFE): a standard column, the default column list and the registry's
// scaling all find it there.
TEST(GridRows, StandardColumnsReadOlderRadiosStatusUnder0xFE)
{
    StandardTelemetryData pack;
    pack.readFromOlderRadio(std::array<std::uint8_t, 14>{0xFF, 0xFF, 0x09, 0xC5, 0x7F, 0xFF});
    StandardTelemetryData later;
    later.readFromOlderRadio(std::array<std::uint8_t, 14>{0xFF, 0xFF, 0x09, 0xBC, 0x7F, 0xFF});
    GridFixtureLog log;
    for (std::uint32_t t = 0; t <= 200; t += 100) log.parser->add(1, 0x20, t, gridFixtureESC(1));
    log.parser->add(1, 0xFE, 0, pack);
    log.parser->add(1, 0xFE, 100, later);
    GridInputs in = log.inputs(100);
    in.registry = gridShippedRegistry();
    ASSERT_TRUE(in.registry->isLoaded());
    in.columns = {gridFixtureColumn("STANDARD_TELEM", "voltage"), gridFixtureColumn("STANDARD_TELEM", "temperature")};
    const auto rows = buildGridRows(in);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(gridCell(rows[0], "STANDARD_TELEM.voltage"), QStringLiteral("25.01 V"));
    EXPECT_EQ(gridCell(rows[1], "STANDARD_TELEM.voltage"), QStringLiteral("24.92 V"));
    EXPECT_EQ(gridCell(rows[2], "STANDARD_TELEM.voltage"), QStringLiteral("24.92 V"));
    EXPECT_EQ(gridCell(rows[0], "STANDARD_TELEM.temperature"), QStringLiteral("N/A"));  // 0x7FFF: no reading

    const SessionDataIndex index = {{log.session, *in.sensors}};
    EXPECT_EQ(gridColumnIdsWithValues(in.columns, *log.parser, index, in.registry),
              (std::vector<QString>{"STANDARD_TELEM.voltage"}));

    struct Case {
        std::uint8_t id;
        std::vector<std::uint8_t> searched;
    };
    const Case cases[] = {{0x7E, {0x7E, 0xFE}}, {0xFE, {0x7E, 0xFE}}, {0xFF, {0xFF, 0x7F}},
                          {0x7F, {0xFF, 0x7F}}, {0x20, {0x20}}};
    for (const Case& c : cases) EXPECT_EQ(gridRecordSensorIDs(c.id), c.searched) << int(c.id);
}

TEST(GridCells, FallbacksWithoutTheParameterRegistry)
{
    GPSLocationData location;
    location.altitudeLow = 45.5;
    location.altitudeHigh = 1;
    location.course = 7.0;
    location.HDOP = 2.5;
    location.latitude = 47.5;
    location.longitude = 8.25;
    GPSLocationData noFix = location;
    noFix.latitude = -0.0;
    noFix.longitude = 0.0;
    GPSStatusData status;
    status.numSats = 255;
    StandardTelemetryData standard;
    standard.dBm_A = -70;
    struct Case {
        std::uint8_t sensor;
        SensorPayload payload;
        const char* field;
        bool metric;
        std::optional<QString> text;
    };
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
        {0x7E, standard, "dBm_A", true, QStringLiteral("-70")},
        {0x7E, standard, "RSSI", true, std::nullopt},  // Int8 has no generic text
        {0x20, gridFixtureESC(1), "noSuchField", true, std::nullopt},
    };
    for (const Case& c : cases) {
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
    const auto records = log.parser->getSessionRecords(1);
    GridCellContext context;
    context.parser = log.parser.get();
    context.registry = gridShippedRegistry();
    ASSERT_TRUE(context.registry->isLoaded());
    EXPECT_EQ(extractFieldValue(context, *records[0], "altitude"), QStringLiteral("100.0 m"));
    EXPECT_EQ(extractFieldValue(context, *records[1], "voltage"), QStringLiteral("11.75 V"));
    context.metric = false;
    EXPECT_EQ(extractFieldValue(context, *records[0], "altitude"), QStringLiteral("328.1 ft"));
    EXPECT_EQ(extractFieldValue(context, *records[1], "voltage"), QStringLiteral("11.75 V"));
}

// The speed column is titled in km/h or mph; the receiver's knots are
// converted to whichever the title states.
TEST(GridCells, GPSSpeedInTheUnitOfItsTitle)
{
    GridFixtureLog log;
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
    FrSkyRecord row;
    row.lipoCell[0] = 3.82;
    row.lipoCell[1] = 3.79;
    row.lipoCell[3] = 3.81;
    std::optional<SensorPayload> battery;
    for (const FrSkyRecordWrapper& record : FrSkyRecordWrapper::expand(row, 0, 0, ParserMetadataHelper()))
        if (record.sensorID() == 0x42) battery = record.sensorData();
    ASSERT_TRUE(battery);

    GridFixtureLog log;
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
    const GridSensorLists lists(*in.sensors);
    const auto records = log.parser->getSessionRecords(1);
    GridCellContext context;
    context.parser = log.parser.get();
    context.sensors = &lists;
    context.registry = gridMissingRegistry();
    EXPECT_FALSE(extractFieldValue(context, *records[0], "distance"));  // no home
    EXPECT_FALSE(extractComputedFieldValue(context, "gpsHeadingToModel", 1000));
    context.home = HomePosition{47.0, 7.0};
    EXPECT_EQ(extractFieldValue(context, *records[0], "distance"),
              QString::asprintf("%.1f", GPSComputations::haversineDistance(47.0, 7.0, 47.0, 8.0)));
    EXPECT_FALSE(extractFieldValue(context, *records[2], "distance"));  // no location at or after it
    // The heading of the fix standing at the instant: none before it.
    EXPECT_FALSE(extractComputedFieldValue(context, "GPSHEADINGTOMODEL", 1009));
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
    cold.temperature = 0x7FFF;
    StandardTelemetryData warm;
    warm.voltage = 512;
    warm.temperature = 215;
    // Older radios' status: an engine's RPM and head temperature (POST_454), a
    // pack voltage alone (POST_101).
    StandardTelemetryData engine;
    engine.readFromOlderRadio(std::array<std::uint8_t, 14>{0x10, 0x48, 0x00, 0x00, 0x00, 0x89});
    StandardTelemetryData pack;
    pack.readFromOlderRadio(std::array<std::uint8_t, 14>{0xFF, 0xFF, 0x09, 0xC5, 0x7F, 0xFF});
    TextGenData text;
    text.text = "A rather long status line";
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
        const auto kind = std::visit([](const auto& p) { return rawValue(p.sensorType()); }, payload);
        log.parser->add(1, kind, 0, payload);
        GridCellContext context;
        context.parser = log.parser.get();
        EXPECT_EQ(formatSensorValue(context, *log.parser->getSessionRecords(1).front()), QString::fromUtf8(expected));
    }
    GridFixtureLog undecodable;
    undecodable.parser->add(1, 0x20, 0, std::nullopt);
    GridCellContext context;
    context.parser = undecodable.parser.get();
    EXPECT_EQ(formatSensorValue(context, *undecodable.parser->getSessionRecords(1).front()), QStringLiteral("-"));

    EXPECT_EQ(gridSensorID("gps location"), std::optional<std::uint8_t>(0x16));
    EXPECT_EQ(gridSensorID("rx"), std::optional<std::uint8_t>(0xFF));
    EXPECT_FALSE(gridSensorID("GPS"));
    EXPECT_EQ(gridSensorName(0x00), QStringLiteral("0x00"));
    EXPECT_EQ(gridSensorName(0x7C), QStringLiteral("Session Start"));
    EXPECT_EQ(gridSensorName(0x7F), QStringLiteral("RX"));
    EXPECT_EQ(gridSensorName(0xFE), QStringLiteral("Standard"));  // older radios' receiver status
}

TEST(GridColumns, FallbackSetByAscendingSensorIdAndConfiguredTitles)
{
    GridFixtureLog log;
    log.parser->add(1, 0x7E, 0, StandardTelemetryData{});
    log.parser->add(1, 0x16, 0, sessionDataFix(1, 1));
    log.parser->add(1, 0x20, 0, gridFixtureESC(1));
    GridInputs in = log.inputs();
    std::vector<QString> ids;
    std::vector<QString> titles;
    for (const GridColumn& column : gridColumnsFor(in)) {
        ids.push_back(column.id);
        titles.push_back(column.title);
    }
    EXPECT_EQ(ids, (std::vector<QString>{"0x16_lat", "0x16_lon", "0x20", "0x7E"}));
    EXPECT_EQ(titles, (std::vector<QString>{"Latitude", "Longitude", "ESC", "Standard"}));

    in.columns = {gridFixtureColumn("GPS_LOC", "altitude", true, "GPS Altitude (m)"),
                  gridFixtureColumn("VARIO_ALTIMETER", "climbRate", true, "Climb"),
                  gridFixtureColumn("GPS", "speed"), gridFixtureColumn("ESC", "RPM", false),
                  gridFixtureColumn("COMPUTED", "gpsHeadingToModel", true, "Heading")};
    in.metric = false;
    titles.clear();
    for (const GridColumn& column : gridColumnsFor(in)) titles.push_back(column.title);
    EXPECT_EQ(titles, (std::vector<QString>{"GPS Altitude (ft)", "Climb (ft/min)", "Heading (°)"}));

    // Every configured column off: no data columns, cells keyed by sensor.
    for (auto& column : in.columns) column.enabled = false;
    EXPECT_TRUE(gridColumnsFor(in).empty());
    const auto rows = buildGridRows(in);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(gridCell(rows[0], "0x16_lat"), QStringLiteral("1.000000"));
    EXPECT_TRUE(gridCell(rows[0], "0x20"));
}

TEST(GridSessions, HiddenUnlessEnabledAndDetectedAsFlight)
{
    GridInputs in;
    in.sessionNumbers = {1, 2, 3};
    in.configManager = std::make_shared<ConfigurationManager>();
    OrderedJson control = {
        {"1", {{"sessionEnable", true}, {"outputEnable", true}, {"flightDetection", "true"}}},
        {"2", {{"sessionEnable", true}, {"outputEnable", true}, {"flightDetection", "undefined"}}},
        {"3", {{"sessionEnable", false}, {"outputEnable", true}, {"flightDetection", "true"}}}};
    in.configManager->loadConfigurationDocument({{"version", "1.0"}, {"sessionControl", control}}, std::nullopt);
    EXPECT_EQ(gridFilteredSessions(in), (std::vector<int>{1}));
    in.hideFlightless = false;
    EXPECT_EQ(gridFilteredSessions(in), (std::vector<int>{1, 2}));
}

TEST(GridRows, TrimmingGoesByTheRecordClock)
{
    // Session clock from 0, record clock from 10.00 s: the stored start
    // 0:12.50 is the record clock's 1250 ticks.
    GridFixtureLog log;
    for (std::uint32_t t = 0; t <= 600; t += 50) log.parser->add(1, 0x20, t, gridFixtureESC(1));
    GridInputs in = log.inputs(100);
    in.configManager = gridFixtureRange("0:12.50", "0:15.00");
    auto rows = buildGridRows(in);
    EXPECT_EQ(gridRowSessionTicks(rows), (std::vector<std::uint32_t>{250, 300, 400, 500}));
    in.configManager = gridFixtureRange("9:00.00", nullptr);
    EXPECT_TRUE(buildGridRows(in).empty());
    in.trimEnabled = false;
    EXPECT_EQ(buildGridRows(in).size(), 7u);
}

TEST(GridSort, NumbersAsNumbersTextAsTextAndTheClickCycle)
{
    std::vector<DataRow> rows(4);
    const char* values[] = {"10", "9.5", nullptr, "10 V"};
    for (int i = 0; i < 4; ++i) {
        rows[i].id = i;
        rows[i].time = gridTimeText(static_cast<std::uint32_t>(59999 + i));
        if (values[i]) rows[i].sensorValues["c"] = values[i];
    }
    auto ids = [](const std::vector<DataRow>& sorted) {
        std::vector<int> out;
        for (const auto& row : sorted) out.push_back(row.id);
        return out;
    };
    std::vector<DataRow> three(rows.begin(), rows.begin() + 3);
    sortGridRows(three, "c", true);
    EXPECT_EQ(ids(three), (std::vector<int>{2, 1, 0}));
    sortGridRows(three, "c", false);
    EXPECT_EQ(ids(three), (std::vector<int>{0, 1, 2}));
    // Values with units sort by their numbers: 9.3 mph before 80.8 mph.
    std::vector<DataRow> units(5);
    const char* withUnits[] = {"80.8 mph", "9.3 mph", "n/a", "", "-2 mph"};
    for (int i = 0; i < 5; ++i) {
        units[i].id = i;
        if (*withUnits[i]) units[i].sensorValues["c"] = withUnits[i];
    }
    sortGridRows(units, "c", true);
    EXPECT_EQ(ids(units), (std::vector<int>{3, 4, 1, 0, 2}));
    sortGridRows(units, "c", false);
    EXPECT_EQ(ids(units), (std::vector<int>{2, 0, 1, 4, 3}));
    // The time column sorts by the instant: 9:59.99 before 10:00.00.
    std::vector<DataRow> times(rows.begin(), rows.begin() + 2);
    times[0].timestamp = 599.99;
    times[1].timestamp = 600.0;
    std::swap(times[0], times[1]);
    sortGridRows(times, kGridTimeColumnId, true);
    EXPECT_EQ(times[0].time, gridTimeText(59999));
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    for (const Case& k : {Case{"12.5 V", 12.5}, Case{"85%", 85.0}, Case{"270\u00B0", 270.0}, Case{"-3", -3.0},
                          Case{"1,5", std::nullopt}, Case{"V 12", std::nullopt}, Case{"", std::nullopt},
                          Case{"12abc", std::nullopt}})
        EXPECT_EQ(gridSortNumber(k.text), k.number) << k.text;

    for (const char* bad : {" 1", "1 ", "", "1,5", "0x"}) EXPECT_FALSE(parseGridNumber(bad)) << bad;
    EXPECT_EQ(parseGridNumber("-2.5e1"), -25.0);

    GridController controller;
    GridFixtureLog log;
    for (std::uint32_t t = 0; t < 300; t += 100) log.parser->add(1, 0x20, t, gridFixtureESC(300 - t));
    GridInputs in = log.inputs();
    in.columns = {gridFixtureColumn("ESC", "current")};
    controller.setInputs(in);
    controller.rebuildDataRows();
    ASSERT_TRUE(waitForGridRows(controller));
    controller.toggleSort("ESC.current");
    EXPECT_EQ(ids(controller.rows()), (std::vector<int>{2, 1, 0}));
    // Sorting reorders the rows, not the session: the span stays.
    EXPECT_EQ(controller.durationText(), QStringLiteral("0:02"));
    controller.toggleSort("ESC.current");
    EXPECT_EQ(ids(controller.rows()), (std::vector<int>{0, 1, 2}));
    controller.toggleSort("ESC.current");
    EXPECT_FALSE(controller.sortColumnId());
    EXPECT_EQ(ids(controller.rows()), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(controller.durationText(), QStringLiteral("0:02"));
}

TEST(GridCursor, HighlightsTheNearestRowOfItsOwnSession)
{
    TimeSelectionManager& cursor = TimeSelectionManager::shared();
    cursor.clearSelection();
    GridFixtureLog log;
    for (std::uint32_t t : {0u, 100u, 200u}) log.parser->add(1, 0x20, t, gridFixtureESC(1));
    GridController controller;
    controller.setInputs(log.inputs());
    controller.rebuildDataRows();
    ASSERT_TRUE(waitForGridRows(controller));
    std::vector<int> scrolls;
    QObject::connect(&controller, &GridController::scrollRequested, [&](int id) { scrolls.push_back(id); });

    cursor.selectTime(11.49, 1, TimeSelectionManager::SelectionSource::graph);
    controller.handleTimeSelection(cursor.selectedTimestamp());
    EXPECT_EQ(controller.highlightedRowId(), 1);
    EXPECT_EQ(scrolls, std::vector<int>{1});

    // Exactly between two rows: the first in display order.
    cursor.selectTime(11.5, 1, TimeSelectionManager::SelectionSource::grid);
    controller.handleTimeSelection(cursor.selectedTimestamp());
    EXPECT_EQ(controller.highlightedRowId(), 1);
    EXPECT_EQ(scrolls.size(), 1u);  // the grid's own click does not scroll
    controller.toggleSort(kGridTimeColumnId);
    controller.toggleSort(kGridTimeColumnId);  // descending: row 2 first
    EXPECT_EQ(controller.highlightedRowId(), 2);

    cursor.selectTime(11.0, 2, TimeSelectionManager::SelectionSource::map);
    controller.handleTimeSelection(cursor.selectedTimestamp());
    EXPECT_FALSE(controller.highlightedRowId());
    EXPECT_EQ(controller.inputs().session, 1);
    cursor.clearSelection();
}

TEST(GridRealLogs, GPSSampleAtOneSecondWithoutConfiguredColumns)
{
    auto log = GridRealLog::open("GPS-Sample.TLM");
    if (!log) GTEST_SKIP() << "real logs absent";
    const GridInputs in = log->inputs(1, 100);
    std::vector<QString> titles;
    for (const GridColumn& column : gridColumnsFor(in)) titles.push_back(column.title);
    EXPECT_EQ(titles, (std::vector<QString>{"Latitude", "Longitude", "GPS Status", "Variometer", "Standard", "RX"}));
    const auto rows = buildGridRows(in);
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows.front().time.startsWith("40:39")) << rows.front().time.toStdString();
    const std::regex latitude(R"(-23\.\d{6})");
    EXPECT_TRUE(std::regex_match(gridCell(rows.front(), "0x16_lat").value_or("").toStdString(), latitude));

    // A configured receiver column is filled from 0x7F on this log.
    GridInputs configured = in;
    configured.columns = {gridFixtureColumn("RX_TELEM", "rxVoltage"), gridFixtureColumn("GPS_LOC", "altitude")};
    configured.metric = false;
    const auto filled = buildGridRows(configured);
    ASSERT_FALSE(filled.empty());
    EXPECT_TRUE(gridCell(filled.front(), "RX_TELEM.rxVoltage").value_or("").endsWith(" V"));
    EXPECT_TRUE(gridCell(filled.front(), "GPS_LOC.altitude"));
}

TEST(GridRealLogs, LongSessionsAndEmptySessions)
{
    auto long_ = GridRealLog::open("POST_474_2.TLM");
    auto empty = GridRealLog::open("POST_610.TLM");
    if (!long_ || !empty) GTEST_SKIP() << "real logs absent";
    bool pastTheHour = false;
    const std::regex time(R"(\d+:\d{2}\.\d{2})");
    for (const auto* session : long_->parser->sessions()) {
        for (const DataRow& row : buildGridRows(long_->inputs(session->sessionNumber(), 100))) {
            ASSERT_TRUE(std::regex_match(row.time.toStdString(), time)) << row.time.toStdString();
            if (row.timestamp >= 3600) pastTheHour = pastTheHour || row.time.section(':', 0, 0).toInt() >= 60;
        }
    }
    EXPECT_TRUE(pastTheHour);
    EXPECT_TRUE(buildGridRows(empty->inputs(5, 100)).empty());
}

// A cell holds its sensor's reading as it stood at the row's instant, the
// rule of every bucketed output: the one exactly then or the last before,
// never one taken after, and nothing before the sensor's first reading.
TEST(GridRows, CellsHoldTheReadingStandingAtTheRow)
{
    GridFixtureLog log;
    for (std::uint32_t t : {100u, 200u, 300u, 400u}) log.parser->add(1, 0x20, t, gridFixtureESC(100));
    log.parser->add(1, 0x40, 200, gridFixtureVario(200));  // exactly at a row
    log.parser->add(1, 0x40, 299, gridFixtureVario(299));  // just before a row
    log.parser->add(1, 0x40, 401, gridFixtureVario(401));  // just after the last row
    GridInputs in = log.inputs(100);
    in.columns = {gridFixtureColumn("VARIO_ALTIMETER", "altitude")};
    const std::vector<DataRow> rows = buildGridRows(in);
    ASSERT_EQ(gridRowSessionTicks(rows), (std::vector<std::uint32_t>{100, 200, 300, 400}));
    const std::optional<QString> expected[] = {std::nullopt, gridCTextOneDecimal(20.0), gridCTextOneDecimal(29.9),
                                               gridCTextOneDecimal(29.9)};
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(gridCell(rows[i], "VARIO_ALTIMETER.altitude"), expected[i]) << rows[i].time.toStdString();
}

TEST(GridRows, LongSessionsFillEveryRowLikeAShortOne)
{
    // Enough rows for the cells to be filled in slices on several threads.
    GridFixtureLog log;
    constexpr std::uint32_t kRows = 9000;
    for (std::uint32_t i = 0; i < kRows; ++i) log.parser->add(1, 0x20, i * 10, gridFixtureESC(static_cast<std::uint16_t>(i)));
    for (std::uint32_t i = 0; i < kRows; i += 7) log.parser->add(1, 0x40, i * 10 + 5, gridFixtureVario(static_cast<std::int16_t>(i)));
    GridInputs in = log.inputs(10);
    in.columns = {gridFixtureColumn("ESC", "current"), gridFixtureColumn("VARIO_ALTIMETER", "altitude")};
    GridBuildCounts counts;
    const auto rows = buildGridRows(in, &counts);
    ASSERT_EQ(rows.size(), kRows);
    for (std::uint32_t i = 0; i < kRows; ++i) {
        ASSERT_EQ(rows[i].id, static_cast<int>(i));
        ASSERT_EQ(gridCell(rows[i], "ESC.current"), gridCTextOneDecimal(i / 100.0)) << i;
        // The variometer sample standing at the row: the last one at or before it.
        if (i == 0) {
            ASSERT_FALSE(gridCell(rows[i], "VARIO_ALTIMETER.altitude"));
        } else {
            const std::uint32_t vario = (i - 1) / 7 * 7;
            ASSERT_EQ(gridCell(rows[i], "VARIO_ALTIMETER.altitude"), gridCTextOneDecimal(vario / 10.0)) << i;
        }
    }
    EXPECT_EQ(counts.searches, 2u * kRows);
}

// A grid nobody has set up shows the log's own fields: those a record of the
// log fills, in the list's order; a logged sensor whose field is never
// filled, a sensor the log lacks and a computed column add nothing.
TEST(GridDefaults, ColumnsAreTheFieldsTheLogHasValuesFor)
{
    GridFixtureLog log;
    for (std::uint32_t t = 0; t < 500; t += 100) {
        log.parser->add(1, 0x20, t, gridFixtureESC(300 + t, 0xFFFF));  // voltage never read
        log.parser->add(1, 0x40, t, gridFixtureVario(120));
    }
    const GridInputs in = log.inputs();
    const SessionDataIndex index = {{log.session, *in.sensors}};
    const GridColumnList columns = {gridFixtureColumn("ESC", "current", false), gridFixtureColumn("ESC", "voltage", false),
                                    gridFixtureColumn("GPS_LOC", "altitude", false),
                                    gridFixtureColumn("VARIO_ALTIMETER", "altitude", false),
                                    gridFixtureColumn("COMPUTED", "gpsHeadingToModel", false)};
    EXPECT_EQ(gridColumnIdsWithValues(columns, *log.parser, index, gridMissingRegistry()),
              (std::vector<QString>{"ESC.current", "VARIO_ALTIMETER.altitude"}));
    EXPECT_TRUE(gridColumnIdsWithValues(columns, *log.parser, {}, gridMissingRegistry()).empty());
}

// On a log of many sessions the sample stays within its budget: a field
// never filled is looked for in an even share of the sessions, not in
// every one, and a field filled everywhere is still found.
TEST(GridDefaults, ALongLogIsSampledWithinTheBudget)
{
    GridFixtureLog log;
    for (std::uint32_t t = 0; t < 500; t += 100) log.parser->add(1, 0x20, t, gridFixtureESC(300 + t, 0xFFFF));
    const GridInputs in = log.inputs();
    SessionDataIndex index;
    for (int session = 1; session <= 1000; ++session) index.emplace(session, *in.sensors);

    log.parser->decodes = 0;
    EXPECT_TRUE(gridColumnIdsWithValues({gridFixtureColumn("ESC", "voltage", false)}, *log.parser, index,
                                        gridMissingRegistry())
                    .empty());
    // Five records a session: every one of 1,000 sessions would be 5,000.
    EXPECT_GT(log.parser->decodes.load(), 0);
    EXPECT_LE(log.parser->decodes.load(), 600);
    EXPECT_EQ(gridColumnIdsWithValues({gridFixtureColumn("ESC", "current", false)}, *log.parser, index,
                                      gridMissingRegistry()),
              (std::vector<QString>{"ESC.current"}));
}

// What the settings page lists as enabled is what the grid shows, and
// enabling one more column keeps the others.
TEST(GridDefaults, TheSettingsListAndTheGridShowTheSameColumns)
{
    GridColumnList all;
    for (const auto& [sensor, field] : kGridColumnCatalogue)
        all.push_back(gridFixtureColumn(QLatin1String(sensor), QLatin1String(field), false));
    ASSERT_TRUE(gridShowsEverySensor(all, ConfigLevel::defaultConfig));
    EXPECT_EQ(gridColumnsInCatalogueOrder(all).front().id, "GPS_LOC.latitude");

    const GridColumnList shown = gridColumnsEnabling(all, {"GPS_LOC.altitude", "ESC.current"});
    ASSERT_EQ(shown.size(), all.size());
    EXPECT_FALSE(gridShowsEverySensor(shown, ConfigLevel::defaultConfig));
    std::vector<QString> enabled;
    for (const GridColumnSpec& column : shown)
        if (column.enabled) enabled.push_back(column.id);
    EXPECT_EQ(enabled, (std::vector<QString>{"GPS_LOC.altitude", "ESC.current"}));
    EXPECT_TRUE(shown[0].enabled && shown[1].enabled && !shown[2].enabled);

    GridFixtureLog log;
    GridInputs in = log.inputs();
    in.columns = shown;
    std::vector<QString> onScreen;
    for (const GridColumn& column : gridColumnsFor(in)) onScreen.push_back(column.id);
    EXPECT_EQ(onScreen, enabled);
}

/*
 * Checks how buildGridRows turns a session's records into rows and cells. Records of a reference
 * sensor, 0x20 in these logs, are grouped into time buckets, and the first record of a bucket sets
 * the row's instant; a cell then takes the reading of its own sensor standing at that instant.
 * Fixture logs count session ticks from 0 while the record clock starts at 1000 ticks, or 10.00 s,
 * so expected values depend on which clock a check uses. GridSensorLists, which does the time
 * searches, is also compared with plain scans.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

#include <nlohmann/json.hpp>

#include "GridTestSupport.hpp"
#include "model/grid/GridController.hpp"
#include "model/gridrows/GridCellValues.hpp"
#include "model/gridrows/GridSensorLists.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// Builds a configuration for session "1" that is enabled in both ways, so that trimming alone
// decides which rows remain. A null start or end leaves that key out of the document, which leaves
// that side open.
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

// Returns session ticks, which start at 0, and not the record clock that the time text and
// timestamp show.
std::vector<std::uint32_t> gridRowSessionTicks(const std::vector<DataRow>& rows)
{
    std::vector<std::uint32_t> ticks;
    for (const DataRow& row : rows) ticks.push_back(row.sessionTimestamp);
    return ticks;
}

// The C library's own "%.1f", the rounding the cells follow.
QString gridCTextOneDecimal(double value)
{
    char text[64];
    // An exact half such as 0.25, which the long-session test reaches at i = 25, can round either
    // way depending on the rule. Taking the expected text from the same library keeps the test in
    // step with the cells.
    std::snprintf(text, sizeof text, "%.1f", value);
    return QString::fromLatin1(text);
}

}  // namespace

TEST(GridRows, TimeTextKeepsMinutesPastTheHour)
{
    // A tick is a hundredth of a second and a minute has 6000. For 450325, 75 minutes take 450000
    // and the remaining 325 are 3.25 s.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "0:00.00"}, {12345, "2:03.45"}, {450325, "75:03.25"}, {511121, "85:11.21"}};
    for (const auto& [ticks, text] : cases) EXPECT_EQ(gridTimeText(ticks), QString::fromLatin1(text)) << ticks;
}

TEST(GridRows, EachBucketWithAReferenceRecordMakesOneRowFromItsFirstRecord)
{
    GridFixtureLog log;
    for (std::uint32_t t : {40u, 90u, 100u, 150u, 260u}) log.parser->add(1, 0x20, t, gridFixtureESC(100));
    // Buckets lie on multiples of the width and not on the first record: 40 and 90 share 0 to 99,
    // 100 and 150 share the next, and 260 is alone. Counting from 40 would have put 100 in the
    // first bucket and given 40, 150, 260.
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
    // 300 draws from 501 ticks make repeated times practically certain, so the rule for equal
    // times is exercised. The fixed seed makes a failure repeatable with the same standard
    // library.
    std::uniform_int_distribution<std::uint32_t> tick(0, 500);
    auto parser = std::make_shared<SessionDataFakeParser>();
    parser->addSession();
    for (int i = 0; i < 300; ++i) parser->add(1, i % 2 ? 0x20 : 0x7E, tick(random), std::nullopt);
    SessionSensorIndex sensors;
    for (RecordView record : parser->getSessionRecords(1)) sensors[record->sensorID()].push_back(record);
    // A binary search needs sorted keys, which these lists lack. The running maximum never falls,
    // and the first place where it reaches t is also the first record at or after t: times 5, 3, 8
    // give maxima 5, 5, 8, and a search for 4 stops at the 5, as a scan would.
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
    // A sensor with no list answers null in both directions, whatever the time.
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
    // The rows stand at 0 to 500. The sample of 250 first shows at row 300, the one of 350 at row
    // 400, and row 500 repeats it because nothing newer exists.
    const char* expectedVario[] = {nullptr, nullptr, nullptr, "12.3", "45.6", "45.6"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(gridCell(rows[i], "ESC.current"), QString::number(i + 1) + ".0") << i;
        const auto vario = gridCell(rows[i], "VARIO_ALTIMETER.altitude");
        if (expectedVario[i])
            EXPECT_EQ(vario, QString::fromLatin1(expectedVario[i])) << i;
        else
            EXPECT_FALSE(vario) << i;
    }
    // Six rows by two columns make 12 searches. Three of them find nothing, before the first
    // variometer sample, which leaves 9 readings to parse; the repeated 45.6 counts again.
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
    // Row 0 precedes both receiver records. Row 100 sees the 0xFF record of 50, and row 200 the
    // later 0x7F one of 150, so the two ids act as one stream ordered by time.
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
    // Bytes 2 and 3 hold the voltage in hundredths, high byte first: 0x09C5 is 2501, or 25.01 V,
    // and 0x09BC below is 2492, or 24.92 V. The two bytes after them carry the temperature.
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
    // Temperature was configured and its cells read "N/A", but that does not count as a value, so
    // the column is not offered.
    EXPECT_EQ(gridColumnIdsWithValues(in.columns, *log.parser, index, in.registry),
              (std::vector<QString>{"STANDARD_TELEM.voltage"}));

    struct Case {
        std::uint8_t id;
        std::vector<std::uint8_t> searched;
    };
    // Either id of a pair yields the same list in the same order, so it makes no difference which
    // one a column names. An id without a partner searches itself alone.
    const Case cases[] = {{0x7E, {0x7E, 0xFE}}, {0xFE, {0x7E, 0xFE}}, {0xFF, {0xFF, 0x7F}},
                          {0x7F, {0xFF, 0x7F}}, {0x20, {0x20}}};
    for (const Case& c : cases) EXPECT_EQ(gridRecordSensorIDs(c.id), c.searched) << int(c.id);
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
    // The range 1250 to 1500 is 250 to 500 on the session clock, both ends included. The first row
    // is 250 and not 200, since trimming removes the records before a bucket picks its first one.
    EXPECT_EQ(gridRowSessionTicks(rows), (std::vector<std::uint32_t>{250, 300, 400, 500}));
    // 9:00.00 is 54000 ticks, far beyond the last record at 1600, so nothing is left. With
    // trimming disabled the same range is ignored and 0 to 600 fills seven buckets.
    in.configManager = gridFixtureRange("9:00.00", nullptr);
    EXPECT_TRUE(buildGridRows(in).empty());
    in.trimEnabled = false;
    EXPECT_EQ(buildGridRows(in).size(), 7u);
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
    // This sample shares a bucket with row 400 but was taken one tick after it, so the row must
    // keep 29.9. In the same way row 200 must not show the sample of 299.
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
    // A sample at i * 10 + 5 falls midway between two rows, so row i + 1 is the first that may
    // show it.
    for (std::uint32_t i = 0; i < kRows; i += 7) log.parser->add(1, 0x40, i * 10 + 5, gridFixtureVario(static_cast<std::int16_t>(i)));
    GridInputs in = log.inputs(10);
    in.columns = {gridFixtureColumn("ESC", "current"), gridFixtureColumn("VARIO_ALTIMETER", "altitude")};
    GridBuildCounts counts;
    const auto rows = buildGridRows(in, &counts);
    ASSERT_EQ(rows.size(), kRows);
    for (std::uint32_t i = 0; i < kRows; ++i) {
        ASSERT_EQ(rows[i].id, static_cast<int>(i));
        // The row number is part of the expected value, so a slice written to the wrong rows or
        // left unfilled shows up at once.
        ASSERT_EQ(gridCell(rows[i], "ESC.current"), gridCTextOneDecimal(i / 100.0)) << i;
        // The variometer sample standing at the row: the last one at or before it.
        if (i == 0) {
            // Row 0 is handled apart because it precedes the first sample at tick 5, and because i
            // - 1 would wrap around on an unsigned zero.
            ASSERT_FALSE(gridCell(rows[i], "VARIO_ALTIMETER.altitude"));
        } else {
            // Finds the largest multiple of 7 below i: row 7 still shows sample 0, since sample 7
            // comes at tick 75, and row 8 shows sample 7, or "0.7".
            const std::uint32_t vario = (i - 1) / 7 * 7;
            ASSERT_EQ(gridCell(rows[i], "VARIO_ALTIMETER.altitude"), gridCTextOneDecimal(vario / 10.0)) << i;
        }
    }
    // One search for each cell, 18000 in total, however the rows are divided among threads.
    EXPECT_EQ(counts.searches, 2u * kRows);
}

/*
 * Checks which text or table the summary page and the home region show, first with hand-built
 * summaries and then with real logs. A real-log test opens its log through SummaryContentLog,
 * takes a session's summary from the view model or a SessionSummaryCache, turns it into rows where
 * it needs them and looks a row up by name. If the log is not in the shared folder the test is
 * skipped instead of failed, so a run without the logs covers just the hand-built cases.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>


#include <cstdlib>
#include <filesystem>

#include "model/home/SessionSummaryCache.hpp"
#include "model/home/SessionSummaryTable.hpp"
#include "model/home/SummaryPageContent.hpp"
#include "support/AppTestEnvironment.hpp"
#include "support/ViewModelLogReading.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

// The entries are all alike, so the summaries differ by the number of sensors alone; 0 gives an
// empty list, as in a default summary.
SessionDataSummary summaryContentWithSensors(int sensors)
{
    SessionDataSummary summary;
    for (int i = 0; i < sensors; ++i) summary.sensors.push_back({{0x20}, "ESC", "ESC", 1, {}, {}, {}});
    return summary;
}

TEST(SummaryPageContent, DataSummaryPageStates)
{
    const SessionDataSummary withSensor = summaryContentWithSensors(1);
    const SessionDataSummary empty;
    struct Case {
        bool isParsed, hasSessions, hasFile;
        const SessionDataSummary* summary;
        DataSummaryContent expected;
    };
    // The rows without sessions pass a null summary, so they also check that the message is found
    // without reading it. The session number 3 given below shows up in the second row's text
    // alone.
    const Case cases[] = {
        {true, true, true, &withSensor, {true, {}}},
        {true, true, true, &empty, {false, "No sensor data in session 3"}},
        {false, false, false, nullptr, {false, "No file selected"}},
        {false, false, true, nullptr, {false, "No data parsed yet"}},
        // Parsed without sessions: the file is chosen but has nothing to show.
        {true, false, true, nullptr, {false, "No data parsed yet"}},
    };
    for (const Case& c : cases) {
        // googletest prints bools as words, so a failure of the last row is marked truefalsetrue.
        EXPECT_EQ(dataSummaryContent(c.isParsed, c.hasSessions, c.hasFile, 3, c.summary), c.expected)
            << c.isParsed << c.hasSessions << c.hasFile;
    }
}

TEST(SummaryPageContent, HomeRegionTakesTheCachedSummaryOrSaysThereIsNone)
{
    const std::map<int, SessionDataSummary> cached{{1, summaryContentWithSensors(2)}, {5, SessionDataSummary{}}};
    const HomeSummaryRegionContent one = homeSummaryRegionContent(cached, 1);
    EXPECT_TRUE(one.showsTable);
    EXPECT_EQ(one.title, "Data Summary \u2014 Session 1");
    EXPECT_EQ(one.summary.sensors.size(), 2u);
    // Session 5 is cached with an empty summary and session 7 is not cached at all. Both must end
    // in the same text and no table.
    for (int session : {5, 7}) {
        const HomeSummaryRegionContent none = homeSummaryRegionContent(cached, session);
        EXPECT_FALSE(none.showsTable);
        EXPECT_EQ(none.emptyText, QStringLiteral("No data for Session %1").arg(session));
    }
}

TEST(SummaryPageContent, PlaceholderMessageFollowsTheSelectedFile)
{
    EXPECT_EQ(telemetryHomePlaceholderMessage(false), "No file selected");
    EXPECT_EQ(telemetryHomePlaceholderMessage(true), "No sessions found");
}

// ---- Real logs read through the view model ----

std::filesystem::path summaryContentSharedDir()
{
    // The environment variable wins over the value built in under the same name, so the logs can
    // move without a rebuild. A variable set to an empty text still counts as set and makes the
    // log paths relative to the working directory.
    if (const char* env = std::getenv("VELTRANA_SHARED_DIR")) return env;
    return VELTRANA_SHARED_DIR;
}

// The real-log tests declare this first, so the view model is destroyed last, after the cache and
// the rows made from it.
struct SummaryContentLog {
    TelemetryViewModel model;

    // False means that the log file is not there. True means that it was there and the read call
    // returned, not that it holds sessions.
    bool open(const std::string& name)
    {
        const std::filesystem::path log = summaryContentSharedDir() / "realdata" / "tlm" / name;
        if (!std::filesystem::exists(log)) return false;
        apptest::readLogThroughViewModel(model, QString::fromStdString(log.string()),
                                         apptest::testHome() + QStringLiteral("/work"));
        return true;
    }
};

// The result points into the caller's vector, so it is valid while that vector lives unchanged,
// and its neighbours can be reached by pointer arithmetic. It is null if no sensor row has the
// name; of several, the first is returned.
const SummaryTableRow* summaryContentSensorRow(const std::vector<SummaryTableRow>& rows, const QString& configName)
{
    for (const SummaryTableRow& row : rows) {
        if (row.kind == SummaryTableRow::Kind::sensor && row.configName == configName) return &row;
    }
    return nullptr;
}

TEST(SummaryPageContentRealLogs, EmptySessionsSayThereIsNoData)
{
    SummaryContentLog f;
    if (!f.open("POST_610.TLM")) GTEST_SKIP() << "no shared POST_610.TLM";
    ASSERT_TRUE(f.model.log().isParsed());
    SessionSummaryCache cache;
    for (int session : {5, 6}) {
        const HomeSummaryRegionContent home = homeSummaryRegionContent(f.model.log().cachedSessionSummaries(), session);
        EXPECT_FALSE(home.showsTable);
        EXPECT_EQ(home.emptyText, QStringLiteral("No data for Session %1").arg(session));
        // The home region above took its summary from the view model's own map; here the same
        // session goes through the cache, and both ways must find it empty.
        const SessionDataSummary& summary = cache.summary(f.model, session);
        EXPECT_EQ(dataSummaryContent(true, true, true, session, &summary).emptyMessage,
                  QStringLiteral("No sensor data in session %1").arg(session));
    }
    // Session 1 of the same log does show a table, so the empty results above do not come from an
    // empty map.
    EXPECT_TRUE(homeSummaryRegionContent(f.model.log().cachedSessionSummaries(), 1).showsTable);
}

TEST(SummaryPageContentRealLogs, NullSensorShowsItsPlaceholderRowBeforeRXTelemetry)
{
    SummaryContentLog f;
    // POST_144's 0x00 records (POST_101's 0xFE are an older radio's receiver status).
    if (!f.open("POST_144.TLM")) GTEST_SKIP() << "no shared POST_144.TLM";
    ASSERT_FALSE(f.model.log().sessions().empty());
    const int session = f.model.log().sessions().front()->sessionNumber();
    SessionSummaryCache cache;
    const SessionDataSummary& summary = cache.summary(f.model, session);
    const std::vector<SummaryTableRow> rows = summaryTableRows(summary, {QStringLiteral("NULL_SENSOR")});
    const SummaryTableRow* nullSensor = summaryContentSensorRow(rows, QStringLiteral("NULL_SENSOR"));
    const SummaryTableRow* rx = summaryContentSensorRow(rows, QStringLiteral("RX_TELEM"));
    ASSERT_TRUE(nullSensor && rx);
    // Both pointers go into the same vector, so the smaller one is the earlier row.
    EXPECT_LT(nullSensor, rx);
    EXPECT_EQ(nullSensor->sensorName, "Null Sensor");
    EXPECT_EQ(nullSensor->sensorIDs, "0x00");
    EXPECT_EQ(nullSensor->parameterCount, "1");
    EXPECT_EQ(rx->sensorName, "RX Telemetry");
    EXPECT_EQ(rx->sensorIDs, "0x7F");
    // Directly under the null sensor: its header and the one placeholder row.
    const SummaryTableRow* header = nullSensor + 1;
    // The offsets hold because this sensor counts one parameter: +1 is the header, +2 the
    // parameter, +3 the next sensor.
    const SummaryTableRow* placeholder = nullSensor + 2;
    EXPECT_EQ(header->kind, SummaryTableRow::Kind::parameterHeader);
    EXPECT_EQ(placeholder->internalName, "NULL_SENSOR.*");
    EXPECT_EQ(placeholder->systemName, "\u2014");
    // The dash alone is not enough: the cell must also carry the flag that the later tests read as
    // absent.
    for (const SummaryValueCell& cell : {placeholder->updates, placeholder->minimum, placeholder->maximum})
        EXPECT_EQ(cell, (SummaryValueCell{"\u2014", true}));
    // Then the next sensor: POST_144 has its status records between.
    EXPECT_EQ((placeholder + 1)->kind, SummaryTableRow::Kind::sensor);
    // Equal if the receiver is that next sensor itself, less if others come between.
    EXPECT_LE(placeholder + 1, rx);
}

TEST(SummaryPageContentRealLogs, GPSRowsHaveMinimumAndMaximum)
{
    SummaryContentLog f;
    if (!f.open("GPS-Sample.TLM")) GTEST_SKIP() << "no shared GPS-Sample.TLM";
    ASSERT_FALSE(f.model.log().sessions().empty());
    const int session = f.model.log().sessions().front()->sessionNumber();
    SessionSummaryCache cache;
    const std::vector<SummaryTableRow> rows =
        summaryTableRows(cache.summary(f.model, session), {QStringLiteral("GPS_LOC"), QStringLiteral("GPS_STATS")});
    const SummaryTableRow* rx = summaryContentSensorRow(rows, QStringLiteral("RX_TELEM"));
    ASSERT_TRUE(rx);
    EXPECT_EQ(rx->sensorIDs, "0x7F");
    int gpsRowsWithRange = 0;
    for (const SummaryTableRow& row : rows) {
        if (row.kind != SummaryTableRow::Kind::parameter || !row.internalName.startsWith(QLatin1String("GPS_")))
            continue;
        if (row.internalName == QLatin1String("GPS_LOC.latitude") ||
            row.internalName == QLatin1String("GPS_LOC.longitude")) {
            EXPECT_FALSE(row.minimum.absent) << row.internalName.toStdString();
            EXPECT_FALSE(row.maximum.absent) << row.internalName.toStdString();
        }
        if (!row.minimum.absent && !row.maximum.absent) ++gpsRowsWithRange;
    }
    // Latitude and longitude, with one row each, make two of the four, so further GPS rows need a
    // range as well. If those two rows were missing, the checks in the loop would not run and this
    // count would be the one left to notice.
    EXPECT_GE(gpsRowsWithRange, 4);
}

// GPS-Sample's barometer glitches (2,509 m, -3,251 m, 2,177 m in a flight
// under 130 m, and more of them) are no reading: the Data Summary's altitude
// spans the flight, not the glitches.
TEST(SummaryPageContentRealLogs, BarometerGlitchesAreNoExtremes)
{
    SummaryContentLog f;
    if (!f.open("GPS-Sample.TLM")) GTEST_SKIP() << "no shared GPS-Sample.TLM";
    const int session = f.model.log().sessions().front()->sessionNumber();
    SessionSummaryCache cache;
    const std::vector<SummaryTableRow> rows =
        summaryTableRows(cache.summary(f.model, session), {QStringLiteral("VARIO_ALTIMETER")});
    const SummaryTableRow* altitude = nullptr;
    for (const SummaryTableRow& row : rows) {
        if (row.kind == SummaryTableRow::Kind::parameter && row.internalName == QLatin1String("VARIO_ALTIMETER.altitude"))
            altitude = &row;
    }
    ASSERT_TRUE(altitude);
    ASSERT_FALSE(altitude->minimum.absent);
    // The row gives the field as recorded, in tenths of a metre.
    const QRegularExpression plain(QStringLiteral("^-?\\d+$"));
    for (const SummaryValueCell* cell : {&altitude->minimum, &altitude->maximum}) {
        // Text that is no number converts to 0.0 and would pass both limits below, so the pattern
        // has to be checked too. It also turns down a decimal point or a unit.
        EXPECT_TRUE(plain.match(cell->text).hasMatch()) << cell->text.toStdString();
        // In tenths of a metre the limits are -50.0 m and 200.0 m. The glitches named above would
        // read 25090, -32510 and 21770, far outside them.
        EXPECT_GT(cell->text.toDouble(), -500.0) << cell->text.toStdString();
        EXPECT_LT(cell->text.toDouble(), 2000.0) << cell->text.toStdString();
    }
}

}  // namespace

TEST(SummaryPageContent, AFileReadWithoutSessionsShowsTheReadersSentenceWhereTheSessionsWouldBe)
{
    const std::optional<QString> file = QStringLiteral("/logs/noise.TLM");
    // The first two calls differ in the second argument alone, so that flag picks the reader's
    // sentence over the general one. The sentence names the file without its folder.
    EXPECT_EQ(telemetryHomePlaceholderMessage(file, true, false),
              "noise.TLM holds no telemetry session this program can read");
    EXPECT_EQ(telemetryHomePlaceholderMessage(file, false, false), "No sessions found");
    EXPECT_EQ(telemetryHomePlaceholderMessage(std::nullopt, false, false), "No file selected");
}

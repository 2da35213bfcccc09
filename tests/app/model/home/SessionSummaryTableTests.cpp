/*
 * Checks how a session summary is turned into the rows and texts of a table. One fixture with four
 * sensors feeds most of the tests. The set of expanded sensors, filled by hand or through
 * toggleExpandedSensor, decides which sensors add a header row and their parameter rows below
 * their own row. That set is kept apart from the summary, so it can be applied to another
 * session's summary as well.
 */
#include <gtest/gtest.h>

#include "model/home/SessionSummaryTable.hpp"

using namespace veltrana::app;

namespace {

// The system name is what follows the first dot of the internal name, so "ESC.RPM" gives "RPM".
// Left out, minimum and maximum stay empty, which with 0 updates makes a parameter that never had
// a value.
ParameterSummary summaryTableParameter(const QString& internal, int updates, std::optional<QString> minimum = {},
                                       std::optional<QString> maximum = {})
{
    return {internal, internal.section(QLatin1Char('.'), 1), QStringLiteral("User ") + internal, updates,
            std::move(minimum), std::move(maximum)};
}

// An ESC with two parameters, RX telemetry under both of its bytes, a
// session start without parameters and a radio input with its placeholder.
SessionDataSummary summaryTableFixture()
{
    SessionDataSummary summary;
    summary.sessionNumber = 3;
    summary.totalRecords = 1234567;
    // The order matters: the tests address sensors and their rows by position.
    summary.sensors = {
        {{0x7C}, "Session Start", "SESSION_START", 1, "0:00 — 0:00", std::nullopt, {}},
        {{0x20},
         "ESC",
         "ESC",
         1000,
         "0:00 — 1:00",
         std::nullopt,
         {summaryTableParameter("ESC.RPM", 1000, "0", "12000"), summaryTableParameter("ESC.voltage", 0)}},
        {{0x7F, 0xFF}, "RX Telemetry", "RX_TELEM", 1234566, "0:00 — 9:00", std::nullopt,
         {summaryTableParameter("RX_TELEM.holds", 3, "0", "2")}},
        {{0x16}, "Radio Input", "RADIO_INPUT", 7, "0:00 — 0:01", std::nullopt,
         {{"RADIO_INPUT.*", "\u2014", "Radio Input", 0, std::nullopt, std::nullopt}}},
    };
    return summary;
}

TEST(SessionSummaryTable, SensorIDsAreHexBytesInListOrder)
{
    // Each byte takes two upper-case digits, so 0x0A does not shrink to 0xA; an empty list gives
    // an empty text without a separator.
    EXPECT_EQ(sensorIDsText({0x7F, 0xFF}), "0x7F, 0xFF");
    EXPECT_EQ(sensorIDsText({0x0A}), "0x0A");
    EXPECT_EQ(sensorIDsText({0x00, 0xFE}), "0x00, 0xFE");
    EXPECT_EQ(sensorIDsText({}), "");
}

TEST(SessionSummaryTable, CountsIncludePlaceholderParametersWithoutGrouping)
{
    // Two ESC parameters, one of RX telemetry and the radio input's placeholder make 4; the
    // session start adds none.
    const SummaryCountsTexts counts = summaryCountsTexts(summaryTableFixture());
    EXPECT_EQ(counts.records, "1234567 records");
    EXPECT_EQ(counts.sensors, "4 sensors");
    EXPECT_EQ(counts.parameters, "4 parameters");
    EXPECT_EQ(summaryCountsTexts(SessionDataSummary{}), (SummaryCountsTexts{"0 records", "0 sensors", "0 parameters"}));
}

TEST(SessionSummaryTable, ClosedSensorsCostOneRowEach)
{
    const std::vector<SummaryTableRow> rows = summaryTableRows(summaryTableFixture(), {});
    ASSERT_EQ(rows.size(), 4u);
    for (const SummaryTableRow& row : rows) EXPECT_EQ(row.kind, SummaryTableRow::Kind::sensor);
    // The session start has no parameters, so there is nothing to open below it.
    EXPECT_FALSE(rows[0].canOpen);
    EXPECT_EQ(rows[0].parameterCount, "0");
    EXPECT_EQ(rows[2].sensorName, "RX Telemetry");
    EXPECT_EQ(rows[2].configName, "RX_TELEM");
    EXPECT_EQ(rows[2].sensorIDs, "0x7F, 0xFF");
    EXPECT_EQ(rows[2].records, "1234566");
    EXPECT_TRUE(rows[2].canOpen);
    EXPECT_FALSE(rows[2].open);
}

TEST(SessionSummaryTable, OpenSensorShowsHeaderThenItsParametersWithDashesForAbsentValues)
{
    const std::vector<SummaryTableRow> rows =
        summaryTableRows(summaryTableFixture(), {QStringLiteral("ESC"), QStringLiteral("RADIO_INPUT")});
    // Four sensor rows, a header and two parameters for the ESC, a header and the placeholder for
    // the radio input make 9. The ESC is row 1 with its block in rows 2 to 4, which moves RX
    // telemetry to row 5 and the radio input to row 6.
    ASSERT_EQ(rows.size(), 4u + 1 + 2 + 1 + 1);
    EXPECT_TRUE(rows[1].open);
    EXPECT_EQ(rows[2].kind, SummaryTableRow::Kind::parameterHeader);
    EXPECT_EQ(rows[3].internalName, "ESC.RPM");
    EXPECT_EQ(rows[3].updates, (SummaryValueCell{"1000", false}));
    EXPECT_EQ(rows[3].minimum, (SummaryValueCell{"0", false}));
    EXPECT_EQ(rows[3].maximum, (SummaryValueCell{"12000", false}));
    // Never updated: every value cell is the absent mark.
    EXPECT_EQ(rows[4].internalName, "ESC.voltage");
    // The update count of 0 shows the dash and not "0", marked absent just like the missing
    // minimum and maximum.
    for (const SummaryValueCell& cell : {rows[4].updates, rows[4].minimum, rows[4].maximum})
        EXPECT_EQ(cell, (SummaryValueCell{"\u2014", true}));
    EXPECT_EQ(rows[5].configName, "RX_TELEM");
    EXPECT_FALSE(rows[5].open);
    EXPECT_EQ(rows[6].configName, "RADIO_INPUT");
    EXPECT_EQ(rows[7].kind, SummaryTableRow::Kind::parameterHeader);
    EXPECT_EQ(rows[8].internalName, "RADIO_INPUT.*");
    EXPECT_EQ(rows[8].systemName, "\u2014");
    EXPECT_EQ(rows[8].userName, "Radio Input");
    EXPECT_TRUE(rows[8].updates.absent);
    // The indexes point into the summary and not into the table: row 8 is parameter 0 of sensor 3,
    // whatever else is open above it.
    EXPECT_EQ(rows[8].sensorIndex, 3);
    EXPECT_EQ(rows[8].parameterIndex, 0);
}

TEST(SessionSummaryTable, ToggleOpensAndClosesOnlySensorsWithParameters)
{
    const SessionDataSummary summary = summaryTableFixture();
    ExpandedSensors expanded;
    EXPECT_FALSE(toggleExpandedSensor(expanded, summary.sensors[0]));  // session start: nothing to open
    EXPECT_TRUE(expanded.isEmpty());
    EXPECT_TRUE(toggleExpandedSensor(expanded, summary.sensors[1]));
    EXPECT_TRUE(expanded.contains(QStringLiteral("ESC")));
    // Closing returns true as well: the result tells that the set changed, not that the sensor is
    // now open.
    EXPECT_TRUE(toggleExpandedSensor(expanded, summary.sensors[1]));
    EXPECT_TRUE(expanded.isEmpty());
}

TEST(SessionSummaryTable, OpenSensorStaysOpenInAnotherSessionWithTheSameName)
{
    ExpandedSensors expanded;
    const SessionDataSummary first = summaryTableFixture();
    toggleExpandedSensor(expanded, first.sensors[2]);
    SessionDataSummary other;
    other.sensors = {first.sensors[1], first.sensors[2]};
    // RX telemetry was sensor 2 and is sensor 1 here, yet it is open, because the set goes by name
    // and not by position. The rows are the ESC, RX telemetry, its header and its one parameter.
    const std::vector<SummaryTableRow> rows = summaryTableRows(other, expanded);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_FALSE(rows[0].open);
    EXPECT_TRUE(rows[1].open);
    EXPECT_EQ(rows[3].internalName, "RX_TELEM.holds");
}

}  // namespace

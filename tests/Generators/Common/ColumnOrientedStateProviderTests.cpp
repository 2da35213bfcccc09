/*
 * Feeds small record sets to the column-oriented state provider and checks the rows it builds.
 * Records are sorted by time and gathered into fixed buckets; each row stands at its bucket's end
 * and holds the latest value of each column so far. Lookups match row times exactly, and any other
 * time gives an empty state. Fields without a column never reach a row, even if the records held
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Generators/Common/StateProviderFixtures.hpp"
#include "Generators/Common/StateProviders.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;

namespace {

// Voltage and current are in hundredths, so 1100 reads back as 11.0. A current of 0xFFFF means no
// reading and leaves the earlier value standing.
ESCData escReading(std::uint16_t voltage, std::uint16_t current) {
    ESCData e;
    e.voltage = voltage;
    e.current = current;
    e.RPM = 0xFFFF;
    return e;
}

}  // namespace

TEST(ColumnOrientedStateProvider, AnswersOnlyExactBucketTimes) {
    auto parser = test::StateFixtureParser::make();
    // Times are in hundredths of a second: 1.0, 1.5 and 2.5 s. With buckets of one second, 1.5 s
    // belongs to the row at 2.0 and 2.5 s to the row at 3.0.
    parser->add(100, escReading(1100, 500)).add(150, escReading(1150, 0xFFFF)).add(250, escReading(1250, 0xFFFF));
    auto provider = makeColumnOrientedStateProvider(*parser, 1, 1.0, std::nullopt);

    EXPECT_EQ(provider->getStateTimestamps(), (std::vector<double>{1.0, 2.0, 3.0}));
    // Times between rows, outside them and NaN, which equals nothing, must not fall back to a
    // neighbouring row.
    for (double at : {0.5, 1.5, 2.5, 99.0, -1.0, std::nan("")}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(provider->getState(at), TelemetryState(1));
    }
    TelemetryState first = provider->getState(1.0);
    EXPECT_EQ(first.timestamp, 1.0);
    EXPECT_EQ(first.escVoltage, 11.0);
    EXPECT_EQ(first.escCurrent, 5.0);
    // Later readings replaced the voltage only; the current carries over.
    TelemetryState second = provider->getState(2.0);
    EXPECT_EQ(second.escVoltage, 11.5);
    EXPECT_EQ(second.escCurrent, 5.0);
    EXPECT_EQ(provider->getState(3.0).escVoltage, 12.5);
}

TEST(ColumnOrientedStateProvider, RecordsOutOfOrderAreReadInTimeOrder) {
    // A row holds what stood at its time, so a later record given first
    // never shows in an earlier row.
    auto parser = test::StateFixtureParser::make();
    // Sorted, these are 1.5, 2.5 and 2.6 s. The last two share the row at 3.0, where the later
    // 12.6 replaces 12.5.
    parser->add(250, escReading(1250, 0xFFFF)).add(150, escReading(1150, 0xFFFF)).add(260, escReading(1260, 0xFFFF));
    auto provider = makeColumnOrientedStateProvider(*parser, 1, 1.0, std::nullopt);
    EXPECT_EQ(provider->getStateTimestamps(), (std::vector<double>{2.0, 3.0}));
    EXPECT_EQ(provider->getState(2.0).escVoltage, 11.5);
    EXPECT_EQ(provider->getState(3.0).escVoltage, 12.6);
}

TEST(ColumnOrientedStateProvider, FieldsWithoutAColumnStayAbsent) {
    auto parser = test::StateFixtureParser::make();
    GPSLocationData location;
    location.latitude = 47.0;
    location.longitude = 8.0;
    location.HDOP = 0.9;
    StandardTelemetryData standard;
    standard.voltage = 1180;
    standard.uptime = 10;
    parser->add(100, location).add(101, standard).add(102, escReading(1100, 300));
    auto provider = makeColumnOrientedStateProvider(*parser, 1, 1.0, std::nullopt);
    // The row at 2.0 takes in the records at 1.01 and 1.02 s, and the location at 1.00 s would
    // carry over into it if it had a column.
    TelemetryState state = provider->getState(2.0);
    EXPECT_FALSE(state.latitude);
    EXPECT_FALSE(state.longitude);
    EXPECT_FALSE(state.hdop);
    // The receiver's pack voltage has a column: the grid shows it, so the graph draws it.
    EXPECT_EQ(state.flightPackVoltage, 11.8);
    EXPECT_FALSE(state.rxUptime);
    EXPECT_FALSE(state.escPowerOut);
    // This field is a plain number and not an optional, so its unset state is 0.0.
    EXPECT_EQ(state.gpsDistance, 0.0);
    EXPECT_EQ(state.escCurrent, 3.0);
}

TEST(ColumnOrientedStateProvider, PrintsNothingAndHoldsNoRowsForAnEmptyOrUnknownSession) {
    auto parser = test::StateFixtureParser::make();
    parser->add(100, escReading(1100, 300));
    // Capture starts before the provider is built, so any output while reading the records would
    // be caught.
    test::StdoutCapture capture;
    auto unknown = makeColumnOrientedStateProvider(*parser, 4, 2.0, std::nullopt);
    EXPECT_EQ(capture.finish(), "");
    EXPECT_TRUE(unknown->getStateTimestamps().empty());
    // A session without records still gives a usable provider that keeps the requested session
    // number and bucket size.
    EXPECT_EQ(unknown->getState(0.0), TelemetryState(4));
    EXPECT_EQ(unknown->sessionNumber(), 4);
    EXPECT_EQ(unknown->timeBucketSize(), 2.0);
}

// The speed controller's current has one "no reading" marker, and every
// consumer asks it: the detection, the motor-rest rule, the battery
// analyser, the summaries, the graph's states and the registry's values.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Analyzers/BatteryHealthAnalyzer.hpp"
#include "Analyzers/FlightSampleExtraction.hpp"
#include "Analyzers/MotorRest.hpp"
#include "Core/Metadata/MetadataTestSupport.hpp"
#include "Core/Metadata/MetadataValueExtractor.hpp"
#include "Core/Payloads/PayloadFields.hpp"
#include "Generators/Common/StateProviderFixtures.hpp"
#include "Generators/Common/StateProviders.hpp"
#include "Renderers/SessionStatistics.hpp"

namespace veltrana {
namespace {

struct CurrentCase {
    std::uint16_t raw;
    std::optional<double> amperes;
    const char* described;  // the description's current
    const char* registry;   // the registry's value text (its range ends at 500 A)
};

// 0x7FFF and 0x8000, the signed fields' markers, are 327.67 A and 327.68 A
// in this unsigned field; only every bit set is no reading.
const CurrentCase kCurrentCases[] = {
    {0, 0.0, "Current: 0.00A", "0.00 A"},
    {1, 0.01, "Current: 0.01A", "0.01 A"},
    {4925, 49.25, "Current: 49.25A", "49.25 A"},
    {0x7FFE, 327.66, "Current: 327.66A", "327.66 A"},
    {0x7FFF, 327.67, "Current: 327.67A", "327.67 A"},
    {0x8000, 327.68, "Current: 327.68A", "327.68 A"},
    {0xFFFE, 655.34, "Current: 655.34A", "OUT_OF_RANGE"},
    {0xFFFF, std::nullopt, "Current: n/a", "N/A"},
};

TEST(ESCCurrentReading, OnlyEveryBitSetIsNoReadingInEveryFormOfTheRule) {
    const MetadataValueExtractor registry(test::bundledMetadataManager());
    for (const CurrentCase& c : kCurrentCases) {
        SCOPED_TRACE(c.raw);
        ESCData esc;
        esc.current = c.raw;
        EXPECT_EQ(ESCData::isCurrentReading(c.raw), c.amperes.has_value());
        EXPECT_EQ(esc.currentAmperes(), c.amperes);
        EXPECT_EQ(isNoReading("ESC", "current", FieldValue(c.raw)), !c.amperes.has_value());
        EXPECT_NE(esc.formatWithPoles(ESCData::kDefaultPoles).find(c.described), std::string::npos)
            << esc.formatWithPoles(ESCData::kDefaultPoles);
        EXPECT_EQ(registry.extractValue(SensorPayload(esc), "ESC", "current"), c.registry);
        EXPECT_EQ(registry.extractNumericValue(SensorPayload(esc), "ESC", "current").has_value(),
                  c.amperes.has_value());
    }
    // The field's own marker is the ESC current's alone: another 16-bit
    // field keeps the markers of its width.
    EXPECT_TRUE(isNoReading("ESC", "voltage", FieldValue(std::uint16_t{0x7FFF})));
    EXPECT_TRUE(isNoReading("Smart Battery", "current", FieldValue(std::uint16_t{0x8000})));
}

// The detection took 327.67 A where the graph's states and the report's
// summary saw no reading; all of them now read the same currents.
TEST(ESCCurrentReading, DetectionMotorRestBatteryGraphAndSummaryReadTheSameCurrents) {
    auto parser = test::StateFixtureParser::make();
    const std::uint16_t raws[] = {1000, 0x7FFF, 0x8000, 0xFFFF, 250};
    std::uint32_t ticks = 100;
    for (std::uint16_t raw : raws) {
        ESCData esc;
        esc.voltage = 1180;  // the battery analyser's samples need a pack voltage
        esc.current = raw;
        parser->add(ticks, esc);
        ticks += 100;
    }
    const SessionRecords records = parser->getSessionRecords(1);
    const std::vector<RecordView> list(records.begin(), records.end());

    const TimedSamples detection = extractESCCurrentSamples(list, *parser);
    EXPECT_EQ(detection, (TimedSamples{{1.0, 10.0}, {2.0, 327.67}, {3.0, 327.68}, {5.0, 2.5}}));

    std::vector<TimedSample> motor;
    for (const MotorReading& reading : motorReadings(records, *parser)) {
        if (reading.current) motor.push_back({reading.time, *reading.current});
    }
    EXPECT_EQ(motor, detection);

    // The graph's columns: each reading at its time, the marker's second
    // holding the reading before it.
    auto graph = makeColumnOrientedStateProvider(*parser, 1, 1.0, std::nullopt);
    for (const TimedSample& sample : detection) {
        SCOPED_TRACE(sample.time);
        EXPECT_EQ(graph->getState(sample.time).escCurrent, sample.value);
    }
    EXPECT_EQ(graph->getState(4.0).escCurrent, 327.68);

    // The battery analyser counts the marker as 0 A and keeps its voltage.
    std::vector<double> battery;
    for (const VoltageCurrentSample& sample : BatteryHealthAnalyzer::extractESCVoltageCurrentData(list, *parser)) {
        battery.push_back(sample.current);
    }
    EXPECT_EQ(battery, (std::vector<double>{10.0, 327.67, 327.68, 0.0, 2.5}));

    SessionStatistics summary;
    for (RecordView record : list) summary.update(*parser->parseSensorData(*record));
    EXPECT_EQ(summary.maxCurrent(), 327.68);
}

}  // namespace
}  // namespace veltrana

// A barometric glitch is no reading for every engine consumer: the state
// providers (the CSV and the graph), the report's summaries and flight
// detection take the session's altitudes through one judgement.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Analyzers/AnalyzerTestSupport.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Generators/Common/AltitudeCalibrationService.hpp"
#include "Generators/Common/BarometricAltitudes.hpp"
#include "Generators/Common/StateProviderFixtures.hpp"
#include "Generators/Common/StateProviders.hpp"
#include "support/TestSupport.hpp"

namespace veltrana {
namespace {

VariometerData varioAt(double metres) {
    VariometerData vario;
    vario.altitude = static_cast<std::int16_t>(metres * 10.0);
    return vario;
}

// 60 s of a climb to 100 m read ten times a second, every record written
// twice at the next tick, with the glitches of a corrupted link: one of
// 2,509.3 m at 20 s, one of -3,250.7 m then -2,815.5 m at 30 s.
std::shared_ptr<test::StateFixtureParser> glitchingClimb() {
    auto parser = test::StateFixtureParser::make();
    for (std::uint32_t tick = 100; tick < 6000; tick += 10) {
        double metres = std::min(100.0, tick / 40.0);
        if (tick == 2000) metres = 2509.3;
        if (tick == 3000) metres = -3250.7;
        if (tick == 3010) metres = -2815.5;
        parser->add(tick, varioAt(metres));
        parser->add(tick + 1, varioAt(metres));
    }
    return parser;
}

constexpr std::size_t kGlitchRecords = 6;

TEST(BarometricAltitudes, TheSessionsRecordsAndTheSensorsListGiveTheSameGlitches) {
    const auto parser = glitchingClimb();
    const SessionRecords records = parser->getSessionRecords(1);
    const BarometricAltitudes fromSession(*parser, records);
    EXPECT_EQ(fromSession.glitchCount(), kGlitchRecords);
    std::vector<RecordView> reversed(records.begin(), records.end());
    std::reverse(reversed.begin(), reversed.end());
    const BarometricAltitudes fromList(*parser, SessionRecords(reversed));
    for (RecordView record : records) EXPECT_EQ(fromList.isGlitch(record), fromSession.isGlitch(record));
    for (RecordView record : records) {
        const auto payload = parser->parseSensorData(record);
        const auto metres = fromSession.metres(std::get<VariometerData>(*payload), record);
        EXPECT_EQ(metres.has_value(), !fromSession.isGlitch(record));
        if (metres) {
            EXPECT_LE(*metres, 100.0);
        }
    }
}

TEST(BarometricAltitudes, TheCSVsAndTheGraphsStatesHoldNoGlitch) {
    test::StdoutCapture quiet;
    const auto parser = glitchingClimb();
    const auto session = makeStateProvider(*parser, 1, 0.05, std::nullopt);
    const auto column = makeColumnOrientedStateProvider(*parser, 1, 0.05, std::nullopt);
    for (const auto* provider : {session.get(), column.get()}) {
        std::size_t states = 0;
        for (double at : provider->getStateTimestamps()) {
            const std::optional<double> metres = provider->getState(at).altitudeBarometric;
            ASSERT_TRUE(metres) << at;
            EXPECT_GE(*metres, 0.0) << at;
            EXPECT_LE(*metres, 100.0) << at;
            ++states;
        }
        EXPECT_GT(states, 500u);
    }
    quiet.finish();
}

TEST(BarometricAltitudes, FlightDetectionCalibratesWithoutTheGlitches) {
    const auto parser = glitchingClimb();
    const SessionRecords records = parser->getSessionRecords(1);
    const AltitudeCalibrationSeries series = AltitudeCalibrationService(test::recordingLogger())
                                                 .calibrateAltitudeSeries(records, *parser, ConfigurationManager{},
                                                                          records.size());
    ASSERT_FALSE(series.barometric.empty());
    for (const TimedSample& reading : series.barometric) EXPECT_LE(reading.value, 100.0 + 1e-9) << reading.time;
    EXPECT_EQ(series.barometric.size(), records.size() - kGlitchRecords);
}

}  // namespace
}  // namespace veltrana

/*
 * Checks the steps between raw telemetry records and the flight detectors: splitting a session's
 * records by sensor, turning ESC records into current samples, and turning altitude points into
 * heights in feet. The first three tests feed small hand-made inputs to the extraction functions
 * and compare exact results. The last one runs the steps in order on synthetic sessions: split
 * first, then extract or calibrate, then detect. It compares each session's verdicts with a table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Analyzers/AGLAltitudeFlightDetector.hpp"
#include "Analyzers/AnalyzerTestSupport.hpp"
#include "Analyzers/ESCCurrentFlightDetector.hpp"
#include "Analyzers/FlightRecordFixtures.hpp"
#include "Analyzers/FlightSampleExtraction.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Generators/Common/AltitudeCalibrationService.hpp"
#include "Generators/Common/StateProviderFixtures.hpp"

namespace veltrana {
namespace {

// The current is in hundredths of an ampere, so 1234 stands for 12.34 A. The voltage is fixed
// because the tests here look only at the current.
ESCData escWithCurrent(std::uint16_t hundredths) {
    ESCData esc;
    esc.current = hundredths;
    esc.voltage = 1200;
    return esc;
}

// A record yields a sample only if it decodes as ESC data and its current is not 0xFFFF. Ticks are
// hundredths of a second, so tick 250 becomes 2.5 s.
TEST(FlightSampleExtraction, ESCSamplesAreSecondsAndAmperesWithoutTheNoReadingMarker) {
    auto parser = test::StateFixtureParser::make();
    parser->add(250, escWithCurrent(1234))
        .add(260, escWithCurrent(0xFFFF))
        .add(270, escWithCurrent(0))
        .addUndecodable(280, SensorType::esc)
        .add(290, VariometerData{})
        .add(300, escWithCurrent(0xFFFE));
    // The list still holds the variometer record and the undecodable one, so the extraction has to
    // pass over both. Zero is a real reading and stays, and 0xFFFE, one below the marker, is still
    // a value: 65534 / 100 = 655.34 A.
    const SessionRecords all = parser->getSessionRecords(1);
    EXPECT_EQ(extractESCCurrentSamples(std::vector<RecordView>(all.begin(), all.end()), *parser),
              (TimedSamples{{2.5, 12.34}, {2.7, 0.0}, {3.0, 655.34}}));
    EXPECT_TRUE(extractESCCurrentSamples(std::vector<RecordView>{}, *parser).empty());
}

// Sorting goes by sensor alone, without decoding: the undecodable GPS location at tick 8 still
// lands in its list. The receiver record at tick 4 appears in none of the five lists checked.
TEST(FlightSampleExtraction, RecordsAreSortedBySensorInRecordOrder) {
    auto parser = test::StateFixtureParser::make();
    parser->add(1, ESCData{})
        .add(2, VariometerData{})
        .add(3, GPSLocationData{})
        .add(4, RXTelemetryData{})
        .add(5, GPSStatusData{})
        .add(6, AltZeroData{})
        .add(7, ESCData{})
        .addUndecodable(8, SensorType::gpsLocation);
    const SessionRecords all = parser->getSessionRecords(1);
    std::vector<RecordView> records(all.begin(), all.end());
    // A null view must be dropped by the split; ticksOf dereferences whatever the lists contain.
    records.push_back(nullptr);
    FlightRecordsBySensor split = splitFlightRecords(SessionRecords(std::move(records)));
    auto ticksOf = [](const std::vector<RecordView>& list) {
        std::vector<std::uint32_t> ticks;
        for (RecordView record : list) ticks.push_back(record->timestamp());
        return ticks;
    };
    EXPECT_EQ(ticksOf(split.esc), (std::vector<std::uint32_t>{1, 7}));
    EXPECT_EQ(ticksOf(split.variometer), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(ticksOf(split.gpsLocation), (std::vector<std::uint32_t>{3, 8}));
    EXPECT_EQ(ticksOf(split.gpsStatus), (std::vector<std::uint32_t>{5}));
    EXPECT_EQ(ticksOf(split.altZero), (std::vector<std::uint32_t>{6}));
}

TEST(FlightSampleExtraction, HeightsNeedRawValueAndCorrectionWhileRawReadingsNeedOnlyTheRawValue) {
    SessionAltitudeData data;
    // Each point holds time, barometric raw value and correction, then GPS raw value and
    // correction, in metres. Height is raw plus correction: 12 - 2 = 10 m at 1 s, and 170 - 150 =
    // 20 m for GPS at 3 s. The points at 2 s and 4 s lack a correction, so they count only as raw
    // readings.
    data.dataPoints = {
        {1.0, 12.0, -2.0, 160.0, -150.0},
        {2.0, 13.0, std::nullopt, std::nullopt, std::nullopt},
        {3.0, std::nullopt, std::nullopt, 170.0, -150.0},
        {4.0, std::nullopt, std::nullopt, 175.0, std::nullopt},
    };
    EXPECT_EQ(barometricHeightsAboveGroundFeet(data), (TimedSamples{{1.0, 10.0 * 3.28084}}));
    EXPECT_EQ(gpsHeightsAboveGroundFeet(data), (TimedSamples{{1.0, 10.0 * 3.28084}, {3.0, 20.0 * 3.28084}}));
    EXPECT_EQ(barometricRawReadings(data.dataPoints), (TimedSamples{{1.0, 12.0}, {2.0, 13.0}}));
    EXPECT_EQ(gpsRawReadings(data.dataPoints), (TimedSamples{{1.0, 160.0}, {3.0, 170.0}, {4.0, 175.0}}));

    // The correction is what brings a raw altitude down to zero at the ground, so ground level is
    // its negation: -150 m gives 150 m, then feet. Without a calibration the level is 0.
    AltitudeCalibration calibration;
    calibration.correctionMeters = -150.0;
    EXPECT_DOUBLE_EQ(groundLevelFeet(calibration), 150.0 * 3.28084);
    EXPECT_EQ(groundLevelFeet(std::nullopt), 0.0);
}

// Extraction, calibration and detectors together, as a session analysis
// uses them: synthetic sessions with a flight, on the ground, and a flight
// whose ESC measures no current.
TEST(FlightSampleExtraction, SyntheticSessionsGiveTheirFlightsToTheDetectors) {
    synth::SyntheticFlightOptions options;
    options.seed = 5;
    options.fieldElevation = 310.0;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 4.0},
                        synth::FlightSpec{synth::SessionProfile::ground, 1.5},
                        synth::FlightSpec{synth::SessionProfile::flight, 4.0, true}};
    auto log = test::parseFlightFixture(synth::generateFlightLog(options).sessions);
    ASSERT_EQ(log.parser->sessionCount(), 3u);

    auto logger = test::recordingLogger();
    ConfigurationManager defaults;
    const FlightDetectionParameters params = defaults.getFlightDetectionParameters();
    struct Expected {
        bool escSamples;
        bool escFlight;
        bool barometricFlight;
    };
    // Rows follow the order of options.sessions. In the third, the ESC reports no current, so only
    // the barometric altitude can show the flight.
    const Expected expected[] = {{true, true, true}, {true, false, false}, {false, false, true}};
    for (int session = 1; session <= 3; ++session) {
        SCOPED_TRACE(session);
        const Expected& e = expected[session - 1];
        FlightRecordsBySensor split = splitFlightRecords(log.wrapper->getSessionRecords(session));
        // ESC records exist even in the session without current, so its empty sample list comes
        // from the extraction and not from absent records.
        ASSERT_FALSE(split.esc.empty());

        TimedSamples esc = extractESCCurrentSamples(split.esc, *log.wrapper);
        EXPECT_EQ(!esc.empty(), e.escSamples);
        auto escVerdict = ESCCurrentFlightDetector(logger).analyzeESCCurrent(esc, 100.0, escDetectionSettings(params));
        // An absent verdict counts as no flight, just like one that detected nothing.
        EXPECT_EQ(escVerdict.has_value() && escVerdict->detected, e.escFlight);

        auto altitudes = AltitudeCalibrationService(logger)
                             .processAltitudeData(split.variometer, split.gpsLocation, split.gpsStatus, split.altZero,
                                                  *log.wrapper, defaults)
                             .sessionAltitudeData();
        ASSERT_TRUE(altitudes.barometricCalibration);
        AltitudeAnalysisResult barometric = AGLAltitudeFlightDetector(logger).analyzeAGLAltitude(
            barometricHeightsAboveGroundFeet(altitudes), groundLevelFeet(altitudes.barometricCalibration),
            altitudeDetectionSettings(params), "Barometric");
        test::expectFinite(barometric);
        EXPECT_EQ(barometric.detected, e.barometricFlight);
        if (e.barometricFlight) {
            EXPECT_EQ(barometric.intervals.size(), 1u);
            // The climb starts after the ground run-up and the flight lasts minutes.
            EXPECT_GT(barometric.intervals.front().duration, 60.0);
        }
        // Only the first session passes this condition, which also ensures that escVerdict holds a
        // value before it is dereferenced.
        if (e.escFlight && e.barometricFlight) {
            // The motor runs before the wheels leave the ground and after they touch down.
            EXPECT_LE(escVerdict->firstTakeoff.value(), barometric.firstTakeoff.value());
            EXPECT_NEAR(escVerdict->lastLanding.value(), barometric.lastLanding.value(), 60.0);
        }
    }
}

}  // namespace
}  // namespace veltrana

// The two record-reading entry points of the altitude calibration: what they
// extract from records, where the AltZero time and the settings come from,
// and which timing lines each reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Analyzers/AnalyzerTestSupport.hpp"
#include "Analyzers/FlightRecordFixtures.hpp"
#include "Analyzers/FlightSampleExtraction.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "Generators/Common/AltitudeCalibrationService.hpp"
#include "Generators/Common/StateProviderFixtures.hpp"

namespace veltrana {
namespace {

using synth::encodeGPSLocation;
using synth::encodeGPSStatus;
using synth::encodeVariometer;
using test::flightFixtureRecord;

// The raw altitude counts tenths of a metre, so 123 is read back as 12.3 m and -45 as -4.5 m.
synth::Payload varioAt(std::int16_t tenths) {
    VariometerData vario;
    vario.altitude = tenths;
    return encodeVariometer(vario);
}

// The position is fixed and not zero because a location at latitude and longitude zero is taken as
// having no fix and gives no reading. The altitude may exceed 1000 m, but the thousands reach the
// calibration through a GPS status record close in time.
synth::Payload locationAt(double metres) {
    synth::GPSFix fix;
    fix.latitude = 47.0;
    fix.longitude = 8.0;
    fix.altitude = metres;
    return encodeGPSLocation(fix);
}

// Supplies the thousands for nearby locations: a status made for 1345.6 m contributes 1000 m, one
// made for 541 m contributes nothing.
synth::Payload statusAt(double metres) {
    synth::GPSStatus status;
    status.satellites = 9;
    status.altitude = metres;
    return encodeGPSStatus(status);
}

// Puts the given section into a minimal document, so a test spells out just the settings it
// changes and the rest keep their defaults.
std::shared_ptr<ConfigurationManager> flightDetectionConfig(const std::string& section) {
    auto manager = std::make_shared<ConfigurationManager>();
    manager->loadConfigurationDocument(
        parseJsonDocument(R"({"version": "1.0", "flightDetection": )" + section + "}"), "/x/flight.json");
    return manager;
}

// The sizes are asserted first because the loop indexes both lists by the first one's length.
// Altitudes get a tolerance of 1e-9, since a value put together from thousands and a remainder may
// differ from the literal in its last bits.
void expectSamplesNear(const TimedSamples& actual, const TimedSamples& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_DOUBLE_EQ(actual[i].time, expected[i].time) << i;
        EXPECT_NEAR(actual[i].value, expected[i].value, 1e-9) << i;
    }
}

// Uses exact equality without tolerance: both roads must do the same arithmetic in the same order,
// not merely come close.
void expectSameOutcome(const AltitudeCalibrationOutcome& a, const AltitudeCalibrationOutcome& b) {
    EXPECT_EQ(a.dataPoints, b.dataPoints);
    EXPECT_EQ(a.barometricCalibration, b.barometricCalibration);
    EXPECT_EQ(a.gpsCalibration, b.gpsCalibration);
}

// Runs one session through the road that takes record lists split by sensor and the road that
// takes the TLM parser's own records. Ticks are hundredths of a second. The ESC record must leave
// no trace in either result.
TEST(AltitudeCalibrationRoads, BothRoadsReadTheSameAltitudesFromATLMLog) {
    auto log = test::parseFlightFixture({test::flightFixtureSession({
        flightFixtureRecord(100, SensorType::variometer, varioAt(123)),
        flightFixtureRecord(100, SensorType::gpsLocation, locationAt(1234.5)),
        flightFixtureRecord(100, SensorType::gpsStatus, statusAt(1234.5)),
        flightFixtureRecord(150, SensorType::esc),
        flightFixtureRecord(200, SensorType::variometer, varioAt(-45)),
        // A status 0.1 s later lends its thousands.
        flightFixtureRecord(300, SensorType::gpsLocation, locationAt(1345.6)),
        flightFixtureRecord(310, SensorType::gpsStatus, statusAt(1345.6)),
        // Two fixes at one tick: the later one, with the thousands of the
        // status 0.9 s before.
        flightFixtureRecord(400, SensorType::gpsLocation, locationAt(50.0)),
        flightFixtureRecord(400, SensorType::gpsLocation, locationAt(60.0)),
    })});

    // The general road expects its records sorted into one list per sensor, which this split
    // provides; the TLM road is given the unsplit records of the same session.
    FlightRecordsBySensor split = splitFlightRecords(log.wrapper->getSessionRecords(1));
    auto general = AltitudeCalibrationService::extractReadings(split.variometer, split.gpsLocation, split.gpsStatus,
                                                              split.altZero, *log.wrapper);
    auto tlm = AltitudeCalibrationService::extractReadings(log.parser->getRecords(1), *log.parser);

    const TimedSamples barometric{{1.0, 12.3}, {2.0, -4.5}};
    // The last fix shows both rules at once: of the two at 4.0 s the later one, 60 m, counts, and
    // the status at 3.1 s adds its 1000 m, giving 1060 m.
    const TimedSamples gps{{1.0, 1234.5}, {3.0, 1345.6}, {4.0, 1060.0}};
    for (const auto* readings : {&general, &tlm}) {
        expectSamplesNear(readings->barometric, barometric);
        expectSamplesNear(readings->gps, gps);
        // The session has no AltZero record, so neither road may report a time; this is also why
        // ground detection is used further down.
        EXPECT_FALSE(readings->altZeroTime);
    }

    // Ground detection on both; only the road over any log reports the
    // extraction and the ground-detection timings.
    ConfigurationManager defaults;
    // Each road gets its own logger so that their timing lines can be told apart.
    auto generalLogger = test::recordingLogger();
    auto tlmLogger = test::recordingLogger();
    auto generalOutcome = AltitudeCalibrationService(generalLogger)
                              .processAltitudeData(split.variometer, split.gpsLocation, split.gpsStatus, split.altZero,
                                                   *log.wrapper, defaults);
    auto tlmOutcome =
        AltitudeCalibrationService(tlmLogger).processAltitudeData(log.parser->getRecords(1), *log.parser, defaults);
    expectSameOutcome(generalOutcome, tlmOutcome);
    // Two barometric and three GPS readings make four points, because the two readings at 1.0 s
    // share one.
    EXPECT_EQ(generalOutcome.dataPoints.size(), 4u);

    // Cuts each timing line at its first colon. What remains names the step and leaves out the
    // measured duration, which differs from run to run.
    auto profileKinds = [](const test::CategoryRecordingLogger& logger) {
        std::vector<std::string> kinds;
        for (const std::string& line : logger.startingWith("[PROFILE-ALT] ")) {
            kinds.push_back(line.substr(0, line.find(':')));
        }
        return kinds;
    };
    EXPECT_EQ(profileKinds(*generalLogger),
              (std::vector<std::string>{"[PROFILE-ALT] Extract readings", "[PROFILE-ALT] Baro ground detection",
                                        "[PROFILE-ALT] GPS ground detection",
                                        "[PROFILE-ALT] Total calibration calculation",
                                        "[PROFILE-ALT] mergeAltitudeReadings"}));
    const std::string extract = generalLogger->startingWith("[PROFILE-ALT] Extract readings: ").front();
    // Looks for "s (" to skip the duration and compare just the counts after it.
    EXPECT_EQ(extract.substr(extract.find("s (")), "s (baro:2, gps:3)");
    EXPECT_EQ(profileKinds(*tlmLogger), (std::vector<std::string>{"[PROFILE-ALT] mergeAltitudeReadings"}));
    EXPECT_TRUE(tlmLogger->has("  Using ground detection method for calibration", LogCategory::info));
}

// Two settings meet here: the AltZero message fixes where the readings start, and the rolling size
// of 2 fixes how many are used. The reading of 30.0 m at 12.30 s is there to spoil the average if
// a third one were taken.
TEST(AltitudeCalibrationRoads, AltZeroTimeAndRollingSizeComeFromTheRecordsAndTheConfiguration) {
    auto log = test::parseFlightFixture({test::flightFixtureSession({
        flightFixtureRecord(1190, SensorType::variometer, varioAt(100)),
        flightFixtureRecord(1200, SensorType::altZero),
        flightFixtureRecord(1200, SensorType::variometer, varioAt(101)),
        flightFixtureRecord(1210, SensorType::variometer, varioAt(102)),
        flightFixtureRecord(1220, SensorType::variometer, varioAt(104)),
        flightFixtureRecord(1230, SensorType::variometer, varioAt(300)),
        flightFixtureRecord(1500, SensorType::altZero),
    })});
    // The configured size of 2 applies to the AltZero method as well, although the setting sits
    // under takeoff detection.
    auto config = flightDetectionConfig(R"({"altitude": {"takeoffDetection": {"rollingAverageSamples": 2}}})");
    FlightRecordsBySensor split = splitFlightRecords(log.wrapper->getSessionRecords(1));

    auto generalLogger = test::recordingLogger();
    auto tlmLogger = test::recordingLogger();
    auto general = AltitudeCalibrationService(generalLogger)
                       .processAltitudeData(split.variometer, split.gpsLocation, split.gpsStatus, split.altZero,
                                            *log.wrapper, *config);
    auto tlm = AltitudeCalibrationService(tlmLogger).processAltitudeData(log.parser->getRecords(1), *log.parser,
                                                                         *config);
    expectSameOutcome(general, tlm);

    // Only the two readings strictly after 12.00 s, as configured.
    ASSERT_TRUE(general.barometricCalibration);
    EXPECT_EQ(general.barometricCalibration->method, CalibrationMethod::altZero);
    // The first of the two AltZero records counts. No reading follows the second one at 15.00 s,
    // so choosing it would leave nothing to calibrate with.
    EXPECT_EQ(general.barometricCalibration->timestamp, 12.0);
    EXPECT_EQ(general.barometricCalibration->sampleCount, 2);
    // The reading at 12.00 s shares its tick with the message and is left out, as is the one
    // before it at 11.90 s.
    EXPECT_EQ(general.barometricCalibration->rawReadingsUsed, (std::vector<double>{10.2, 10.4}));
    // The correction is the negated mean of the readings used: -(10.2 + 10.4) / 2 = -10.3 m.
    EXPECT_NEAR(general.barometricCalibration->correctionMeters, -10.3, 1e-12);
    EXPECT_FALSE(general.gpsCalibration);
    for (const auto* logger : {generalLogger.get(), tlmLogger.get()}) {
        EXPECT_TRUE(logger->has("  AltZero message detected at t=12.00s", LogCategory::info));
        EXPECT_TRUE(logger->has("  Using AltZero method for calibration", LogCategory::info));
        // The barometer has readings after the message and the GPS has none, so the warning
        // appears exactly once in each log.
        EXPECT_EQ(logger->count("    Warning: No readings found after AltZero message"), 1u);
    }
}

// If the zeros were taken as altitudes, the ground would be set near 0 m and the later readings
// would stand about 300 m, or 984 ft, above it.
TEST(AltitudeCalibrationRoads, LocationsWithoutAFixAreNoGroundReadings) {
    // The receiver reports all-zero locations until its fix, then the field's
    // elevation of 300 m; the model never leaves the ground.
    std::vector<synth::SynthRecord> records;
    // Gives 60 records one second apart, of which the first ten, at ticks 100 to 1000, have no
    // fix.
    for (std::uint32_t tick = 100; tick < 6100; tick += 100) {
        const bool fixed = tick >= 1100;
        // Every third second reads 300.1 m instead of 300.0 m, a small ripple that ground
        // detection must tolerate.
        records.push_back(flightFixtureRecord(tick, SensorType::gpsLocation,
                                              fixed ? locationAt(300.0 + 0.1 * (tick % 300 == 0))
                                                    : synth::encodeGPSNoFix()));
    }
    auto log = test::parseFlightFixture({test::flightFixtureSession(records)});
    FlightRecordsBySensor split = splitFlightRecords(log.wrapper->getSessionRecords(1));

    ConfigurationManager defaults;
    auto quiet = test::recordingLogger();
    AltitudeCalibrationService service(quiet);
    auto general = service.processAltitudeData(split.variometer, split.gpsLocation, split.gpsStatus, split.altZero,
                                               *log.wrapper, defaults);
    auto tlm = service.processAltitudeData(log.parser->getRecords(1), *log.parser, defaults);
    expectSameOutcome(general, tlm);
    // Just the 50 records with a fix become points; the ten without one are left out entirely
    // instead of appearing as empty points.
    EXPECT_EQ(general.dataPoints.size(), 50u);
    ASSERT_TRUE(general.gpsCalibration);
    // The tolerance covers the ripple, as the mean of the readings used may lie anywhere from
    // 300.0 to 300.1 m.
    EXPECT_NEAR(general.gpsCalibration->correctionMeters, -300.0, 0.1);
    for (const AltitudeDataPoint& point : general.dataPoints) {
        ASSERT_TRUE(point.gpsAGLFeet());
        // The ripple of 0.1 m is about 0.33 ft, so a limit of 1 ft holds for each point once the
        // ground level is right.
        EXPECT_LT(std::fabs(*point.gpsAGLFeet()), 1.0);
    }
}

// Feeds the general road from a parser built for the test instead of a TLM log, which allows
// records that do not decode and lists that contain the wrong kind of record.
TEST(AltitudeCalibrationRoads, AnyLogRoadSkipsWhatDoesNotDecodeAndJudgesInversionByTheLargestMagnitude) {
    auto parser = test::StateFixtureParser::make();
    VariometerData vario;
    vario.altitude = 250;
    ESCData esc;
    GPSLocationData location;
    location.latitude = 47.0;
    location.longitude = 8.0;
    GPSStatusData status;
    status.altitudeHigh = 3;
    // All three land in the variometer list below, but just the first is a variometer record that
    // decodes, at 25.0 m.
    parser->add(100, vario).add(100, esc).addUndecodable(200, SensorType::variometer);
    // Readings 2, 5, -80 and 10 m; the location's own high part is never used.
    for (auto [ticks, low] : {std::pair{100u, 2.0}, {200u, 5.0}, {300u, -80.0}, {400u, 10.0}}) {
        location.altitudeLow = low;
        // If this high part were used, each reading would be off by thousands of metres and the
        // expected list would not match.
        location.altitudeHigh = 7;
        parser->add(ticks, location);
    }
    // The nearest location is at 4.0 s, 11 s away, so this status is too far off to lend its
    // thousands of 3.
    parser->add(1500, status);  // no location within a second of it
    parser->add(500, status);  // a status in the location list gives no reading

    // The indexes below follow the order in which the records were added, not their ticks: 7 is
    // the status at tick 1500 and 8 the one at tick 500. Adding a record further up shifts them.
    auto records = parser->getSessionRecords(1);
    // Lists as a caller might hand them: the ESC record among the variometer
    // records, the stray status among the locations.
    std::vector<RecordView> varioList{records[0], records[1], records[2]};
    std::vector<RecordView> locationList{records[3], records[4], records[5], records[6],
                                                             records[8]};
    std::vector<RecordView> statusList{records[7]};

    auto logger = test::recordingLogger();
    auto outcome = AltitudeCalibrationService(logger).processAltitudeData(varioList, locationList, statusList, {},
                                                                          *parser, ConfigurationManager{});
    // The barometric reading at 1.0 s joins the GPS reading of the same tick, so five readings
    // make four points.
    ASSERT_EQ(outcome.dataPoints.size(), 4u);
    // The inversion concerns the GPS alone; the barometric altitude keeps its sign.
    EXPECT_EQ(outcome.dataPoints[0].barometricRawMeters, 25.0);
    std::vector<double> gps;
    // A missing GPS reading would show up as -1, which is not among the expected values, so it
    // cannot pass unnoticed.
    for (const auto& point : outcome.dataPoints) gps.push_back(point.gpsRawMeters.value_or(-1.0));
    // Three of the four readings are positive and their plain maximum is 10, yet -80 has the
    // largest magnitude and is negative, so the sign of each one is flipped.
    EXPECT_EQ(gps, (std::vector<double>{-2.0, -5.0, 80.0, -10.0}));
    EXPECT_TRUE(logger->has("  Extracted 1 barometric readings", LogCategory::debug));
    EXPECT_TRUE(logger->has("  GPS altitude values appear inverted (max altitude -80.0m is negative) - inverting all "
                            "readings",
                            LogCategory::info));
}

// Compares the two roads on generated logs with a known truth, one session that flies and one that
// stays on the ground. The fixed seed makes the same log come out on each run, so a failure can be
// repeated.
TEST(AltitudeCalibrationRoads, BothRoadsAgreeOverSyntheticFlights) {
    synth::SyntheticFlightOptions options;
    options.seed = 12;
    options.fieldElevation = 240.0;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 3.0},
                        synth::FlightSpec{synth::SessionProfile::ground, 1.0}};
    synth::SyntheticFlightLog generated = synth::generateFlightLog(options);
    auto log = test::parseFlightFixture(generated.sessions);
    // The loop below asks for sessions 1 and 2 by number, so the test stops here if the parser
    // found a different count.
    ASSERT_EQ(log.parser->sessionCount(), 2u);

    auto quiet = std::make_shared<OutputLogger>();
    quiet->suppressStdout = true;
    AltitudeCalibrationService service(quiet);
    ConfigurationManager defaults;
    for (int session = 1; session <= 2; ++session) {
        SCOPED_TRACE(session);
        FlightRecordsBySensor split = splitFlightRecords(log.wrapper->getSessionRecords(session));
        auto general = service.processAltitudeData(split.variometer, split.gpsLocation, split.gpsStatus,
                                                   split.altZero, *log.wrapper, defaults);
        auto tlm = service.processAltitudeData(log.parser->getRecords(session), *log.parser, defaults);
        expectSameOutcome(general, tlm);
        // Every variometer reading and every location with a fix is a point;
        // the receiver's all-zero locations before its fix are no readings.
        std::size_t fixes = 0;
        // Counts the fixes independently of the service, decoding each location again and leaving
        // out those with both coordinates at zero. A location with just one of them at zero still
        // counts as a fix.
        for (RecordView record : split.gpsLocation) {
            auto payload = log.wrapper->parseSensorData(*record);
            const auto* location = payload ? std::get_if<GPSLocationData>(&*payload) : nullptr;
            if (location && (location->latitude != 0.0 || location->longitude != 0.0)) ++fixes;
        }
        // Makes sure the generated log really contains locations without a fix; otherwise the next
        // check would not exercise their removal.
        EXPECT_LT(fixes, split.gpsLocation.size());
        // The plain sum relies on the generator never putting two readings on one tick, because
        // readings that share a tick would merge into one point and lower the count.
        EXPECT_EQ(general.dataPoints.size(), split.variometer.size() + fixes);

        // The variometer starts at zero on the ground.
        ASSERT_TRUE(general.barometricCalibration);
        EXPECT_EQ(general.barometricCalibration->method, CalibrationMethod::groundDetection);
        EXPECT_LT(std::fabs(general.barometricCalibration->correctionMeters), 0.5);
        // Sessions are numbered from 1 while the truth list starts at 0.
        const synth::SessionTruth& truth = generated.truth[static_cast<std::size_t>(session - 1)];
        // The move hands the outcome's contents over, so the checks on its points and calibration
        // must stay above this line.
        std::optional<double> highest = std::move(general).sessionAltitudeData().max(AltitudeSensorChoice::barometer);
        ASSERT_TRUE(highest);
        // The truth is in metres and the session data in feet, so it is converted first; the
        // result may be off by 3 ft.
        EXPECT_NEAR(*highest, truth.maxHeightAboveField * kFeetPerMetre, 3.0);
    }
}

// Flight detection keeps each sensor's readings per tick instead of the
// merged points; they must be exactly what it read from the points, with the
// same lines logged, whether the GPS records are streamed (in time order) or
// sorted first (out of order), and with duplicate ticks and an AltZero.
TEST(AltitudeCalibrationRoads, TheSeriesPerSensorAreExactlyTheMergedPoints) {
    synth::SyntheticFlightOptions options;
    options.seed = 5;
    options.fieldElevation = 480.0;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 2.0}};
    synth::SyntheticFlightLog generated = synth::generateFlightLog(options);
    // Copies the generated sessions so that two handwritten ones can be added to the same log: the
    // generated flight comes first, then the unordered session, then the one with an AltZero.
    std::vector<synth::SynthSession> sessions = generated.sessions;
    // The ticks jump from 300 back to 200 and, for the variometer, from 200 to 150. Tick 400 holds
    // two variometer readings and two fixes at once, so the rule that the later one counts is
    // tested for both sensors next to the sorting.
    sessions.push_back(test::flightFixtureSession({
        flightFixtureRecord(100, SensorType::variometer, varioAt(12)),
        flightFixtureRecord(300, SensorType::gpsLocation, locationAt(512.5)),
        flightFixtureRecord(300, SensorType::gpsStatus, statusAt(512.5)),
        // Out of time order: the GPS records must be sorted, not streamed.
        flightFixtureRecord(200, SensorType::gpsLocation, locationAt(511.0)),
        flightFixtureRecord(200, SensorType::gpsStatus, statusAt(511.0)),
        flightFixtureRecord(200, SensorType::variometer, varioAt(15)),
        flightFixtureRecord(150, SensorType::variometer, varioAt(14)),
        // Two readings of one tick: the later one counts.
        flightFixtureRecord(400, SensorType::variometer, varioAt(90)),
        flightFixtureRecord(400, SensorType::variometer, varioAt(95)),
        flightFixtureRecord(400, SensorType::gpsLocation, locationAt(540.0)),
        flightFixtureRecord(400, SensorType::gpsLocation, locationAt(541.0)),
        flightFixtureRecord(410, SensorType::gpsStatus, statusAt(541.0)),
        flightFixtureRecord(500, SensorType::variometer, varioAt(300)),
    }));
    // One variometer reading lies before the AltZero at 1.10 s and three after it, the last a jump
    // to 40.0 m. Both fixes come after the message, so the barometer and the GPS each have
    // readings to calibrate with.
    sessions.push_back(test::flightFixtureSession({
        flightFixtureRecord(100, SensorType::variometer, varioAt(3)),
        flightFixtureRecord(110, SensorType::altZero),
        flightFixtureRecord(120, SensorType::variometer, varioAt(4)),
        flightFixtureRecord(130, SensorType::gpsLocation, locationAt(300.0)),
        flightFixtureRecord(130, SensorType::gpsStatus, statusAt(300.0)),
        flightFixtureRecord(140, SensorType::variometer, varioAt(5)),
        flightFixtureRecord(150, SensorType::gpsLocation, locationAt(301.0)),
        flightFixtureRecord(160, SensorType::variometer, varioAt(400)),
    }));
    auto log = test::parseFlightFixture(sessions);
    // Ensures that each handwritten session was recognised as a session of its own before the loop
    // addresses them by number.
    ASSERT_EQ(log.parser->sessionCount(), sessions.size());

    // Drops the timing lines, since their durations change from run to run, and keeps the other
    // lines in their order for a word-for-word comparison.
    const auto withoutTimings = [](const test::CategoryRecordingLogger& logger) {
        std::vector<std::string> kept;
        for (const std::string& text : logger.texts()) {
            if (text.rfind("[PROFILE", 0) != 0) kept.push_back(text);
        }
        return kept;
    };
    ConfigurationManager defaults;
    for (int session = 1; session <= static_cast<int>(sessions.size()); ++session) {
        SCOPED_TRACE(session);
        const SessionRecords records = log.wrapper->getSessionRecords(session);
        FlightRecordsBySensor split = splitFlightRecords(records);
        // Fresh loggers for each session keep the comparison, and the count of merge lines below,
        // to one session at a time.
        auto pointsLog = std::make_shared<test::CategoryRecordingLogger>();
        auto seriesLog = std::make_shared<test::CategoryRecordingLogger>();
        const AltitudeCalibrationOutcome merged = AltitudeCalibrationService(pointsLog).processAltitudeData(
            split.variometer, split.gpsLocation, split.gpsStatus, split.altZero, *log.wrapper, defaults);
        // Takes the unsplit records of the session, whereas the reference above is computed from
        // the lists split by sensor.
        AltitudeCalibrationSeries series =
            AltitudeCalibrationService(seriesLog).calibrateAltitudeSeries(records, *log.wrapper, defaults);

        // Without this an empty outcome on both sides would satisfy the comparisons below and
        // prove nothing.
        ASSERT_FALSE(merged.dataPoints.empty());
        // The series does not hold the merged points but still has to report how many there would
        // be, with readings that share a tick counted once.
        EXPECT_EQ(series.dataPointCount, merged.dataPoints.size());
        EXPECT_EQ(series.barometricCalibration, merged.barometricCalibration);
        EXPECT_EQ(series.gpsCalibration, merged.gpsCalibration);
        // These two checks compare raw readings and must run before the conversion further down,
        // which overwrites the series.
        EXPECT_EQ(series.barometric, barometricRawReadings(merged.dataPoints));
        EXPECT_EQ(series.gps, gpsRawReadings(merged.dataPoints));
        EXPECT_EQ(withoutTimings(*seriesLog), withoutTimings(*pointsLog));
        // The merge timing must still be reported exactly once, even though this road returns a
        // series per sensor instead of merged points.
        EXPECT_EQ(seriesLog->startingWith("[PROFILE-ALT] mergeAltitudeReadings: ").size(), 1u);

        // Converts the series in place, applying the calibration of the matching sensor and
        // changing metres to feet. From here on the raw values are gone.
        toHeightsAboveGroundFeet(series.barometric, series.barometricCalibration);
        toHeightsAboveGroundFeet(series.gps, series.gpsCalibration);
        // The converted values must equal exactly those computed from the merged points, so the
        // two paths may not differ even in the last bit of the arithmetic.
        EXPECT_EQ(series.barometric, barometricHeightsAboveGroundFeet(merged.dataPoints));
        EXPECT_EQ(series.gps, gpsHeightsAboveGroundFeet(merged.dataPoints));
    }
}

}  // namespace
}  // namespace veltrana

// The adapter: a TLM log goes to the record-based detector; any other log is
// judged from its decoded payloads with the adapter's own ESC and altitude
// rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Analyzers/AnalyzerTestSupport.hpp"
#include "Analyzers/FlightDetector.hpp"
#include "Analyzers/FlightDetectorAdapter.hpp"
#include "Analyzers/FlightRecordFixtures.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana {
namespace {

// Header data that stays fixed. Session number 1 has to match the one number for which
// ScriptedAdapterLog::getSessionRecords hands out records; any other gives an empty list.
class ScriptedAdapterSession final : public TelemetrySessionProtocol {
public:
    int sessionNumber() const override { return 1; }
    std::string modelName() const override { return "Scripted"; }
    std::string modelType() const override { return "Fixed Wing"; }
    std::string bindInfo() const override { return ""; }
    std::int64_t headerOffset() const override { return 0; }
    std::optional<std::int64_t> dataStartOffset() const override { return std::nullopt; }
};

// A log of one session that is not a TLM log: records with their payloads
// given as they are (the way the FrSky and TLMX adapters hand them out).
class ScriptedAdapterLog final : public TelemetryParserProtocol {
public:
    // Keeps records_ and payloads_ in step, one entry each per call. The record's own bytes stay
    // zero, and its file offset is set to its position in the list, which parseSensorData later
    // uses to find the payload. Ticks are hundredths of a second, so 100 is t = 1.00.
    void add(std::uint32_t ticks, SensorType sensor, std::optional<SensorPayload> payload) {
        records_.emplace_back(ticks, rawValue(sensor), 0, std::array<std::uint8_t, 14>{},
                              static_cast<std::int64_t>(records_.size()));
        // Stored even when empty, since skipping it would shift the payloads of all later records
        // by one.
        payloads_.push_back(std::move(payload));
    }

    std::vector<const TelemetrySessionProtocol*> sessions() const override { return {&session_}; }
    std::optional<std::string> fileDate() const override { return std::nullopt; }
    SessionRecords getSessionRecords(int sessionNumber) const override {
        std::vector<RecordView> out;
        if (sessionNumber != 1) return out;
        // Each view is made from the address of an element in records_, so fill the log before
        // asking for views: a later add may move the elements.
        for (const TLMRecord& record : records_) out.push_back(&record);
        return out;
    }
    std::optional<SensorPayload> parseSensorData(RecordView record) const override {
        // The offset is an index here, not a place in a file. One beyond the list gives no
        // payload, the same answer as for a record added without one.
        auto index = static_cast<std::size_t>(record.fileOffset());
        return index < payloads_.size() ? payloads_[index] : std::nullopt;
    }
    const TelemetrySessionProtocol& session() const { return session_; }

private:
    ScriptedAdapterSession session_;
    std::vector<TLMRecord> records_;
    std::vector<std::optional<SensorPayload>> payloads_;
};

// Pastes the text into a small versioned document before parsing, so flightDetection must itself
// be a complete JSON object. Where a test dereferences the returned pointer inside a call, the
// manager lives until that whole expression ends.
std::shared_ptr<ConfigurationManager> adapterConfig(const std::string& flightDetection) {
    auto manager = std::make_shared<ConfigurationManager>();
    manager->loadConfigurationDocument(
        parseJsonDocument(R"({"version": "1.0", "flightDetection": )" + flightDetection + "}"), "/x/flight.json");
    return manager;
}

SensorPayload adapterESC(double amperes) {
    ESCData esc;
    // The field counts hundredths of an ampere, so 30 A is stored as 3000. Adding 0.5 rounds to
    // the nearest count, as the cast alone would cut off the fraction. The current must lie
    // between 0 and 655.35 A to fit the 16 bits.
    esc.current = static_cast<std::uint16_t>(amperes * 100.0 + 0.5);
    return esc;
}

SensorPayload adapterVario(double metres) {
    VariometerData vario;
    // Tenths of a metre, cut off towards zero by the cast. The heights used below, 1.5 and 31.5,
    // come out exactly as 15 and 315.
    vario.altitude = static_cast<std::int16_t>(metres * 10.0);
    return vario;
}

// One ESC record per second from t = 1 s.
void addCurrents(ScriptedAdapterLog& log, const std::vector<double>& amperes) {
    for (std::size_t i = 0; i < amperes.size(); ++i) {
        // Sample i lands at t = i + 1 s, so after five idle samples the first loaded one is at t =
        // 6.
        log.add(100 + static_cast<std::uint32_t>(i) * 100, SensorType::esc, adapterESC(amperes[i]));
    }
}

std::vector<double> joined(std::initializer_list<std::vector<double>> parts) {
    std::vector<double> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// With a window of one sample the rolling average is the reading itself, so the expected interval
// ends can be read straight off the sample lists.
const char* const kWindowOne = R"({"esc": {"takeoffDetection": {"rollingAverageSamples": 1}}})";

// ---- ESC current.

TEST(FlightDetectorAdapterESC, ShortDipIsBridgedLongerDipEndsAtItsFirstSample) {
    ScriptedAdapterLog log;
    // 30 A from t = 6 to 25, a 3 s dip (bridged), 30 A again to t = 38,
    // then idle for longer than the 5 s tolerance.
    addCurrents(log, joined({std::vector<double>(5, 0.0), std::vector<double>(20, 30.0), std::vector<double>(3, 0.0),
                             std::vector<double>(10, 30.0), std::vector<double>(10, 0.0)}));
    auto logger = test::recordingLogger();
    auto r = FlightDetectorAdapter(logger).analyzeSession(log, log.session(), 100.0, *adapterConfig(kWindowOne));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->flightDetected);
    EXPECT_EQ(r->confidence, "medium");  // no altitude data
    // 6 + 33 = 39 is the first idle sample after the second run, not the later moment at which the
    // tolerance runs out. The 3 s of the bridged dip stay in the duration.
    EXPECT_EQ(r->escIntervals, (std::vector<FlightInterval>{{6.0, 33.0}}));
    EXPECT_EQ(r->reason, "ESC dual-threshold (n=1): 1 interval(s) [33.0s] (total: 33.0s, max avg: 30.0A)");
    EXPECT_EQ(r->escFirstTakeoffTime, 6.0);
    EXPECT_EQ(r->escLastLandingTime, 39.0);
    // No variometer and no GPS: the (empty) barometric outcome.
    EXPECT_FALSE(r->barometricIntervals);
    EXPECT_FALSE(r->barometricGroundAverage);
    EXPECT_FALSE(r->gpsElevationIntervals);
    EXPECT_TRUE(logger->has("  Total ESC readings: 48, Total altitude readings: 0 (barometric)", LogCategory::debug));
    EXPECT_TRUE(logger->has("  ESC @ t=1.00: current=0.00A (raw=0)", LogCategory::debug));
    // Only five of the 48 readings are written out as samples.
    EXPECT_EQ(logger->startingWith("  ESC @ ").size(), 5u);
}

TEST(FlightDetectorAdapterESC, UpperBurstCountsAloneButNotInsideALowerInterval) {
    // Alone: 4 s at 60 A is too short for the lower minimum (10 s) but long
    // enough for the upper one (3 s).
    ScriptedAdapterLog alone;
    addCurrents(alone, joined({std::vector<double>(5, 0.0), std::vector<double>(4, 60.0), std::vector<double>(10, 0.0)}));
    auto r = FlightDetectorAdapter(test::recordingLogger())
                 .analyzeSession(alone, alone.session(), 100.0, *adapterConfig(kWindowOne));
    ASSERT_TRUE(r);
    // The samples at 60 A are t = 6 to 9 and the first idle one is t = 10, which makes 4 s.
    EXPECT_EQ(r->escIntervals, (std::vector<FlightInterval>{{6.0, 4.0}}));
    EXPECT_EQ(r->escFirstTakeoffTime, 6.0);  // the lower pass's crossing, though dropped

    // Inside a long cruise at 30 A the burst adds nothing.
    ScriptedAdapterLog inside;
    addCurrents(inside, joined({std::vector<double>(5, 0.0), std::vector<double>(10, 30.0), std::vector<double>(4, 60.0),
                                std::vector<double>(10, 30.0), std::vector<double>(10, 0.0)}));
    r = FlightDetectorAdapter(test::recordingLogger())
            .analyzeSession(inside, inside.session(), 100.0, *adapterConfig(kWindowOne));
    ASSERT_TRUE(r);
    // 10 + 4 + 10 s make one interval that ends at t = 30. Adding the burst as an interval of its
    // own would count its 4 s twice and give a total of 28 s. It still shows in the highest
    // average, 60.0A.
    EXPECT_EQ(r->escIntervals, (std::vector<FlightInterval>{{6.0, 24.0}}));
    EXPECT_EQ(r->reason, "ESC dual-threshold (n=1): 1 interval(s) [24.0s] (total: 24.0s, max avg: 60.0A)");
}

TEST(FlightDetectorAdapterESC, NoReadingMarkerIsNoCurrent) {
    ScriptedAdapterLog log;
    for (std::uint32_t i = 0; i < 60; ++i) {
        ESCData esc;
        // Taken as a number this would be 655.35 A in every record, and the whole session would
        // look like one flight.
        esc.current = 0xFFFF;
        log.add(100 + i * 100, SensorType::esc, esc);
    }
    auto r = FlightDetectorAdapter(test::recordingLogger())
                 .analyzeSession(log, log.session(), 100.0, *adapterConfig(kWindowOne));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->flightDetected);
    EXPECT_EQ(r->confidence, "low");
    EXPECT_EQ(r->reason, "No sustained ESC current detected (max avg: 0.0A)");
    EXPECT_EQ(r->escIntervals, std::vector<FlightInterval>{});  // present, empty
    EXPECT_EQ(r->escTotalFlightTime, 0.0);
    EXPECT_FALSE(r->escFirstTakeoffTime);
}

// ---- Altitude.

TEST(FlightDetectorAdapterAltitude, GroundFromTheDataAndRawBands) {
    FlightDetectorAdapter adapter(test::recordingLogger());
    // Raw altitudes at a field 300 ft up: ground 300, flight at 400.
    TimedSamples readings = test::perSecond(joined({std::vector<double>(10, 300.0), std::vector<double>(10, 400.0),
                                                    std::vector<double>(10, 300.0)}));
    auto logger = test::recordingLogger();
    // At t = 11 the difference is still too small: the last five average 340 ft and all twelve
    // readings 316.7 ft, 23.3 ft apart. At t = 12 it is 360 against 323.1 ft, 36.9 ft apart.
    auto outcome = FlightDetectorAdapter(logger).analyzeBarometricAltitude(readings, 25.0, 2.0);
    // The third high reading (t = 12) lifts the five-reading mean more than
    // 25 ft above the mean of all so far: the 8 readings before the last
    // five are the ground.
    EXPECT_TRUE(logger->has("  Ground level from 8 samples: avg=300.0ft, sigma=0.0ft", LogCategory::debug));
    EXPECT_TRUE(outcome.detected);
    // Takeoff when the mean of five passes 325 ft (t = 11: 340), landing
    // when it is back at 300 ft (t = 24).
    EXPECT_EQ(outcome.intervals, (std::vector<FlightInterval>{{11.0, 13.0}}));
    // A spread of 0 leaves the landing band no width (2 x 0 ft), so a single high reading in the
    // mean still prevents a landing: at t = 23 the mean is 320 ft.
    EXPECT_EQ(outcome.groundAverage, 300.0);
    EXPECT_EQ(outcome.groundSigma, 0.0);
    EXPECT_EQ(outcome.totalTime, 13.0);
    EXPECT_EQ(outcome.firstTakeoff, 11.0);
    EXPECT_EQ(outcome.lastLanding, 24.0);

    // Climbing and never coming back within the data: no interval.
    auto away = adapter.analyzeBarometricAltitude(
        test::perSecond(joined({std::vector<double>(10, 300.0), std::vector<double>(10, 400.0)})), 25.0, 2.0);
    EXPECT_FALSE(away.detected);
    // Unset, not empty as the ESC list is when nothing was found. The ground figure is reported
    // all the same.
    EXPECT_FALSE(away.intervals);
    EXPECT_EQ(away.totalTime, 0.0);
    EXPECT_EQ(away.groundAverage, 300.0);

    // Calm: all readings are the ground.
    auto calmLogger = test::recordingLogger();
    auto calm = FlightDetectorAdapter(calmLogger).analyzeBarometricAltitude(
        test::perSecond({1.0, 2.0, 3.0}), 25.0, 2.0);
    EXPECT_FALSE(calm.detected);
    // (1 + 2 + 3) / 3. Three readings are fewer than the five that the mean is taken over.
    EXPECT_EQ(calm.groundAverage, 2.0);
    EXPECT_TRUE(calmLogger->has("  No takeoff detected, using all 3 readings as ground level", LogCategory::debug));

    auto none = adapter.analyzeBarometricAltitude({}, 25.0, 2.0);
    EXPECT_FALSE(none.detected);
    // Without readings there is nothing to average, so the ground is unset instead of 0 ft, which
    // would pass for a measured level.
    EXPECT_FALSE(none.groundAverage);
    EXPECT_FALSE(none.totalTime);
}

TEST(FlightDetectorAdapterAltitude, VariometerFlightGivesBarometricFields) {
    ScriptedAdapterLog log;
    std::vector<double> metres = joined({std::vector<double>(10, 1.5), std::vector<double>(10, 31.5),
                                         std::vector<double>(10, 1.5)});
    for (std::size_t i = 0; i < metres.size(); ++i) {
        log.add(100 + static_cast<std::uint32_t>(i) * 100, SensorType::variometer, adapterVario(metres[i]));
    }
    auto logger = test::recordingLogger();
    auto r = FlightDetectorAdapter(logger).analyzeSession(log, log.session(), 100.0, ConfigurationManager());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->flightDetected);
    EXPECT_EQ(r->confidence, "medium");
    // The ESC text stays the reason although the altitude alone decided that there was a flight.
    EXPECT_EQ(r->reason, "No sustained ESC current detected (max avg: 0.0A)");
    // The climb of 30 m is 98.4 ft. One high reading lifts the mean of five by 19.7 ft, two lift
    // it by 39.4 ft, so 25 ft is passed at the second one, t = 12. The mean is all ground again at
    // t = 25, 13 s later.
    EXPECT_EQ(r->barometricIntervals, (std::vector<FlightInterval>{{12.0, 13.0}}));
    ASSERT_TRUE(r->barometricGroundAverage);
    // The result is in feet, while the payload counts tenths of a metre.
    EXPECT_NEAR(*r->barometricGroundAverage, 1.5 * 3.28084, 1e-9);
    EXPECT_FALSE(r->gpsElevationIntervals);
    EXPECT_TRUE(logger->has("  Vario @ t=1.00: barometric altitude=4.9ft (raw=15)", LogCategory::debug));
    EXPECT_EQ(logger->startingWith("  Vario @ ").size(), 5u);
    EXPECT_TRUE(logger->has("  Total ESC readings: 0, Total altitude readings: 30 (barometric)", LogCategory::debug));
}

TEST(FlightDetectorAdapterAltitude, GPSFallbackInvertsNegativeAltitudesAndFillsGPSFields) {
    ScriptedAdapterLog log;
    std::vector<double> metres = joined({std::vector<double>(10, 0.0), std::vector<double>(10, -100.0),
                                         std::vector<double>(10, 0.0)});
    for (std::size_t i = 0; i < metres.size(); ++i) {
        GPSLocationData location;
        location.latitude = 47.4;  // a real fix: positions at 0,0 are the receiver's no-fix records
        location.longitude = 8.5;
        location.altitudeLow = metres[i];
        const auto ticks = 100 + static_cast<std::uint32_t>(i) * 100;
        log.add(ticks, SensorType::gpsLocation, location);
        GPSStatusData status;
        // No thousands to add, so the altitude is altitudeLow alone.
        status.altitudeHigh = 0;
        log.add(ticks, SensorType::gpsStatus, status);
    }
    auto logger = test::recordingLogger();
    auto r = FlightDetectorAdapter(logger).analyzeSession(log, log.session(), 100.0, ConfigurationManager());
    ASSERT_TRUE(r);
    // The maximum is given as -100.0 m although 20 of the readings are 0 m, so the zeros do not
    // settle it; with a maximum of 0 nothing would look inverted.
    EXPECT_TRUE(logger->has("  GPS altitude values appear inverted (max -100.0m is negative) - inverting",
                            LogCategory::info));
    EXPECT_TRUE(logger->has("  No barometric altitude data - using GPS altitude (30 readings) as fallback",
                            LogCategory::info));
    EXPECT_TRUE(logger->has("  Total ESC readings: 0, Total altitude readings: 30 (GPS)", LogCategory::debug));
    EXPECT_TRUE(r->flightDetected);
    // 100 m is 328 ft: one high reading already lifts the mean of five past
    // 25 ft (t = 11); five ground readings bring it back (t = 25).
    EXPECT_EQ(r->gpsElevationIntervals, (std::vector<FlightInterval>{{11.0, 14.0}}));
    EXPECT_EQ(r->gpsElevationGroundAverage, 0.0);
    // The GPS heights fill only the GPS fields, even when they stand in for the barometer.
    EXPECT_FALSE(r->barometricIntervals);
    EXPECT_FALSE(r->barometricGroundAverage);
}

TEST(FlightDetectorAdapterAltitude, GPSThousandsComeFromTheNearestStatusWithinASecond) {
    ScriptedAdapterLog log;
    GPSLocationData location;
    location.latitude = 47.4;  // a real fix: positions at 0,0 are the receiver's no-fix records
    location.longitude = 8.5;
    location.altitudeLow = 234.5;
    GPSStatusData status;
    // Counts thousands of metres: 1 x 1000 + 234.5 = 1234.5 m.
    status.altitudeHigh = 1;
    GPSStatusData far = status;
    far.altitudeHigh = 2;
    // The status follows its location in the log, so a search through earlier records alone would
    // find none for this first fix.
    log.add(100, SensorType::gpsLocation, location);
    log.add(100, SensorType::gpsStatus, status);
    log.add(200, SensorType::gpsLocation, location);  // its status comes 0.1 s later
    log.add(210, SensorType::gpsStatus, status);
    log.add(1000, SensorType::gpsLocation, location);  // the next status is 1.5 s away
    log.add(1150, SensorType::gpsStatus, far);
    auto readings = FlightDetectorAdapter(test::recordingLogger())
                        .extractGPSAltitudeReadings(log.getSessionRecords(1), log);
    ASSERT_EQ(readings.size(), 3u);
    // The third fix keeps the thousand of an earlier status. Taking the one 1.5 s away would give
    // 2234.5 m, and dropping the thousands 234.5 m.
    for (const auto& reading : readings) EXPECT_NEAR(reading.value, 1234.5 * 3.28084, 1e-9);
}

// ---- Whole synthetic sessions.

struct AdapterSyntheticLog {
    // Its wrapper is what the adapter is given; its parser is what the record-based detector reads
    // directly.
    test::FlightFixtureLog log;
    // The same sessions served as a log of another format would serve them.
    std::vector<ScriptedAdapterLog> plain;
};

const AdapterSyntheticLog& adapterSyntheticLog() {
    // Built on the first call and then kept, so the tests read one constant fixture. They pick
    // sessions by position: a flight, a model on the ground, and a flight without current
    // readings.
    static const AdapterSyntheticLog fixture = [] {
        synth::SyntheticFlightOptions options;
        options.seed = 11;
        options.fieldElevation = 0.0;
        synth::FlightSpec flight;
        flight.minutes = 4.0;
        synth::FlightSpec ground;
        ground.minutes = 2.0;
        ground.profile = synth::SessionProfile::ground;
        // Copied after the minutes are set, so that this session has the same length and profile
        // as the first and differs in the missing current.
        synth::FlightSpec noCurrent = flight;
        noCurrent.escCurrentMissing = true;
        options.sessions = {flight, ground, noCurrent};
        AdapterSyntheticLog result;
        result.log = test::parseFlightFixture(synth::generateFlightLog(options).sessions);
        // Session numbers start at 1 and the vector at 0, so session s ends up in plain[s - 1].
        for (int s = 1; s <= 3; ++s) {
            ScriptedAdapterLog plain;
            for (RecordView record : result.log.wrapper->getSessionRecords(s)) {
                // Decoded here, while the wrapper that knows the format is at hand. The original
                // file offset is not carried over, as add gives each record a new one.
                plain.add(record->timestamp(), record->sensorType(), result.log.wrapper->parseSensorData(*record));
            }
            result.plain.push_back(std::move(plain));
        }
        return result;
    }();
    return fixture;
}

TEST(FlightDetectorAdapterSessions, TLMLogGetsTheRecordBasedVerdict) {
    const auto& fixture = adapterSyntheticLog();
    ConfigurationManager defaults;
    for (int s = 1; s <= 3; ++s) {
        // Each side gets its own logger so that the two outputs can be compared.
        auto adapterLogger = test::recordingLogger();
        auto detectorLogger = test::recordingLogger();
        auto viaAdapter = FlightDetectorAdapter(adapterLogger)
                              .analyzeSession(*fixture.log.wrapper, *fixture.log.wrapper->sessions()[s - 1], 80.0,
                                              defaults);
        auto direct = FlightDetector(detectorLogger)
                          .analyzeSession(fixture.log.parser->sessions()[s - 1], fixture.log.parser->getRecords(s),
                                          *fixture.log.parser, 80.0, defaults);
        ASSERT_TRUE(viaAdapter);
        EXPECT_EQ(viaAdapter->reason, direct.reason) << s;
        EXPECT_EQ(viaAdapter->confidence, direct.confidence) << s;
        EXPECT_EQ(viaAdapter->escIntervals, direct.escIntervals) << s;
        EXPECT_EQ(viaAdapter->barometricIntervals, direct.barometricIntervals) << s;
        EXPECT_EQ(viaAdapter->gpsElevationIntervals, direct.gpsElevationIntervals) << s;
        // Compares only the number of lines: the adapter may neither add lines of its own nor lose
        // any of the detector's.
        EXPECT_EQ(adapterLogger->texts().size(), detectorLogger->texts().size()) << s;
    }
}

TEST(FlightDetectorAdapterSessions, OtherLogsAreJudgedFromTheirPayloads) {
    const auto& fixture = adapterSyntheticLog();
    ConfigurationManager defaults;
    FlightDetectorAdapter adapter(test::recordingLogger());

    const ScriptedAdapterLog& flown = fixture.plain[0];
    auto flight = adapter.analyzeSession(flown, flown.session(), 80.0, defaults);
    ASSERT_TRUE(flight);
    EXPECT_TRUE(flight->flightDetected);
    EXPECT_EQ(flight->confidence, "high");
    // A search with rfind from position 0 can match only at the very start, so this tests the
    // prefix. The figures after it depend on the generated flight.
    EXPECT_EQ(flight->reason.rfind("ESC dual-threshold (n=10): ", 0), 0u) << flight->reason;
    ASSERT_TRUE(flight->barometricIntervals);
    EXPECT_EQ(flight->barometricIntervals->size(), 1u);
    // GPS is a fallback for a missing barometer, and this session has barometric readings.
    EXPECT_FALSE(flight->gpsElevationIntervals);

    const ScriptedAdapterLog& sat = fixture.plain[1];
    auto ground = adapter.analyzeSession(sat, sat.session(), 80.0, defaults);
    ASSERT_TRUE(ground);
    EXPECT_FALSE(ground->flightDetected);
    // The record-based detector's own tests expect high confidence for a ground session, so this
    // value also shows which rules were applied.
    EXPECT_EQ(ground->confidence, "low");
    EXPECT_EQ(ground->reason.rfind("No sustained ESC current detected (max avg: ", 0), 0u);
    // An unset list beside a set ground average means that the heights were analysed and held no
    // flight.
    EXPECT_FALSE(ground->barometricIntervals);
    EXPECT_TRUE(ground->barometricGroundAverage);

    // No current measured: the altitude alone finds the flight.
    const ScriptedAdapterLog& unmetered = fixture.plain[2];
    auto noCurrent = adapter.analyzeSession(unmetered, unmetered.session(), 80.0, defaults);
    ASSERT_TRUE(noCurrent);
    EXPECT_TRUE(noCurrent->flightDetected);
    EXPECT_EQ(noCurrent->confidence, "medium");
    EXPECT_EQ(noCurrent->reason, "No sustained ESC current detected (max avg: 0.0A)");
    // The ESC verdict is present and empty even though no current was measured, unlike the
    // record-based detector, which leaves its ESC fields unset.
    EXPECT_EQ(noCurrent->escIntervals, std::vector<FlightInterval>{});
}

TEST(FlightDetectorAdapterSessions, NothingToReportOrRecordWithoutAResult) {
    auto logger = test::recordingLogger();
    // Without a result both calls must do nothing at all: no line in the log, and no file created
    // at a path where none exists yet.
    FlightDetectorAdapter::reportResults(std::nullopt, *logger);
    test::TempDir dir;
    const std::string path = dir.file("log.json");
    FlightDetectorAdapter::updateSessionInTCF(1, path, std::nullopt, *logger);
    EXPECT_TRUE(logger->lines.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace veltrana

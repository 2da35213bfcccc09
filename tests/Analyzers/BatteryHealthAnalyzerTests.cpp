/*
 * Checks the battery analysis from both ends: whole logs are generated from a pack of known
 * resistance, written as TLM, read back and analysed, while small hand-made sample lists drive the
 * single steps. BatteryTestPack produces the records, BatteryTestLog takes them through the real
 * writer and reader, and steadySamples feeds the steps that need no file. Expected values are
 * derived from the model or worked out by hand. The tests follow two routes: measured current,
 * which yields charge, energy and a fitted resistance, and voltage alone, where a flying style and
 * the ESC's current limit stand in for the missing current.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Analyzers/AnalyzerTestSupport.hpp"
#include "Analyzers/BatteryHealthAnalyzer.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Generators/Common/StateProviderFixtures.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticFlight.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;
using test::CategoryRecordingLogger;

namespace {

using Samples = VoltageCurrentSamples;

// Builds an ESC reading in the units the record carries, hundredths of a volt and of an ampere, so
// 25.0 V becomes 2500. Rounding before the cast avoids losing a hundredth to truncation. The
// 16-bit fields limit both inputs to 655.35, and 655.35 itself would become the 0xFFFF marker. The
// remaining fields are fixed filler.
ESCData batteryTestESC(double volts, double amps) {
    ESCData esc;
    esc.RPM = 2000;
    esc.voltage = static_cast<std::uint16_t>(std::lround(volts * 100.0));
    esc.current = static_cast<std::uint16_t>(std::lround(amps * 100.0));
    esc.temperatureFET = 400;
    esc.throttle = 100;
    esc.powerOut = 100;
    return esc;
}

// A pack whose voltage is its open-circuit voltage, falling slowly (and not
// quite linearly) as it discharges, minus current × R, plus sensor noise.
// 20 s on the ground, then a flight with a new throttle level every 2 s.
struct BatteryTestPack {
    // The order of these four members matters, because the tests fill them by position: cells,
    // resistance, seed, flight length.
    int cells = 6;
    double resistanceOhms = 0.018;
    std::uint64_t seed = 7;
    double flightSeconds = 600.0;

    static constexpr double kStart = 10.0;    // seconds on the record clock
    static constexpr double kGround = 20.0;
    static constexpr double kStep = 0.5;

    double flightStart() const { return kStart + kGround; }

    struct Generated {
        std::vector<synth::SynthRecord> records;
        double chargeMAh = 0.0;  // what the generator drew, rectangle rule
    };

    Generated generate() const {
        synth::SynthRandom random(seed);
        Generated out;
        // Record time is in hundredths of a second, so the session start lands at 990, a tenth of
        // a second before the first sample at 1000.
        out.records.push_back(synth::sessionStartRecord(static_cast<std::uint32_t>(kStart * 100) - 10));
        double level = 0.0;
        const int total = static_cast<int>((kGround + flightSeconds) / kStep);
        // The end is included, so the last sample falls exactly on the end of the flight. With 600
        // s of flight that is (20 + 600) / 0.5 = 1240 steps and 1241 samples.
        for (int i = 0; i <= total; ++i) {
            const double t = kStart + i * kStep;
            // Clamped to 0 on the ground, so the pack rests at 4.15 V a cell until the flight
            // starts. Halfway through, a cell is at 4.15 - 0.175 - 0.05 = 3.925 V, and at the end
            // it is at about 3.80 V.
            const double f = std::clamp((t - flightStart()) / flightSeconds, 0.0, 1.0);
            const double ocv = cells * (4.15 - 0.35 * f - 0.05 * std::sin(3.14159 * f));
            double current = 0.0;
            if (t >= flightStart()) {
                // Four steps of 0.5 s make the 2 s throttle level. The flight starts at i = 40, a
                // multiple of 4, so a level is drawn for its first sample; with another ground
                // time the flight could begin at 0 A.
                if (i % 4 == 0) level = random.uniform(5.0, 80.0);
                current = level;
                // Ampere-seconds divided by 3.6 are mAh: 36 A over one 0.5 s step adds 5 mAh.
                out.chargeMAh += current * kStep / 3.6;
            }
            const double volts = ocv - current * resistanceOhms + 0.02 * random.gaussian();
            synth::SynthRecord record;
            record.timestamp = static_cast<std::uint32_t>(std::lround(t * 100.0));
            record.sensorID = 0x20;
            record.payload = synth::encodeESC(batteryTestESC(volts, current));
            out.records.push_back(record);
        }
        return out;
    }
};

// A .TLM log written from sessions and read back through the common interfaces.
struct BatteryTestLog {
    test::TempDir dir;
    std::shared_ptr<TLMParserWrapper> parser;

    explicit BatteryTestLog(const std::vector<synth::SynthSession>& sessions) {
        const std::string path = dir.file("battery_20250601.tlm");
        synth::writeTLM(path, sessions);
        auto logger = std::make_shared<OutputLogger>();
        // Keeps the reader's messages out of the test output.
        logger->suppressStdout = true;
        auto reader = std::make_shared<TLMParser>(logger);
        reader->parseFile(path);
        parser = std::make_shared<TLMParserWrapper>(reader);
    }

    std::vector<RecordView> escRecords(int session) const {
        std::vector<RecordView> out;
        for (RecordView record : parser->getSessionRecords(session)) {
            // Keeps the log's own order, which matters because the analysis works with the time
            // steps between neighbouring readings.
            if (record->sensorType() == SensorType::esc) out.push_back(record);
        }
        return out;
    }
};

std::shared_ptr<ConfigurationManager> batteryTestConfig(std::int64_t capacityMAh) {
    auto manager = std::make_shared<ConfigurationManager>();
    // The capacity is spliced in as a bare JSON number. With the models object left empty, the
    // default entry is the one place the capacity can come from.
    OrderedJson document = OrderedJson::parse(
        R"({"version": "1.0", "modelParameters": {"defaultModel": {"ESCMaxCurrent": 100, "batteryCapacityMAh": )" +
        std::to_string(capacityMAh) + R"(}, "models": {}}})");
    manager->loadConfigurationDocument(document, std::nullopt);
    return manager;
}

// `count` samples one second apart from t = 0 at a fixed voltage and current.
Samples steadySamples(std::size_t count, double volts, double amps, double t0 = 0.0) {
    Samples samples;
    // n samples span n - 1 seconds, so a steady load of 100 s needs 101 of them.
    for (std::size_t i = 0; i < count; ++i) samples.push_back({t0 + static_cast<double>(i), volts, amps});
    return samples;
}

}  // namespace

// ---- Whole analysis of a pack with a known resistance.

TEST(BatteryHealthAnalyzer, FindsAKnownPackResistanceWithinTenPercent) {
    // Three pack sizes at 4, 3 and 5 milliohms per cell. Each has its own seed and flight length,
    // so the fit is not tuned to one series.
    const BatteryTestPack packs[] = {
        {3, 0.012, 11, 400.0},
        {6, 0.018, 7, 600.0},
        {12, 0.060, 23, 300.0},
    };
    for (const BatteryTestPack& pack : packs) {
        SCOPED_TRACE(std::to_string(pack.cells) + "S, " + std::to_string(pack.resistanceOhms) + " ohm");
        BatteryTestPack::Generated generated = pack.generate();
        synth::SynthSession session;
        session.records = generated.records;
        BatteryTestLog log({session});
        const auto records = log.escRecords(1);

        auto logger = test::recordingLogger();
        BatteryHealthAnalyzer analyzer(logger);
        // The interval is given from the model and not detected, so an error in flight detection
        // cannot disturb the resistance check.
        const std::vector<FlightInterval> flight{{pack.flightStart(), pack.flightSeconds}};
        auto config = batteryTestConfig(2200);
        std::optional<BatteryHealthResult> result =
            analyzer.analyze(records, *log.parser, flight, config.get(), nullptr, 100.0, std::nullopt);

        ASSERT_TRUE(result);
        EXPECT_FALSE(result->isEstimated);
        EXPECT_EQ(result->cellCount, pack.cells);
        ASSERT_TRUE(result->packResistanceMilliOhms);
        const double expectedMilliOhms = pack.resistanceOhms * 1000.0;
        EXPECT_NEAR(*result->packResistanceMilliOhms, expectedMilliOhms, 0.1 * expectedMilliOhms);
        EXPECT_NEAR(*result->esrPerCellMilliOhms, expectedMilliOhms / pack.cells, 0.1 * expectedMilliOhms / pack.cells);
        EXPECT_GT(*result->esrRSquared, 0.5);
        // Every flight sample must take part in the fit; none may be dropped on the way.
        EXPECT_EQ(result->esrDataPointCount, result->dataPointCount);

        // The charge drawn matches what the generator put in.
        EXPECT_NEAR(result->totalChargeConsumedMAh, generated.chargeMAh, 0.01 * generated.chargeMAh);
        EXPECT_DOUBLE_EQ(result->flightDurationSeconds, pack.flightSeconds);
        EXPECT_EQ(result->invalidDataPointCount, 0);
        // The ground samples draw no current and sit at 4.15 V a cell, so the resting voltage
        // differs from that by sensor noise alone.
        EXPECT_NEAR(*result->voltageResting, pack.cells * 4.15, 0.05);
        // The ground samples are at 0 A, so a minimum of at least 5 A shows that they were kept
        // out of the flight statistics.
        EXPECT_GE(result->currentMin, 5.0);
        EXPECT_LE(result->currentMax, 80.0);
        ASSERT_TRUE(result->currentPeakSustained);
        EXPECT_LE(*result->currentPeakSustained, result->currentMax);

        // The C-rate comes from the configured capacity and the found resistance.
        EXPECT_EQ(result->capacitySourceDescription, std::optional<std::string>("User-entered (2200 mAh)"));
        // The current that makes a cell sag by 0.7 V, divided by the capacity in Ah. For the 6S
        // pack that is 6 × 0.7 / 0.018 = 233 A, and over 2.2 Ah about 106 C. The tolerance matches
        // that of the resistance it is derived from.
        const double expectedCRate = pack.cells * 0.7 / pack.resistanceOhms / 2.2;
        EXPECT_NEAR(*result->trueCRate, expectedCRate, 0.1 * expectedCRate);

        EXPECT_EQ(logger->startingWith("  ESR: ").size(), 1u);
        EXPECT_EQ(logger->startingWith("  True C-Rate: ").size(), 1u);
    }
}

TEST(BatteryHealthAnalyzer, MeasuredModeWritesItsSummaryLines) {
    // 100 s at 36 A and 25.0 V, one sample a second: 1000 mAh, 25 Wh, 900 W.
    Samples samples = steadySamples(101, 25.0, 36.0);
    auto logger = test::recordingLogger();
    BatteryHealthAnalyzer analyzer(logger);
    // The second argument is the number of ESC records the samples came from: 105 records against
    // 101 samples gives the 4 invalid ones expected below.
    auto result = analyzer.analyzeSamples(samples, 105, std::vector<FlightInterval>{{0.0, 100.0}}, 0, 100.0, "mild");
    ASSERT_TRUE(result);
    EXPECT_NEAR(result->totalChargeConsumedMAh, 1000.0, 1e-9);
    EXPECT_NEAR(result->totalEnergyConsumedWh, 25.0, 1e-9);
    EXPECT_NEAR(result->averagePowerW, 900.0, 1e-9);
    EXPECT_NEAR(result->peakPowerW, 900.0, 1e-9);
    EXPECT_EQ(result->invalidDataPointCount, 4);
    // A constant current gives no resistance, so a capacity of 0 reads "ESR not available".
    EXPECT_FALSE(result->packResistanceMilliOhms);
    EXPECT_FALSE(result->trueCRate);
    EXPECT_EQ(result->capacitySourceDescription, std::optional<std::string>("ESR not available"));
    EXPECT_TRUE(logger->has("  Battery health: 101 valid V+I pairs (4 invalid/skipped)", LogCategory::debug));
    EXPECT_TRUE(logger->has("  Battery health: 6S, 1000 mAh, 25.00 Wh, avg 900.0 W", LogCategory::info));
    EXPECT_TRUE(logger->has("  ESR: insufficient current variance (0.0 A range), skipping", LogCategory::debug));
}

TEST(BatteryHealthAnalyzer, CapacityZeroWithAResistanceReadsESRNotAvailable) {
    BatteryTestPack pack{6, 0.018, 5, 120.0};
    Samples samples;
    for (const synth::SynthRecord& r : pack.generate().records) {
        // Skips the session start record, whose payload is not an ESC reading and must not reach
        // the dereference below.
        if (r.sensorID != 0x20) continue;
        ESCData esc = *ESCData::from(r.payload);
        samples.push_back({r.timestamp / 100.0, esc.voltage / 100.0, esc.current / 100.0});
    }
    auto logger = test::recordingLogger();
    BatteryHealthAnalyzer analyzer(logger);
    // Zero and a missing capacity are different inputs. Zero still produces a source description
    // although a resistance was found; a missing capacity leaves the description empty. Neither
    // gives a C-rate.
    auto withZero = analyzer.analyzeSamples(samples, samples.size(), std::nullopt, 0, std::nullopt, std::nullopt);
    ASSERT_TRUE(withZero);
    EXPECT_TRUE(withZero->packResistanceMilliOhms);
    EXPECT_FALSE(withZero->trueCRate);
    EXPECT_EQ(withZero->capacitySourceDescription, std::optional<std::string>("ESR not available"));
    auto withoutCapacity =
        analyzer.analyzeSamples(samples, samples.size(), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(withoutCapacity);
    EXPECT_FALSE(withoutCapacity->capacitySourceDescription);
    EXPECT_FALSE(withoutCapacity->trueCRate);
    // Without intervals the flight is where the motor drew current: from the
    // first to the last loaded sample.
    EXPECT_DOUBLE_EQ(withZero->flightDurationSeconds, 120.0);
}

// ---- The ESC reports its "no reading" marker as the current throughout.

TEST(BatteryHealthAnalyzer, ControllerWithoutCurrentSensingFallsBackToVoltageSag) {
    synth::SyntheticFlightOptions options;
    options.seed = 42;
    synth::FlightSpec flight;
    flight.minutes = 4.0;
    flight.escCurrentMissing = true;
    options.sessions = {flight};
    BatteryTestLog log(synth::generateFlightLog(options).sessions);
    const auto records = log.escRecords(1);
    ASSERT_GT(records.size(), 100u);
    for (RecordView record : records) {
        auto payload = log.parser->parseSensorData(*record);
        ASSERT_TRUE(payload);
        // Confirms that decoding leaves the marker in place, so turning it into 0 A is the job of
        // the extraction checked next.
        ASSERT_EQ(std::get<ESCData>(*payload).current, 0xFFFF);  // the record keeps the raw marker
    }

    // The marker is "no reading", not 655.35 A.
    const Samples measured = BatteryHealthAnalyzer::extractESCVoltageCurrentData(records, *log.parser);
    ASSERT_FALSE(measured.empty());
    for (const auto& s : measured) EXPECT_EQ(s.current, 0.0);

    // Without a flying style there is nothing to analyse.
    {
        auto logger = test::recordingLogger();
        BatteryHealthAnalyzer analyzer(logger);
        EXPECT_FALSE(analyzer.analyze(records, *log.parser, std::nullopt, nullptr, nullptr, 80.0, std::nullopt));
        EXPECT_TRUE(logger->has("  Battery health: no meaningful current data (max 0.00 A), skipping",
                                LogCategory::debug));
    }

    // With a style the current comes from the voltage sag, the deepest sag
    // being the style's peak current.
    auto estimate = BatteryHealthAnalyzer::estimateCurrentFromVoltage(records, *log.parser, 80.0, "typical", nullptr);
    ASSERT_TRUE(estimate);
    // One estimate per extracted reading, in the same number, so times and voltages stay aligned
    // with the measured series.
    ASSERT_EQ(estimate->size(), measured.size());
    double peak = 0.0;
    std::size_t loaded = 0;
    for (const auto& s : *estimate) {
        peak = std::max(peak, s.current);
        loaded += s.current > 0.5 ? 1 : 0;
    }
    // The typical style peaks at 0.95 of the ESC limit, so the deepest sag must map to 76 A.
    EXPECT_NEAR(peak, 80.0 * 0.95, 1e-9);
    EXPECT_GT(loaded, 20u);

    auto logger = test::recordingLogger();
    BatteryHealthAnalyzer analyzer(logger);
    auto result = analyzer.analyze(records, *log.parser, std::nullopt, nullptr, nullptr, 80.0, "typical");
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isEstimated);
    EXPECT_GT(result->flightDurationSeconds, 60.0);
    EXPECT_GT(result->voltageMin, 0.0);
    EXPECT_LE(result->voltageMin, result->voltageAverage);
    EXPECT_LE(result->voltageAverage, result->voltageMax);
    // The estimated current serves to find the flight and is not reported as a measurement:
    // charge, power and peak current stay at zero, and the sustained peak stays absent.
    EXPECT_EQ(result->totalChargeConsumedMAh, 0.0);
    EXPECT_EQ(result->peakPowerW, 0.0);
    EXPECT_EQ(result->currentMax, 0.0);
    EXPECT_FALSE(result->currentPeakSustained);
    // Whether this flight sags enough for a resistance is left open. If one is found, it must be
    // marked as taken from voltage dips and carry no fit quality.
    if (result->packResistanceMilliOhms) {
        EXPECT_EQ(result->esrRSquared, 0.0);
        ASSERT_EQ(logger->startingWith("  ESR: ").size(), 1u);
        EXPECT_NE(logger->startingWith("  ESR: ").front().find(" m\u03a9/cell (from voltage dips)"), std::string::npos);
    }
    EXPECT_TRUE(logger->has("  Battery health: using estimated current from voltage sag (typical style)",
                            LogCategory::info));
    EXPECT_TRUE(logger->has("  Battery health: voltage-only mode \u2014 reporting voltage stats + estimated ESR",
                            LogCategory::info));
    EXPECT_TRUE(logger->has("  Battery health: " + std::to_string(result->cellCount) + "S, voltage-only",
                            LogCategory::info));

    // A style spelled differently is unknown: no estimate, no analysis.
    auto other = test::recordingLogger();
    BatteryHealthAnalyzer strict(other);
    // Style names are case sensitive, so the capital T turns a working call into no result. The
    // two log lines show the failed estimate first and then the abandoned analysis.
    EXPECT_FALSE(strict.analyze(records, *log.parser, std::nullopt, nullptr, nullptr, 80.0, "Typical"));
    EXPECT_TRUE(other->has("  Voltage estimation: unknown flying style 'Typical'", LogCategory::debug));
    EXPECT_TRUE(other->has("  Battery health: no meaningful current data and voltage estimation failed, skipping",
                           LogCategory::debug));
}

// ---- Reading the records.

TEST(BatteryHealthAnalyzer, ExtractionKeepsOnlyESCReadingsWithAVoltage) {
    auto parser = test::StateFixtureParser::make();
    ESCData noCurrent = batteryTestESC(24.0, 0.0);
    noCurrent.current = 0xFFFF;
    ESCData noVoltage = batteryTestESC(0.0, 5.0);
    ESCData markerVoltage = batteryTestESC(0.0, 5.0);
    markerVoltage.voltage = 0xFFFF;
    // Of the seven records three survive. A missing current is kept as 0 A because the voltage is
    // still useful; a zero or marker voltage, an undecodable payload and a record of another
    // sensor are dropped.
    parser->add(100, batteryTestESC(25.0, 12.5))
        .add(110, noCurrent)
        .add(120, noVoltage)
        .add(130, markerVoltage)
        .addUndecodable(140, SensorType::esc)
        .add(150, VariometerData{})
        .add(160, batteryTestESC(24.5, 30.0));
    const SessionRecords all = parser->getSessionRecords(1);
    const std::vector<RecordView> records(all.begin(), all.end());
    const Samples samples = BatteryHealthAnalyzer::extractESCVoltageCurrentData(records, *parser);
    // Times are in seconds, so record time 110 becomes 1.1.
    const Samples expected{{1.0, 25.0, 12.5}, {1.1, 24.0, 0.0}, {1.6, 24.5, 30.0}};
    ASSERT_EQ(samples.size(), expected.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_DOUBLE_EQ(samples[i].time, expected[i].time);
        EXPECT_DOUBLE_EQ(samples[i].voltage, expected[i].voltage);
        EXPECT_DOUBLE_EQ(samples[i].current, expected[i].current);
    }
}

// ---- Edge cases of the analysis.

TEST(BatteryHealthAnalyzer, TooFewSamplesGiveNoResult) {
    auto logger = test::recordingLogger();
    BatteryHealthAnalyzer analyzer(logger);
    // One sample below the minimum of 20, with every other input usable, so the count alone has to
    // cause the refusal.
    EXPECT_FALSE(analyzer.analyzeSamples(steadySamples(19, 25.0, 30.0), 19, std::nullopt, 2200, 100.0, "typical"));
    EXPECT_TRUE(logger->has("  Battery health: only 19 valid V+I pairs (need 20), skipping", LogCategory::debug));

    auto quiet = test::recordingLogger();
    BatteryHealthAnalyzer empty(quiet);
    // No samples at all return without a log line, even though seven records are claimed. The
    // short list above does log its reason.
    EXPECT_FALSE(empty.analyzeSamples({}, 7, std::nullopt, 2200, 100.0, "typical"));
    EXPECT_TRUE(quiet->lines.empty());
}

TEST(BatteryHealthAnalyzer, TwoLoadedSamplesWithoutIntervalsAreTooLittleFlight) {
    Samples samples = steadySamples(30, 25.0, 0.0);
    // Without intervals the loaded samples make up the flight. The idle sample at t=11 between
    // them is not counted, hence 2 points over 2.0 s, although 30 samples pass the first size
    // check.
    samples[10].current = 20.0;
    samples[12].current = 25.0;
    auto logger = test::recordingLogger();
    BatteryHealthAnalyzer analyzer(logger);
    EXPECT_FALSE(analyzer.analyzeSamples(samples, 30, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_TRUE(logger->has("  Battery health: insufficient flight data (2 points, 2.0s), skipping",
                            LogCategory::debug));
}

TEST(BatteryHealthAnalyzer, CellCountRoundsHalfAwayFromZero) {
    struct Case {
        double volts;
        int cells;
    };
    // At 4.2 V a cell, 23.1 V is 5.5 cells, the half that must go up to 6. 2.0 V and 0.5 V would
    // round to 0 but are held at 1, which also keeps the per-cell division valid.
    const Case cases[] = {{25.2, 6}, {23.1, 6}, {2.0, 1}, {0.5, 1}, {12.6, 3}, {50.4, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volts);
        EXPECT_EQ(BatteryHealthAnalyzer::cellCountFor(c.volts), c.cells);
    }
}

TEST(BatteryHealthAnalyzer, IntervalEndsBelongToTheFlightAndLongGapsAddNoCharge) {
    // Samples at 0..29 s, then one more 10 s after the last: 10 A throughout.
    Samples samples = steadySamples(30, 25.0, 10.0);
    samples.push_back({39.0, 25.0, 10.0});
    auto logger = test::recordingLogger();
    BatteryHealthAnalyzer analyzer(logger);
    // The interval ends exactly at the lone sample's time: it is a flight
    // sample, but the 10 s step to it adds nothing, nor does a repeated time.
    samples.insert(samples.begin() + 5, samples[4]);
    auto result = analyzer.analyzeSamples(samples, samples.size(), std::vector<FlightInterval>{{0.0, 39.0}},
                                          std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(result);
    // 30 steady samples, the lone one and the repeated one all count as flight data.
    EXPECT_EQ(result->dataPointCount, 32);
    // 29 s at 10 A is 80.6 mAh. Counting the 10 s gap as well would give 108.3 mAh, so the check
    // tells the two apart clearly. The duration below still covers the full 39 s.
    EXPECT_NEAR(result->totalChargeConsumedMAh, 10.0 * 29.0 / 3.6, 1e-9);
    EXPECT_DOUBLE_EQ(result->flightDurationSeconds, 39.0);
}

TEST(BatteryHealthAnalyzer, RestingVoltageAndSustainedPeak) {
    Samples samples = steadySamples(15, 25.0, 0.0);
    for (std::size_t i = 0; i < 15; ++i) samples[i].voltage = 25.0 - 0.01 * static_cast<double>(i);
    // Ten voltages at most.
    EXPECT_NEAR(*BatteryHealthAnalyzer::computeRestingVoltage(samples), 25.0 - 0.045, 1e-9);
    // Stops at the first loaded sample; fewer than three voltages is none.
    samples[2].current = 1.0;
    EXPECT_FALSE(BatteryHealthAnalyzer::computeRestingVoltage(samples));
    samples[2].current = 0.0;
    samples[3].current = 1.0;
    EXPECT_NEAR(*BatteryHealthAnalyzer::computeRestingVoltage(samples), 25.0 - 0.01, 1e-9);

    // Nine samples are too few for a sustained value.
    EXPECT_FALSE(BatteryHealthAnalyzer::computePeakSustainedCurrent(steadySamples(9, 25.0, 5.0)));
    Samples load = steadySamples(25, 25.0, 10.0);
    // Exactly ten samples at 40 A. A mean over eleven would take in a 10 A neighbour and drop to
    // about 37.3 A.
    for (std::size_t i = 12; i < 22; ++i) load[i].current = 40.0;
    EXPECT_NEAR(*BatteryHealthAnalyzer::computePeakSustainedCurrent(load), 40.0, 1e-9);
}

// ---- Resistance fit and voltage-only estimates.

TEST(BatteryHealthAnalyzer, LinearRegressionEdgeCases) {
    // With all x equal the slope has no defined value. The fit must answer with slope 0 and the
    // mean of y, here (1 + 2 + 6) / 3 = 3, and not divide by zero.
    auto flat = BatteryHealthAnalyzer::linearRegression({2.0, 2.0, 2.0}, {1.0, 2.0, 6.0});
    EXPECT_EQ(flat.slope, 0.0);
    EXPECT_EQ(flat.rSquared, 0.0);
    EXPECT_DOUBLE_EQ(flat.intercept, 3.0);

    // Voltage falls 0.02 V per ampere. A pack's resistance is the negative of this slope, so these
    // points describe 20 milliohms.
    auto exact = BatteryHealthAnalyzer::linearRegression({0, 1, 2, 3, 4}, {25.0, 24.98, 24.96, 24.94, 24.92});
    EXPECT_NEAR(exact.slope, -0.02, 1e-9);
    EXPECT_NEAR(exact.intercept, 25.0, 1e-9);
    EXPECT_NEAR(exact.rSquared, 1.0, 1e-9);

    synth::SynthRandom random(3);
    std::vector<double> x, y;
    for (int i = 0; i < 200; ++i) {
        x.push_back(i);
        y.push_back(random.gaussian());
    }
    // Random values against their index have almost no linear trend, so the fit quality must stay
    // near zero and must not turn negative.
    auto noise = BatteryHealthAnalyzer::linearRegression(x, y);
    EXPECT_GE(noise.rSquared, 0.0);
    EXPECT_LT(noise.rSquared, 0.1);
}

TEST(BatteryHealthAnalyzer, ResistanceFitRefusesFlatCurrentAndUnreasonableSlopes) {
    auto logger = test::recordingLogger();
    Samples flat;
    // Current alternates between 10 and 11 A, and the voltage steps by 0.02 V in time with it. The
    // points would fit a plausible 0.02 ohm, so it is the narrow current range that has to stop
    // the estimate.
    for (int i = 0; i < 20; ++i) flat.push_back({double(i), 25.0 - (i % 2) * 0.02, 10.0 + (i % 2) * 1.0});
    EXPECT_FALSE(BatteryHealthAnalyzer::estimateESR(flat, 6, logger.get()));
    EXPECT_TRUE(logger->has("  ESR: insufficient current variance (1.0 A range), skipping", LogCategory::debug));

    struct Case {
        double ohms;
    };
    for (const Case c : {Case{12.0}, Case{0.00005}}) {
        SCOPED_TRACE(c.ohms);
        Samples data;
        for (int i = 0; i < 40; ++i) {
            // The remainder cycles through 0, 2, 4, 1, 3, which gives 1, 2, 3, 1.5 and 2.5 A. That
            // 2 A range gets past the variance check, so the refusal has to come from the
            // resistance itself, too high at 12 ohm and too low at 0.00005 ohm.
            const double amps = 1.0 + 2.0 * ((i * 7) % 5) / 4.0;
            data.push_back({double(i), 60.0 - c.ohms * amps, amps});
        }
        auto lines = test::recordingLogger();
        EXPECT_FALSE(BatteryHealthAnalyzer::estimateESR(data, 6, lines.get()));
        EXPECT_EQ(lines->startingWith("  ESR: regression produced unreasonable resistance (").size(), 1u);
    }
    // A null logger is accepted: the refusal works without anywhere to write its reason.
    EXPECT_FALSE(BatteryHealthAnalyzer::estimateESR(steadySamples(19, 25.0, 10.0), 6, nullptr));
}

TEST(BatteryHealthAnalyzer, VoltageOnlyResistanceUsesTheNinetyFifthPercentileSag) {
    // Twenty resting samples at 25.0 V, then twenty sags 0.2, 0.3 ... 2.1 V:
    // index 19 × 0.95 = 18 picks 2.0 V, the second largest.
    Samples data = steadySamples(20, 25.0, 0.0);
    for (int i = 0; i < 20; ++i) data.push_back({20.0 + i, 25.0 - (0.2 + 0.1 * i), 0.0});
    auto logger = test::recordingLogger();
    auto esr = BatteryHealthAnalyzer::estimateESRFromVoltageOnly(data, 6, 100.0, "typical", logger.get());
    ASSERT_TRUE(esr);
    // The typical style on a 100 A ESC peaks at 95 A, so the resistance is 2.0 V / 95 A = 21.05
    // milliohms, or 3.5 for each of the 6 cells.
    EXPECT_NEAR(esr->resistanceOhms, 2.0 / 95.0, 1e-9);
    EXPECT_EQ(esr->rSquared, 0.0);
    EXPECT_EQ(esr->pointCount, 20);
    EXPECT_TRUE(logger->has("  ESR (voltage-only): peakSag=2.00V / peakI=95.0A \u2192 3.5 m\u03a9/cell",
                            LogCategory::info));

    // Fewer than five sags over 0.1 V.
    Samples few = steadySamples(30, 25.0, 0.0);
    // Four sags of 0.5 V are each deep enough, so the refusal comes from their number.
    for (int i = 0; i < 4; ++i) few[20 + i].voltage = 24.5;
    auto fewLines = test::recordingLogger();
    EXPECT_FALSE(BatteryHealthAnalyzer::estimateESRFromVoltageOnly(few, 6, 100.0, "typical", fewLines.get()));
    EXPECT_TRUE(fewLines->has("  ESR (voltage-only): only 4 significant sag readings (need 5), skipping",
                              LogCategory::debug));

    // 2.0 V over 6 cells at a tiny ESC is far outside a real pack's range.
    auto rangeLines = test::recordingLogger();
    // A 1 A limit and the mild style give a 0.75 A peak: 2.0 V / 0.75 A is 2.67 ohm, about 444
    // milliohms a cell.
    EXPECT_FALSE(BatteryHealthAnalyzer::estimateESRFromVoltageOnly(data, 6, 1.0, "mild", rangeLines.get()));
    EXPECT_EQ(rangeLines->startingWith("  ESR (voltage-only): ").size(), 1u);
    EXPECT_NE(rangeLines->lines.back().text.find("outside reasonable range, skipping"), std::string::npos);

    EXPECT_FALSE(BatteryHealthAnalyzer::estimateESRFromVoltageOnly(data, 6, 100.0, "Typical", nullptr));
    // An ESC limit of 0 would make the peak current 0 and the resistance a division by zero, so no
    // estimate is expected.
    EXPECT_FALSE(BatteryHealthAnalyzer::estimateESRFromVoltageOnly(data, 6, 0.0, "typical", nullptr));
}

TEST(BatteryHealthAnalyzer, FlyingStyleTable) {
    struct Case {
        const char* style;
        std::optional<double> peak;
        std::optional<double> avg;
    };
    // Both numbers are fractions of the ESC's current limit. The aggressive peak goes above it:
    // 1.1 on a 100 A ESC means 110 A. Unknown and empty names have no profile.
    const Case cases[] = {
        {"mild", 0.75, 0.25},
        {"typical", 0.95, 0.35},
        {"aggressive", 1.1, 0.5},
        {"Typical", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"wild", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        auto profile = flyingStyleProfile(c.style);
        ASSERT_EQ(profile.has_value(), c.peak.has_value());
        if (profile) {
            EXPECT_EQ(profile->peak, *c.peak);
            EXPECT_EQ(profile->avg, *c.avg);
        }
    }
}

TEST(BatteryHealthAnalyzer, CurrentFromVoltageSagScalesTheDeepestSagToTheStylePeak) {
    // 100 A ESC, typical style, deepest sag 1.0 V: peak 95 A and k = 95.
    Samples readings = steadySamples(20, 25.0, 0.0);
    const std::vector<double> volts{24.0, 24.75, 24.96, 24.748};
    // The bogus 123 A would show up in the estimates if the measured current were used.
    for (std::size_t i = 0; i < volts.size(); ++i) readings.push_back({20.0 + i, volts[i], 123.0});
    auto logger = test::recordingLogger();
    auto estimate = BatteryHealthAnalyzer::estimateCurrentFromVoltage(readings, 100.0, "typical", logger.get());
    ASSERT_TRUE(estimate);
    ASSERT_EQ(estimate->size(), readings.size());
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ((*estimate)[i].current, 0.0);  // measured currents ignored
    EXPECT_NEAR((*estimate)[20].current, 95.0, 1e-9);
    // Current grows with the square root of the sag: 95 × √0.25 = 47.5 A. A linear scale would
    // give 23.75 A.
    EXPECT_NEAR((*estimate)[21].current, 47.5, 1e-9);
    // A sag of 0.04 V is too small to count as load, so the estimate is exactly zero and the
    // reading moves the baseline instead.
    EXPECT_EQ((*estimate)[22].current, 0.0);
    // The 0.04 V sag let the baseline creep to 24.998 V, so 24.748 V is a 0.25 V sag.
    EXPECT_NEAR((*estimate)[23].current, 47.5, 1e-9);
    EXPECT_TRUE(logger->has("  Voltage estimation: baseline=25.00V, maxSag=1.00V, k=95.00, peak=95.0A",
                            LogCategory::info));

    auto shallow = test::recordingLogger();
    // A level voltage has no sag to scale from, so the result is empty and not a series of zeros.
    EXPECT_FALSE(BatteryHealthAnalyzer::estimateCurrentFromVoltage(steadySamples(30, 25.0, 0.0), 100.0, "typical",
                                                                   shallow.get()));
    EXPECT_TRUE(shallow->has("  Voltage estimation: max sag only 0.00V (need >0.2V)", LogCategory::debug));

    auto few = test::recordingLogger();
    // One reading short of the 20 needed, which must be reported as the reason ahead of the
    // missing sag.
    EXPECT_FALSE(
        BatteryHealthAnalyzer::estimateCurrentFromVoltage(steadySamples(19, 25.0, 0.0), 100.0, "mild", few.get()));
    EXPECT_TRUE(few->has("  Voltage estimation: only 19 voltage readings (need 20)", LogCategory::debug));
}

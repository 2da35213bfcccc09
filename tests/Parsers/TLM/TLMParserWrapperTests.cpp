#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include <atomic>
#include <barrier>
#include <thread>

#include "Generators/Common/StateProviderFixtures.hpp"
#include "Generators/Common/StateProviders.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "support/SynthPayloads.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticFlight.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;
using veltrana::test::synthRecord;

namespace {

ESCData escPayload(std::uint16_t voltage) {
    ESCData e;
    e.RPM = 1000;
    e.voltage = voltage;
    e.current = 1234;
    e.temperatureFET = 400;
    e.throttle = 80;
    e.powerOut = 70;
    return e;
}

std::shared_ptr<TLMParser> parseLog(const std::string& path) {
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    auto parser = std::make_shared<TLMParser>(logger);
    parser->parseFile(path);
    return parser;
}

// Two sessions: the first with a session start, two ESC readings in
// different seconds, a variometer reading and a radio input record that
// decodes to nothing (record number 2); the second with one ESC reading.
class TLMParserWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        synth::SynthSession first;
        first.records = {
            synth::sessionStartRecord(1000),
            synthRecord(1010, 0x20, synth::encodeESC(escPayload(1200))),
            synthRecord(1020, 0x40, synth::encodeVariometer(VariometerData{})),
            synthRecord(1030, 0x7A, {0x05, 0xDC}, 2),
            synthRecord(1150, 0x20, synth::encodeESC(escPayload(1150))),
        };
        synth::SynthSession second;
        second.records = {synth::sessionStartRecord(9000), synthRecord(9010, 0x20, synth::encodeESC(escPayload(1100)))};
        path_ = dir_.file("flight_20250601.tlm");
        synth::writeTLM(path_, {first, second});
        parser_ = parseLog(path_);
        wrapper_ = std::make_shared<TLMParserWrapper>(parser_);
    }

    TLMRecord record(std::size_t i) const { return parser_->records()[i]; }

    test::TempDir dir_;
    std::string path_;
    std::shared_ptr<TLMParser> parser_;
    std::shared_ptr<TLMParserWrapper> wrapper_;
};

}  // namespace

TEST_F(TLMParserWrapperTest, PresentsTheReadersSessionsRecordsAndDate) {
    EXPECT_EQ(wrapper_->unwrapParser().get(), parser_.get());
    EXPECT_EQ(wrapper_->fileDate(), std::optional<std::string>("20250601"));
    std::vector<const TelemetrySessionProtocol*> sessions = wrapper_->sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0], &parser_->sessions()[0]);
    EXPECT_EQ(sessions[1]->sessionNumber(), 2);

    SessionRecords records = wrapper_->getSessionRecords(1);
    const TLMRecords original = parser_->getRecords(1);
    ASSERT_EQ(records.size(), original.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]->fileOffset(), original[i].fileOffset());
        EXPECT_EQ(records[i]->timestamp(), original[i].timestamp());
        EXPECT_EQ(records[i]->sessionTimestamp(), original[i].sessionTimestamp());
        EXPECT_EQ(records[i]->sensorID(), original[i].sensorID());
    }
    EXPECT_TRUE(wrapper_->getSessionRecords(3).empty());
    EXPECT_TRUE(wrapper_->getSessionRecords(0).empty());
}

TEST_F(TLMParserWrapperTest, DecodesARecordOnceAndHandsOutTheKeptPayload) {
    const TLMRecord& esc = record(1);
    std::optional<SensorPayload> first = wrapper_->parseSensorData(esc);
    std::optional<SensorPayload> second = wrapper_->parseSensorData(esc);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, parser_->parseSensorData(esc));
    EXPECT_EQ(second, first);
    EXPECT_EQ(wrapper_->cacheStatistics().decodes, 1u);
    EXPECT_EQ(wrapper_->cacheStatistics().cachedPayloads, 1u);

    // A copy of the record is the same record of the same file.
    TLMRecord copy = esc;
    EXPECT_EQ(wrapper_->parseSensorData(copy), first);
    EXPECT_EQ(wrapper_->cacheStatistics().decodes, 1u);
}

// The command line's adapter keeps nothing: every request decodes afresh,
// with the payloads the caching adapter hands out, from the bytes the
// reader holds.
TEST_F(TLMParserWrapperTest, WithoutCachingEveryRequestDecodesAndNothingIsKept) {
    TLMParserWrapper direct(parser_, TLMParserWrapper::PayloadCaching::none);
    for (RecordView r : wrapper_->getSessionRecords(1)) {
        EXPECT_EQ(direct.parseSensorData(*r), wrapper_->parseSensorData(*r));
        EXPECT_EQ(direct.parseSensorData(*r), wrapper_->parseSensorData(*r));
    }
    EXPECT_EQ(direct.cacheStatistics().decodes, 2 * parser_->getRecords(1).size());
    EXPECT_EQ(direct.cacheStatistics().cachedPayloads, 0u);
    EXPECT_EQ(parser_->fileSize(), std::filesystem::file_size(path_));
}

TEST_F(TLMParserWrapperTest, RecordsThatGiveNothingAreTriedAgainAndNeverKept) {
    for (std::size_t index : {std::size_t{0}, std::size_t{3}}) {  // session start, radio input numbered 2
        for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(wrapper_->parseSensorData(record(index)));
    }
    EXPECT_EQ(wrapper_->cacheStatistics().decodes, 6u);
    EXPECT_EQ(wrapper_->cacheStatistics().cachedPayloads, 0u);
}

TEST_F(TLMParserWrapperTest, RecordsOfOtherReadersGiveNothing) {
    test::StateFixtureRecord foreign(SensorType::esc, 1010, record(1).fileOffset());
    EXPECT_FALSE(wrapper_->parseSensorData(foreign));
    EXPECT_EQ(wrapper_->cacheStatistics().decodes, 0u);
}

TEST_F(TLMParserWrapperTest, ARecordOfAnotherFileAtTheSameOffsetDoesNotSpoilTheCache) {
    synth::SynthSession other;
    other.records = {synth::sessionStartRecord(1000), synthRecord(1010, 0x20, synth::encodeESC(escPayload(999)))};
    const std::string otherPath = dir_.file("other.tlm");
    synth::writeTLM(otherPath, {other});
    std::shared_ptr<TLMParser> otherParser = parseLog(otherPath);
    const TLMRecord stranger = otherParser->records()[1];
    ASSERT_EQ(stranger.fileOffset(), record(1).fileOffset());

    EXPECT_EQ(wrapper_->parseSensorData(stranger), otherParser->parseSensorData(stranger));
    EXPECT_EQ(wrapper_->parseSensorData(record(1)), parser_->parseSensorData(record(1)));
    EXPECT_EQ(wrapper_->cacheStatistics().cachedPayloads, 1u);
}

TEST_F(TLMParserWrapperTest, BothFactoriesBuildProvidersOverTheAdapter) {
    std::unique_ptr<TelemetryStateProvider> session;
    {
        test::StdoutCapture quiet;
        session = makeStateProvider(*wrapper_, 1, 1.0, std::nullopt);
        quiet.finish();
    }
    auto column = makeColumnOrientedStateProvider(*wrapper_, 1, 1.0, ModelParameters{12, "Twelve poles"});

    // Ticks 1010 to 1030 stand from 11.0 s on, 1150 from 12.0 s.
    EXPECT_EQ(session->getStateTimestamps(), (std::vector<double>{11.0, 12.0}));
    EXPECT_EQ(column->getStateTimestamps(), (std::vector<double>{11.0, 12.0}));
    EXPECT_EQ(session->getState(11.5).escVoltage, 12.0);
    EXPECT_EQ(session->getState(12.0).escVoltage, 11.5);
    EXPECT_EQ(session->getState(11.0).escRPM, 1428);
    EXPECT_EQ(column->getState(12.0).escVoltage, 11.5);
    EXPECT_EQ(column->getState(12.0).escRPM, 1666);
    EXPECT_EQ(session->getState(11.0).altitudeBarometric, 0.0);

    // Building them decoded the four decodable records once, through the cache.
    EXPECT_EQ(wrapper_->cacheStatistics().cachedPayloads, 3u);

    // The providers keep the adapter, and through it the reader, alive.
    wrapper_.reset();
    parser_.reset();
    auto again = column->getStateTimestamps();
    EXPECT_EQ(again.size(), 2u);
}

TEST_F(TLMParserWrapperTest, ProvidersOfAnUnknownSessionHoldNoStates) {
    test::StdoutCapture quiet;
    auto session = makeStateProvider(*wrapper_, 5, 1.0, std::nullopt);
    auto column = makeColumnOrientedStateProvider(*wrapper_, 5, 1.0, std::nullopt);
    quiet.finish();
    EXPECT_TRUE(session->getStateTimestamps().empty());
    EXPECT_TRUE(column->getStateTimestamps().empty());
    EXPECT_EQ(session->getState(10.0), TelemetryState(5));
}

TEST(TLMParserWrapperFlight, ProvidersAgreeOnTheirSharedFieldsAtEveryBucket) {
    test::TempDir dir;
    synth::SyntheticFlightOptions options;
    options.seed = 11;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 2.0, false, "Agree"}};
    synth::writeFlightLog(dir.file("agree.tlm"), options);
    auto wrapper = std::make_shared<TLMParserWrapper>(parseLog(dir.file("agree.tlm")));

    test::StdoutCapture quiet;
    auto session = makeStateProvider(*wrapper, 1, 1.0, std::nullopt);
    quiet.finish();
    auto column = makeColumnOrientedStateProvider(*wrapper, 1, 1.0, std::nullopt);
    std::vector<double> times = session->getStateTimestamps();
    ASSERT_GT(times.size(), 60u);
    ASSERT_EQ(column->getStateTimestamps(), times);
    std::size_t withAltitude = 0;
    for (double t : times) {
        TelemetryState a = session->getState(t);
        TelemetryState b = column->getState(t);
        ASSERT_EQ(a.escVoltage, b.escVoltage) << t;
        ASSERT_EQ(a.escRPM, b.escRPM) << t;
        ASSERT_EQ(a.altitude, b.altitude) << t;
        ASSERT_EQ(a.gpsDistance, b.gpsDistance) << t;
        ASSERT_EQ(a.gpsHeadingToModel, b.gpsHeadingToModel) << t;
        ASSERT_EQ(a.altitudeBarometric, b.altitudeBarometric) << t;
        ASSERT_EQ(a.rxQualityA, b.rxQualityA) << t;
        ASSERT_EQ(a.flightPackTemp, b.flightPackTemp) << t;
        withAltitude += a.altitude ? 1 : 0;
    }
    EXPECT_GT(withAltitude, 0u);
}

// Several threads decode one session at once, in different orders: every
// payload equals a direct decode, each decodable record was decoded exactly
// once, and the records that give nothing were tried by every thread.
TEST(TLMParserWrapperConcurrency, ThreadsDecodingOneSessionDecodeEachRecordOnce) {
    test::TempDir dir;
    synth::SyntheticFlightOptions options;
    options.seed = 5;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 3.0, false, "Threads"}};
    synth::writeFlightLog(dir.file("threads.tlm"), options);
    std::shared_ptr<TLMParser> parser = parseLog(dir.file("threads.tlm"));
    auto wrapper = std::make_shared<TLMParserWrapper>(parser);
    const SessionRecords records = wrapper->getSessionRecords(1);
    ASSERT_GT(records.size(), 1000u);

    std::size_t decodable = 0;
    for (RecordView r : records) {
        decodable += parser->parseSensorData(*tlmRecordOf(r)) ? 1 : 0;
    }
    const std::size_t undecodable = records.size() - decodable;
    ASSERT_GT(undecodable, 0u);  // the session start at least

    constexpr int kThreads = 4;
    std::barrier start(kThreads);
    std::atomic<std::size_t> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (std::size_t k = 0; k < records.size(); ++k) {
                const std::size_t i = (t % 2 == 0) ? k : records.size() - 1 - k;
                const RecordView r = records[i];
                if (wrapper->parseSensorData(r) != parser->parseSensorData(*tlmRecordOf(r))) ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(mismatches.load(), 0u);
    TLMParserWrapper::CacheStatistics stats = wrapper->cacheStatistics();
    EXPECT_EQ(stats.cachedPayloads, decodable);
    EXPECT_EQ(stats.decodes, decodable + undecodable * kThreads);
}

// Only the taken session's payloads are kept; taking another session releases
// the slots of the one left, and every payload handed out in any mode is the
// reader's own decode.
TEST_F(TLMParserWrapperTest, PerSessionKeepsOnlyTheTakenSessionAndReleasesTheSessionLeft) {
    TLMParserWrapper bounded(parser_, TLMParserWrapper::PayloadCaching::perSession);
    auto decodeAll = [&](int session) {
        for (RecordView r : bounded.getSessionRecords(session)) {
            EXPECT_EQ(bounded.parseSensorData(*r), parser_->parseSensorData(*tlmRecordOf(r)));
        }
    };

    decodeAll(1);  // nothing taken yet: decoded, not kept
    EXPECT_EQ(bounded.cacheStatistics().cachedPayloads, 0u);
    EXPECT_EQ(bounded.cacheStatistics().allocatedSlots, 0u);

    bounded.takeSession(1);
    EXPECT_EQ(bounded.cacheStatistics().allocatedSlots, 0u);  // filled on demand
    decodeAll(1);
    decodeAll(1);
    decodeAll(2);
    TLMParserWrapper::CacheStatistics stats = bounded.cacheStatistics();
    EXPECT_EQ(stats.keptSessions, std::vector<int>{1});
    EXPECT_EQ(stats.cachedPayloads, 3u);  // two ESC readings and the variometer
    EXPECT_EQ(stats.allocatedSlots, parser_->getRecords(1).size());
    // Session 1's five records before the take and once after it, then only
    // its two that give nothing, and session 2's two records.
    EXPECT_EQ(stats.decodes, 5u + 5u + 2u + 2u);

    bounded.takeSession(2);
    stats = bounded.cacheStatistics();
    EXPECT_EQ(stats.keptSessions, std::vector<int>{2});
    EXPECT_EQ(stats.cachedPayloads, 0u);
    EXPECT_EQ(stats.allocatedSlots, 0u);
    decodeAll(2);
    decodeAll(1);
    stats = bounded.cacheStatistics();
    EXPECT_EQ(stats.cachedPayloads, 1u);
    EXPECT_EQ(stats.allocatedSlots, parser_->getRecords(2).size());

    // Modes that keep no sessions ignore a take.
    wrapper_->takeSession(2);
    EXPECT_TRUE(wrapper_->cacheStatistics().keptSessions.empty());
}

// A pass decoding into one payload (the window's summaries) decodes the
// records of a session not kept in place, keeping nothing, and finds the
// kept session's payloads in its slots: the same payloads either way.
TEST_F(TLMParserWrapperTest, PerSessionDecodingIntoAPayloadUsesOnlyTheKeptSessionsSlots) {
    TLMParserWrapper bounded(parser_, TLMParserWrapper::PayloadCaching::perSession);
    auto decodeAllInto = [&](int session) {
        SensorPayload payload;
        std::size_t given = 0;
        for (RecordView r : bounded.getSessionRecords(session)) {
            const std::optional<SensorPayload> expected = parser_->parseSensorData(*tlmRecordOf(r));
            const bool decoded = bounded.parseSensorDataInto(*r, payload);
            EXPECT_EQ(decoded, expected.has_value());
            if (decoded && expected) {
                EXPECT_EQ(payload, *expected);
            }
            given += decoded ? 1 : 0;
        }
        return given;
    };
    bounded.takeSession(1);
    EXPECT_EQ(decodeAllInto(2), 1u);  // its ESC reading; the session start gives nothing
    TLMParserWrapper::CacheStatistics stats = bounded.cacheStatistics();
    EXPECT_EQ(stats.decodes, 2u);
    EXPECT_EQ(stats.allocatedSlots, 0u);  // session 2 is not kept: nothing held for it

    EXPECT_EQ(decodeAllInto(1), 3u);
    EXPECT_EQ(decodeAllInto(1), 3u);
    stats = bounded.cacheStatistics();
    EXPECT_EQ(stats.cachedPayloads, 3u);
    // Session 1's five records once, then only its two that give nothing.
    EXPECT_EQ(stats.decodes, 2u + 5u + 2u);
}

// Asked for two, the two sessions taken last are kept; taking a kept session
// again makes it the newest rather than adding it twice, and a number that
// names no session holds no slots but still counts as taken.
TEST_F(TLMParserWrapperTest, PerSessionKeepsAsManySessionsAsAskedTheNewestTaken) {
    TLMParserWrapper bounded(parser_, TLMParserWrapper::PayloadCaching::perSession, 2);
    bounded.takeSession(1);
    bounded.takeSession(2);
    for (int session : {1, 2}) {
        for (RecordView r : bounded.getSessionRecords(session)) bounded.parseSensorData(*r);
    }
    EXPECT_EQ(bounded.cacheStatistics().cachedPayloads, 4u);

    bounded.takeSession(1);
    EXPECT_EQ(bounded.cacheStatistics().keptSessions, (std::vector<int>{2, 1}));
    bounded.takeSession(7);
    TLMParserWrapper::CacheStatistics stats = bounded.cacheStatistics();
    EXPECT_EQ(stats.keptSessions, (std::vector<int>{1, 7}));
    EXPECT_EQ(stats.cachedPayloads, 3u);
    EXPECT_EQ(stats.allocatedSlots, parser_->getRecords(1).size());

    // A copy of a kept record finds its slot.
    TLMRecord copy = record(1);
    const std::size_t before = bounded.cacheStatistics().decodes;
    EXPECT_EQ(bounded.parseSensorData(copy), parser_->parseSensorData(copy));
    EXPECT_EQ(bounded.cacheStatistics().decodes, before);
}

// Pages read a session while the shown session changes under them: the
// slots being read when a session is left stay valid until the read ends,
// and every payload is still the reader's own.
TEST(TLMParserWrapperConcurrency, SessionsTakenWhileOtherThreadsDecodeHandOutTheReadersPayloads) {
    test::TempDir dir;
    synth::SyntheticFlightOptions options;
    options.seed = 9;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 1.0, false, "One"},
                        synth::FlightSpec{synth::SessionProfile::flight, 1.0, false, "Two"}};
    synth::writeFlightLog(dir.file("switch.tlm"), options);
    std::shared_ptr<TLMParser> parser = parseLog(dir.file("switch.tlm"));
    auto wrapper = std::make_shared<TLMParserWrapper>(parser, TLMParserWrapper::PayloadCaching::perSession);
    ASSERT_EQ(parser->sessionCount(), 2u);

    constexpr int kReaders = 3;
    std::barrier start(kReaders + 1);
    std::atomic<bool> done{false};
    std::atomic<std::size_t> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kReaders; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int pass = 0; pass < 4; ++pass) {
                const int session = 1 + (t + pass) % 2;
                if (pass % 2 == 0) {
                    for (const TLMRecord& r : parser->getRecords(session)) {
                        if (wrapper->parseSensorData(r) != parser->parseSensorData(r)) ++mismatches;
                    }
                    continue;
                }
                // Decoded into one payload, as a summary pass does.
                SensorPayload payload;
                for (RecordView r : wrapper->getSessionRecords(session)) {
                    const std::optional<SensorPayload> expected = parser->parseSensorData(*tlmRecordOf(r));
                    const bool decoded = wrapper->parseSensorDataInto(r, payload);
                    if (decoded != expected.has_value() || (decoded && payload != *expected)) ++mismatches;
                }
            }
        });
    }
    threads.emplace_back([&] {
        start.arrive_and_wait();
        // At least one take: on a busy machine the readers may be done
        // before this thread first runs.
        int take = 0;
        do {
            wrapper->takeSession(1 + take++ % 2);
        } while (!done.load());
    });
    for (int t = 0; t < kReaders; ++t) threads[static_cast<std::size_t>(t)].join();
    done = true;
    threads.back().join();

    EXPECT_EQ(mismatches.load(), 0u);
    EXPECT_EQ(wrapper->cacheStatistics().keptSessions.size(), 1u);
}

// The log on disk may be cut short, emptied or replaced by another log while
// it is open (a transmitter sync, a user's copy): what was read stays
// readable and decodes as before, never a crash.
TEST_F(TLMParserWrapperTest, ALogTruncatedOrReplacedOnDiskKeepsWhatWasRead) {
    std::vector<std::optional<SensorPayload>> before;
    for (int session : {1, 2}) {
        for (RecordView r : wrapper_->getSessionRecords(session)) {
            before.push_back(wrapper_->parseSensorData(*r));
        }
    }
    const std::uintmax_t size = std::filesystem::file_size(path_);
    struct Change {
        const char* name;
        std::function<void(const std::string&)> apply;
    };
    const Change changes[] = {
        {"cut inside the second session", [size](const std::string& p) { std::filesystem::resize_file(p, size - 30); }},
        {"emptied", [](const std::string& p) { std::filesystem::resize_file(p, 0); }},
        {"replaced by another log", [this](const std::string& p) {
             synth::SynthSession other;
             other.records = {synth::sessionStartRecord(5), synthRecord(7, 0x20, synth::encodeESC(escPayload(1)))};
             const std::string replacement = dir_.file("other.tlm");
             synth::writeTLM(replacement, {other});
             std::filesystem::rename(replacement, p);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply(path_);
        TLMParserWrapper direct(parser_, TLMParserWrapper::PayloadCaching::none);
        std::vector<std::optional<SensorPayload>> after;
        for (int session : {1, 2}) {
            for (RecordView r : direct.getSessionRecords(session)) {
                after.push_back(direct.parseSensorData(*r));
            }
        }
        EXPECT_EQ(after, before);
        EXPECT_EQ(parser_->fileSize(), size);
    }
}

// The format questions the window asks through the reader interface: a TLM
// location is read with the status after it (the thousands of metres live
// there), the shown session's payloads are kept, and no base time is given.
TEST(TLMParserWrapperFormat, AnswersThroughTheInterfaceWhatTheWindowAsks) {
    // 123.4 m low part; the status's byte 7 holds one thousand metres.
    const synth::Payload location{0x34, 0x12, 0x34, 0x12, 0x36, 0x47, 0x00, 0x00, 0x10, 0x22, 0x55, 0x27, 0x15, 0x07};
    const synth::Payload status{0x12, 0x34, 0x37, 0x09, 0x05, 0x14, 0x09, 0x01};
    synth::SynthSession session;
    session.records = {synth::sessionStartRecord(1000), synthRecord(1001, 0x16, location),
                       synthRecord(1002, 0x17, status)};
    test::TempDir dir;
    synth::writeTLM(dir.file("gps.tlm"), {session});
    auto wrapper = std::make_shared<TLMParserWrapper>(parseLog(dir.file("gps.tlm")),
                                                      TLMParserWrapper::PayloadCaching::perSession);
    TelemetryParserProtocol& log = *wrapper;
    const SessionRecords records = log.getSessionRecords(1);
    ASSERT_EQ(records.size(), 3u);

    const auto altitudeOf = [](const std::optional<SensorPayload>& payload) {
        return payload ? std::get<GPSLocationData>(*payload).altitude() : -1.0;
    };
    EXPECT_DOUBLE_EQ(altitudeOf(log.parseGPSLocation(records[1], records[2])), 1123.4);
    EXPECT_DOUBLE_EQ(altitudeOf(log.parseGPSLocation(records[1], nullptr)), 123.4);
    EXPECT_DOUBLE_EQ(altitudeOf(log.parseSensorData(records[1])), 123.4);
    EXPECT_FALSE(log.parseGPSLocation(records[2], records[2]));  // a status is no location

    log.keepSessionPayloads(1);
    EXPECT_EQ(wrapper->cacheStatistics().keptSessions, std::vector<int>{1});
    EXPECT_EQ(log.sessions().front()->baseTime(), std::nullopt);
}

/*
 * Checks that indexing a log's sessions on a thread pool gives the same result as working through
 * them on one thread. The shared helper first computes index, GPS validity, table facts and
 * summaries with the one-thread functions, then runs indexSessions and compares the two, place by
 * place. The tests feed it a synthetic log, several shared logs joined into one file, and a fake
 * parser with mostly empty sessions. The last test lets one session's records throw and expects
 * indexSessions to pass the exception on and leave the pool idle.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QThreadPool>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/session/SessionDataFixtures.hpp"
#include "model/session/SessionIndexing.hpp"
#include "support/AppTestEnvironment.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// The environment variable wins over the compile-time macro of the same name. Nothing here checks
// that the folder exists, so the caller has to.
std::filesystem::path sharedTLMFolder()
{
    const char* shared = std::getenv("VELTRANA_SHARED_DIR");
    return std::filesystem::path(shared ? shared : VELTRANA_SHARED_DIR) / "realdata" / "tlm";
}

// The outcome of parseFile is not looked at here, so each caller asserts the number of sessions
// before it compares anything.
std::shared_ptr<TLMParserWrapper> readTLM(const std::string& path)
{
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    auto tlm = std::make_shared<TLMParser>(logger);
    tlm->parseFile(path);
    return std::make_shared<TLMParserWrapper>(tlm, TLMParserWrapper::PayloadCaching::perSession);
}

// What one thread computes session after session: the index, the GPS
// validity, the sessions table's facts and the summaries; the pool's result
// must be the same, session for session, in the reader's order.
void expectPoolGivesTheOneThreadResult(const TelemetryParserProtocol& parser, int threads)
{
    ConsoleLogger console;
    // The two calls below get a console logger, so stdout is captured and thrown away. GoogleTest
    // allows one stdout capture at a time, so this one must end before another begins.
    testing::internal::CaptureStdout();
    const SessionDataIndex index = buildSessionDataIndex(parser, console);
    const std::map<int, bool> validity = computeSessionGPSValidity(parser, index, console);
    (void)testing::internal::GetCapturedStdout();

    // Rows named through the configuration's mapping and a user's name: the
    // pool resolves the names once for every session, one session alone
    // resolves its own.
    ConfigurationManager manager;
    const std::optional<std::string> rpm = manager.internalNameToSystemName("ESC.RPM");
    // ASSERT leaves only this helper, not the test that called it, so a caller's loop still goes
    // on to its next thread count.
    ASSERT_TRUE(rpm) << "the bundled universal mapping names ESC.RPM";
    // User names are keyed by system name, not by internal name, so the key is looked up instead
    // of being written as "ESC.RPM".
    const std::map<QString, QString> userNames{{QString::fromStdString(*rpm), QStringLiteral("Motor speed")}};
    const std::vector<const TelemetrySessionProtocol*> sessions = parser.sessions();
    SessionSummaryInputs inputs;
    inputs.sessions = sessions;
    // The inputs hold plain addresses of the parser, the manager and the name map, so all three
    // must outlive the indexSessions call.
    inputs.parser = &parser;
    inputs.configManager = &manager;
    inputs.resolvedUserNames = &userNames;
    // A pool of its own keeps the thread limit away from Qt's global pool.
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    const IndexedSessions indexed = indexSessions(inputs, pool);

    // The loop below uses one position for both lists, so unequal sizes must stop the helper here.
    ASSERT_EQ(indexed.sessions.size(), inputs.sessions.size());
    for (std::size_t i = 0; i < indexed.sessions.size(); ++i) {
        const TelemetrySessionProtocol& session = *inputs.sessions[i];
        const int number = session.sessionNumber();
        SCOPED_TRACE("session " + std::to_string(number));
        const veltrana::SessionRecords records = parser.getSessionRecords(number);
        // Only a session with records keeps a share of its own.
        EXPECT_EQ(indexed.sessions[i] != nullptr, !records.empty());
        // A null entry stands for a session without records. Putting the empty share in its place
        // lets such sessions go through the same comparisons as the others.
        const IndexedSession share = indexed.sessions[i] ? *indexed.sessions[i] : indexedEmptySession(number);
        // The share at place i must carry the number of the reader's session i; this is what
        // proves the order.
        EXPECT_EQ(share.number, number);
        EXPECT_EQ(share.recordCount, records.size());
        EXPECT_EQ(share.sensors, index.at(number));
        // The one-thread results are looked up by session number, the pool's by place. at() throws
        // on a number missing from the map, so a gap fails the test too.
        EXPECT_EQ(share.gpsValid, validity.at(number));
        EXPECT_EQ(share.info, makeCachedSessionInfo(&session, records));
        EXPECT_EQ(share.summary, computeSessionSummary(number, index, inputs));
        // The summaries could agree and both lack the user's name, so the name itself is checked.
        // A session without an ESC.RPM row passes with nothing to check.
        for (const SensorSummary& sensor : share.summary.sensors) {
            for (const ParameterSummary& row : sensor.parameters) {
                if (row.internalName == QLatin1String("ESC.RPM")) {
                    EXPECT_EQ(row.userName, QStringLiteral("Motor speed"));
                }
            }
        }
    }
}

}  // namespace

TEST(SessionIndexing, PoolGivesTheOneThreadIndexOnASyntheticLogOfManySessions)
{
    const std::string path = (std::filesystem::path(testHome().toStdString()) / "many.tlm").string();
    synth::SyntheticFlightOptions options;
    // A fixed seed keeps the generated log repeatable. The nine specs mix both profiles with
    // values from 0.2 to 3.0, so the tasks have uneven work and may end in another order than the
    // reader's.
    options.seed = 7;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 3.0},
                        synth::FlightSpec{synth::SessionProfile::ground, 1.0},
                        synth::FlightSpec{synth::SessionProfile::flight, 0.5},
                        synth::FlightSpec{synth::SessionProfile::ground, 0.2},
                        synth::FlightSpec{synth::SessionProfile::flight, 2.0},
                        synth::FlightSpec{synth::SessionProfile::flight, 1.0},
                        synth::FlightSpec{synth::SessionProfile::ground, 0.5},
                        synth::FlightSpec{synth::SessionProfile::flight, 1.5},
                        synth::FlightSpec{synth::SessionProfile::flight, 0.3}};
    synth::writeFlightLog(path, options);
    const auto parser = readTLM(path);
    ASSERT_EQ(parser->sessions().size(), 9u);
    // The log is parsed once and shared by all four rounds. Even with 8 threads there are more
    // sessions, nine, than pool threads.
    for (int threads : {1, 2, 4, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        expectPoolGivesTheOneThreadResult(*parser, threads);
    }
}

// The shared logs one after another in one file: sessions of different
// lengths, both header generations, with and without GPS.
TEST(SessionIndexing, PoolGivesTheOneThreadIndexOnTheSharedLogsInOneFile)
{
    const std::filesystem::path folder = sharedTLMFolder();
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no shared logs";
    const std::string path = (std::filesystem::path(testHome().toStdString()) / "shared.tlm").string();
    // Binary mode on both streams keeps the log bytes unchanged on platforms that translate line
    // ends.
    std::ofstream out(path, std::ios::binary);
    for (const char* name : {"POST_422.TLM", "POST_429.TLM", "GPS-Sample.TLM", "POST_339.TLM", "POST_474_1.TLM"}) {
        std::ifstream in(folder / name, std::ios::binary);
        out << in.rdbuf();
    }
    // Closing flushes the last bytes to disk; readTLM opens the same path next.
    out.close();
    const auto parser = readTLM(path);
    ASSERT_GT(parser->sessions().size(), 5u);
    expectPoolGivesTheOneThreadResult(*parser, 4);
}

// Only two of the six sessions, 2 and 5, get records. The other four must come back as null
// entries at their own places, not be dropped or moved to the end.
TEST(SessionIndexing, SessionsWithoutRecordsAndSharedNumbersKeepTheirPlaces)
{
    SessionDataFakeParser parser;
    for (int i = 0; i < 6; ++i) parser.addSession();
    parser.add(2, kGPSLocationSensorByte, 100, sessionDataFix(47.0, 8.0));
    parser.add(2, kESCSensorByte, 6200, ESCData{});
    parser.add(5, kRXTelemetrySensorByte, 10, RXTelemetryData{});
    expectPoolGivesTheOneThreadResult(parser, 3);
}

namespace {

// Fails to hand out the records of one session, as a reader that ran out
// of memory would.
class FailingParser final : public TelemetryParserProtocol {
public:
    explicit FailingParser(SessionDataFakeParser& inner, int failing) : inner_(inner), failing_(failing) {}
    // The failing session is still listed, so the index has to ask for its records and meet the
    // exception.
    std::vector<const TelemetrySessionProtocol*> sessions() const override { return inner_.sessions(); }
    std::optional<std::string> fileDate() const override { return std::nullopt; }
    veltrana::SessionRecords getSessionRecords(int number) const override
    {
        // The exception rises on the thread that asks for the records, so one from a pool task has
        // to be carried over to the caller of indexSessions.
        if (number == failing_) throw std::runtime_error("records lost");
        return inner_.getSessionRecords(number);
    }
    std::optional<SensorPayload> parseSensorData(RecordView record) const override
    {
        return inner_.parseSensorData(record);
    }

private:
    // Held by reference: the fake parser must outlive this one.
    SessionDataFakeParser& inner_;
    int failing_;
};

}  // namespace

TEST(SessionIndexing, AFailingSessionFailsTheWholeIndexAfterEveryTaskHasEnded)
{
    SessionDataFakeParser inner;
    for (int i = 0; i < 40; ++i) {
        const int number = inner.addSession();
        inner.add(number, kESCSensorByte, 100, ESCData{});
    }
    // Session 23 of 40 has others on both sides of it, and with at most 4 pool threads the work
    // cannot all be running at once when the failure comes.
    FailingParser parser(inner, 23);
    const std::vector<const TelemetrySessionProtocol*> sessions = parser.sessions();
    SessionSummaryInputs inputs;
    inputs.sessions = sessions;
    inputs.parser = &parser;
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    EXPECT_THROW(indexSessions(inputs, pool), std::runtime_error);
    // The tasks that had started have handed their blocks back.
    EXPECT_TRUE(pool.waitForDone(5000));
}

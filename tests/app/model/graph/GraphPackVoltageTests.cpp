/*
 * Checks that a graph built from the power parameters includes the receiver's pack voltage. One
 * test feeds made-up status records through a fake parser and compares exact limits; the other
 * parses a real log and compares the graph with the readings of a second provider built over the
 * same parser. Both take the same path: parser, column-oriented state provider, buildGraphPoints
 * with powerSetRequest, then a look at seriesRanges under the series' display name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/Payloads/StandardTelemetryData.hpp"
#include "Generators/Common/StateProviders.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/graph/GraphData.hpp"
#include "model/graph/GraphTestSupport.hpp"
#include "model/session/SessionDataFixtures.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// The bundled Power set: smart battery, ESC and the receiver's pack voltage.
GraphBuildRequest powerSetRequest(int session)
{
    GraphBuildRequest request;
    request.session = session;
    request.trimEnabled = false;
    // Each name yields the id (after "power."), the label and the scale group, so another series
    // needs just one more string here.
    for (const char* name : {"battery_voltage", "esc_voltage", "esc_current", "flight_pack_voltage"}) {
        const QString systemName = QString::fromLatin1(name);
        request.parameters.push_back({QStringLiteral("power.") + systemName, systemName,
                                      graphDisplayName(systemName, {}, GraphLinkWord::fadeCount),
                                      graphScaleGroupForSystemName(systemName, GraphLinkWord::fadeCount), false,
                                      QStringLiteral("#008000")});
    }
    return request;
}

// Results are keyed by display name, not system name, so this text has to equal what
// graphDisplayName returns for flight_pack_voltage; otherwise the lookups below find nothing.
const QString kPackVoltage = QStringLiteral("Flight Pack Voltage");

// The record holds whole hundredths of a volt: 1665 is 16.65 V.
StandardTelemetryData statusWithVoltage(std::uint16_t hundredths, bool olderRadio)
{
    StandardTelemetryData status;
    status.voltage = hundredths;
    status.olderRadioLayout = olderRadio;
    return status;
}

}  // namespace

// The receiver's status record carries the pack voltage the grid shows under
// either radio generation's id (0x7E, older 0xFE): the graph draws it too.
TEST(GraphPackVoltage, StatusRecordsOfEitherGenerationAreDrawn)
{
    // The graph's provider holds on to its reader, which must be shared.
    const auto shared = std::make_shared<SessionDataFakeParser>();
    SessionDataFakeParser& parser = *shared;
    const struct {
        std::uint8_t id;
        bool older;
    } generations[] = {{0x7E, false}, {0xFE, true}};
    for (const auto& generation : generations) {
        const int session = parser.addSession();
        // Twenty rising readings run from 1665 to 1665 + 10 * 19 = 1855, which gives the limits
        // 16.65 and 18.55 expected below.
        for (std::uint32_t i = 0; i < 20; ++i)
            parser.add(session, generation.id, 100 * i, statusWithVoltage(static_cast<std::uint16_t>(1665 + 10 * i), generation.older));
    }
    // The literals rely on addSession numbering from 1 in call order: 1 holds the 0x7E records, 2
    // the 0xFE ones.
    for (int session : {1, 2}) {
        SCOPED_TRACE(session);
        const auto provider = makeColumnOrientedStateProvider(parser, session, 0.1);
        const GraphBuildResult result = buildGraphPoints(*provider, powerSetRequest(session));
        EXPECT_EQ(std::count(result.absentSeries.begin(), result.absentSeries.end(), kPackVoltage), 0);
        // Fatal, because the at() calls that follow would throw on a missing key.
        ASSERT_EQ(result.seriesRanges.count(kPackVoltage), 1u);
        EXPECT_DOUBLE_EQ(result.seriesRanges.at(kPackVoltage).min, 16.65);
        EXPECT_DOUBLE_EQ(result.seriesRanges.at(kPackVoltage).max, 18.55);
        EXPECT_EQ(result.seriesRanges.at(kPackVoltage).unit, QStringLiteral("V"));
    }
}

// On a real log the graph's values are the grid's: every session whose
// records carry a pack voltage draws it, within the readings the writers'
// provider (the grid's and the CSV's) holds.
TEST(GraphPackVoltage, PowerSetOfARealLogDrawsThePackVoltageTheGridShows)
{
    const std::filesystem::path log = graphSharedDir() / "realdata/tlm/POST_429.TLM";
    if (!std::filesystem::exists(log)) GTEST_SKIP() << "the shared logs are absent";
    const std::string path = log.string();
    auto tlm = std::make_shared<TLMParser>(makeQuietSessionDataLogger());
    tlm->parseFile(path);
    const auto wrapper = std::make_shared<TLMParserWrapper>(tlm);
    const TLMParserWrapper& parser = *wrapper;
    int sessionsWithVoltage = 0;
    for (const TelemetrySessionProtocol* session : parser.sessions()) {
        const int number = session->sessionNumber();
        const auto writers = makeStateProvider(parser, number, 1.0);
        // The starting limits are inverted, so a session without a single reading still has low >
        // high and is passed over below.
        double low = 1e9;
        double high = -1e9;
        for (double t : writers->getStateTimestamps()) {
            if (const auto volts = writers->getState(t).flightPackVoltage) {
                low = std::min(low, *volts);
                high = std::max(high, *volts);
            }
        }
        if (low > high) continue;
        ++sessionsWithVoltage;
        SCOPED_TRACE(number);
        const auto graph = makeColumnOrientedStateProvider(parser, number, 1.0);
        const GraphBuildResult result = buildGraphPoints(*graph, powerSetRequest(number));
        EXPECT_NE(graphNoDataText(QStringLiteral("Power"), result.absentSeries).left(20),
                  QStringLiteral("This log has none o"));
        ASSERT_EQ(result.seriesRanges.count(kPackVoltage), 1u);
        // The graph's range must lie inside the writers' range but need not reach its ends; 1e-9
        // absorbs floating-point rounding.
        EXPECT_GE(result.seriesRanges.at(kPackVoltage).min, low - 1e-9);
        EXPECT_LE(result.seriesRanges.at(kPackVoltage).max, high + 1e-9);
    }
    // Sessions without voltage are skipped above, so without this count a log with no readings
    // would pass with nothing compared.
    EXPECT_GT(sessionsWithVoltage, 0);
}

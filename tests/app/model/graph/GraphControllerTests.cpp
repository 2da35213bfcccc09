/*
 * Drives a graph controller in the order it needs, setInputs and then rebuildGraph, and checks the
 * page state that its background builds leave behind. The first tests feed it a fake parser with
 * ten known buckets per session, so a start time or value tells which session was built. Results
 * are picked up while the test thread processes Qt events, so the tests wait that way before they
 * read the points. The real-data tests put shared logs through the TLM and FrSky parsers, hold the
 * plotted series against the recorded sensors or a plausible range, and skip when the logs are
 * absent.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Core/Configuration/FrSkyMappingConfig.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Support/ResourceLocator.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "Generators/Common/StateProviders.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/graph/GraphController.hpp"
#include "model/support/BackgroundPool.hpp"
#include "model/graph/GraphTestSupport.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "support/BackgroundWorkSettling.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// Sessions of hand-made buckets; session 1's provider can be held back
// until released, so a later rebuild finishes first.
class GraphControllerFakeParser : public TelemetryParserProtocol {
public:
    // Keyed by session number. makeProvider looks up with at(), so a session that was not filled
    // in throws instead of giving an empty graph.
    std::map<int, std::shared_ptr<GraphFixtureProvider>> providers;
    // Starts without permits, so a held build blocks in acquire() until a test calls release();
    // one release lets one build through.
    QSemaphore release{0};
    bool holdSessionOne = false;
    // Atomic because builds count on a pool thread while the test thread reads.
    std::atomic<int> created{0};

    // Graphs of this parser get their data through makeProvider, so the record interface answers
    // empty.
    std::vector<const TelemetrySessionProtocol*> sessions() const override { return {}; }
    std::optional<std::string> fileDate() const override { return std::nullopt; }
    veltrana::SessionRecords getSessionRecords(int) const override { return {}; }
    std::optional<SensorPayload> parseSensorData(RecordView) const override { return std::nullopt; }

    // Waits before it counts, so a held build does not show in created until it is let go. The
    // caller owns the copy it gets, and no two builds share a provider object.
    std::unique_ptr<TelemetryStateProvider> makeProvider(int session)
    {
        if (session == 1 && holdSessionOne) release.acquire();
        ++created;
        auto copy = std::make_unique<GraphFixtureProvider>(*providers.at(session));
        return copy;
    }
};

// Session s has ten buckets two seconds apart from s * 1000, with altitudes rising by one from s *
// 10: session 2 runs from 2000 to 2018 with 20 to 29. The sessions never overlap.
std::shared_ptr<GraphControllerFakeParser> graphControllerParser()
{
    auto parser = std::make_shared<GraphControllerFakeParser>();
    for (int session : {1, 2}) {
        auto provider = std::make_shared<GraphFixtureProvider>();
        for (int i = 0; i < 10; ++i) provider->add(session * 1000.0 + 2 * i).altitude = session * 10.0 + i;
        parser->providers[session] = provider;
    }
    return parser;
}

GraphInputs graphControllerInputs(std::shared_ptr<GraphControllerFakeParser> parser, int session)
{
    GraphInputs inputs;
    inputs.isParsed = true;
    // The raw pointer has to be taken before the next line moves parser away; afterwards get()
    // would return null. The lambda does not keep the parser alive, inputs.parser does, so the two
    // must stay together.
    inputs.makeProvider = [fake = parser.get()](int number) { return fake->makeProvider(number); };
    inputs.parser = std::move(parser);
    inputs.session = session;
    inputs.trimEnabled = false;
    inputs.graphSets = {GraphSet{"alt", "Altitude", "timestamp_time",
                                 {graphFixtureParameter("p1", "gps_altitude", true, true, "#0000FF")}},
                        GraphSet{"off", "Off", "timestamp_time", {graphFixtureParameter("p2", "esc_rpm", false, false)}}};
    return inputs;
}

// Processes events in slices of up to 20 ms until done() holds or two minutes have passed. Plain
// sleeping would keep queued results from reaching this thread. done() is asked once more at the
// end, so a timeout returns false.
bool graphControllerWait(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace

// A build of session 1 blocks in makeProvider while one of session 2 overtakes it. The state must
// show session 2 and keep it when the blocked build completes.
TEST(GraphController, OnlyTheNewestRebuildIsAppliedWithItsStartTime)
{
    // The held build keeps one thread of the background pool; the newer
    // build needs another, which a pool of one thread (one core) lacks.
    QThreadPool& pool = backgroundPool();
    // The old limit is put back by the guard even when an ASSERT leaves the test early, so later
    // tests see the pool as it was.
    const int poolThreads = pool.maxThreadCount();
    pool.setMaxThreadCount(std::max(poolThreads, 2));
    const auto restorePool = qScopeGuard([&pool, poolThreads] { pool.setMaxThreadCount(poolThreads); });
    auto parser = graphControllerParser();
    parser->holdSessionOne = true;
    // The held build is let go however the test ends: left waiting, it
    // would keep a pool thread for the rest of the program, and every later
    // wait for the pool to be done would never end.
    auto letGo = qScopeGuard([parser] { parser->release.release(); });
    GraphController controller;
    int applied = 0;
    QObject::connect(&controller, &GraphController::stateChanged, [&] {
        if (!controller.state().isBuilding) ++applied;
    });
    controller.setInputs(graphControllerInputs(parser, 1));
    controller.rebuildGraph();
    // Must hold as soon as rebuildGraph returns: a flag raised later would let the wait below end
    // before anything was built.
    EXPECT_TRUE(controller.state().isBuilding);
    controller.setInputs(graphControllerInputs(parser, 2));
    controller.rebuildGraph();
    ASSERT_TRUE(graphControllerWait([&] { return !controller.state().isBuilding; }));
    EXPECT_EQ(controller.state().sessionStartTimestamp, 2000.0);
    EXPECT_EQ(controller.state().graphPoints.front().value, 20.0);
    // The older build finishes afterwards and changes nothing.
    letGo.dismiss();
    parser->release.release();
    // Session 2 has counted once, so a count of 2 means the held build is past the semaphore. It
    // may still be computing, hence the second wait before the state is compared.
    ASSERT_TRUE(graphControllerWait([&] { return parser->created == 2; }));
    ASSERT_TRUE(apptest::settleBackgroundWork()) << "the older build never finished";
    EXPECT_EQ(controller.state().sessionStartTimestamp, 2000.0);
    EXPECT_EQ(controller.state().graphPoints.front().value, 20.0);
    // Catches a late result that was applied even if it left the same values behind.
    EXPECT_EQ(applied, 1);
}

TEST(GraphController, ChoosesTheActiveSetAndFillsThePageState)
{
    auto parser = graphControllerParser();
    GraphController controller;
    GraphInputs inputs = graphControllerInputs(parser, 1);
    controller.setInputs(inputs);
    // Only "alt" is offered, since a set needs an enabled parameter to be available.
    EXPECT_EQ(controller.availableGraphSets().size(), 1u);
    EXPECT_EQ(controller.activeGraphSet()->id, "alt");
    // A picked set counts even with every parameter disabled: default altitudes.
    controller.setSelectedGraphSetId(QString("off"));
    EXPECT_EQ(controller.activeGraphSet()->id, "off");
    controller.rebuildGraph();
    ASSERT_TRUE(graphControllerWait([&] { return !controller.state().isBuilding; }));
    // "GPS Alt" is the fallback's series name; the "alt" set would give "GPS Altitude", so the
    // name tells which path made the points.
    EXPECT_EQ(controller.state().graphPoints.front().series, "GPS Alt");
    EXPECT_EQ(controller.state().displayEndTime, 1018.0);

    controller.setSelectedGraphSetId(std::nullopt);
    // No set has this id, so the choice falls through to the first available set, "alt".
    inputs.defaultGraphSetId = QString("missing");
    controller.setInputs(inputs);
    controller.rebuildGraph();
    ASSERT_TRUE(graphControllerWait([&] { return !controller.state().isBuilding; }));
    const GraphPageState& state = controller.state();
    EXPECT_EQ(state.graphPoints.size(), 10u);
    EXPECT_EQ(state.cachedColorDomains, std::vector<QString>{"GPS Altitude"});
    EXPECT_EQ(state.cachedColorRanges.front(), (RgbaComponents{0, 0, 255, 255}));
    EXPECT_EQ(state.cachedScaleGroups, std::vector<QString>{"m"});
    EXPECT_EQ(state.cachedXAxisLabel, "Time");
    EXPECT_EQ(state.cachedYAxisLabel, "GPS Altitude (m)");
    EXPECT_EQ(state.visibleXMax, 1018.0);
    EXPECT_EQ(parser->created, 1);  // the second build reused the cached provider

    // Nothing parsed: empty at once, nothing built.
    inputs.isParsed = false;
    controller.setInputs(inputs);
    controller.rebuildGraph();
    // Read without a wait: this path has to finish inside rebuildGraph and also clear the points
    // of the former build.
    EXPECT_TRUE(controller.state().graphPoints.empty());
    EXPECT_FALSE(controller.state().isBuilding);
    // No set with an enabled parameter.
    inputs.isParsed = true;
    // Only "off" is left and it is no longer picked, so there is no active set and no provider is
    // asked for.
    inputs.graphSets.erase(inputs.graphSets.begin());
    controller.setInputs(inputs);
    controller.rebuildGraph();
    EXPECT_FALSE(controller.state().isBuilding);
    EXPECT_EQ(parser->created, 1);
}

TEST(GraphController, KeepsTheProviderInTheViewModelForItsLogOnly)
{
    auto parser = graphControllerParser();
    TelemetryViewModel viewModel;
    GraphController controller;
    // The cache is handed over as a plain pointer; the view model is declared first and so
    // outlives the controller.
    controller.bindProviderCache(&viewModel);
    GraphInputs inputs = graphControllerInputs(parser, 2);
    inputs.logGeneration = viewModel.log().logGeneration();
    controller.setInputs(inputs);
    controller.rebuildGraph();
    ASSERT_TRUE(graphControllerWait([&] { return !controller.state().isBuilding; }));
    EXPECT_EQ(viewModel.cachedGraphSession(), 2);
    ASSERT_TRUE(viewModel.cachedGraphStateProvider());

    // A build that finishes after the log moved on is neither cached nor applied.
    controller.clearProviderCache();
    EXPECT_FALSE(viewModel.cachedGraphStateProvider());
    inputs.session = 1;
    controller.setInputs(inputs);
    controller.rebuildGraph();
    // No events are processed by the test between the rebuild and this change, so a result
    // delivered through the event loop meets the newer generation.
    inputs.logGeneration += 1;
    controller.setInputs(inputs);
    ASSERT_TRUE(apptest::settleBackgroundWork()) << "the build never finished";
    EXPECT_FALSE(viewModel.cachedGraphStateProvider());
    // Still the start of session 2; an applied build of session 1 would give 1000.0.
    EXPECT_EQ(controller.state().sessionStartTimestamp, 2000.0);
}

namespace {

std::shared_ptr<OutputLogger> graphQuietLogger()
{
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    return logger;
}

// Every name of the value table, each its own group, so none is left out.
GraphSet graphEveryNameSet()
{
    GraphSet set{"all", "All", "timestamp_time", {}};
    const char* names[] = {"gps_altitude", "gps_course", "gps_speed", "gps_num_satellites", "esc_rpm",
                           "esc_voltage", "esc_current", "barometer_altitude", "rx_voltage", "accel_x"};
    int id = 0;
    for (const char* name : names) set.yAxisParameters.push_back(graphFixtureParameter(std::to_string(++id), name, false));
    return set;
}

// Which names a sensor's records stand for.
const std::map<SensorType, std::vector<QString>>& graphNamesBySensor()
{
    // The barometer altitude and the receiver voltage are in the set above but have no entry here,
    // so they are plotted without being matched to a sensor.
    static const std::map<SensorType, std::vector<QString>> table = {
        {SensorType::gpsLocation, {"GPS Altitude", "GPS Course"}},
        {SensorType::gpsStatus, {"GPS Speed", "GPS Num Satellites"}},
        {SensorType::esc, {"ESC Rpm", "ESC Voltage", "ESC Current"}},
        {SensorType::accelerometer, {"Accel X"}},
    };
    return table;
}

// Compares the sensor types in a session's records with the series plotted from it. A sensor that
// is present needs only one of its names plotted, as its records need not fill every field. A
// failed ASSERT leaves only this helper, so the caller goes on with the next session.
void checkGraphNamesAgainstSensors(const std::shared_ptr<TelemetryParserProtocol>& parser, int session)
{
    SCOPED_TRACE(session);
    std::set<SensorType> sensors;
    for (RecordView record : parser->getSessionRecords(session)) {
        // Locations before a fix hold no reading (their zero course and
        // altitude once plotted): the sensor counts from its first fix.
        if (record->sensorType() == SensorType::gpsLocation) {
            const std::optional<SensorPayload> payload = parser->parseSensorData(*record);
            // Points into payload, which has to stay in scope for the check below; a record that
            // did not decode gives null.
            const auto* location = payload ? std::get_if<GPSLocationData>(&*payload) : nullptr;
            if (!location || !isGPSFix(*location)) continue;
        }
        sensors.insert(record->sensorType());
    }
    auto provider = makeColumnOrientedStateProvider(*parser, session, kGraphBucketSeconds, std::nullopt);
    ASSERT_TRUE(provider);
    const GraphSet set = graphEveryNameSet();
    GraphBuildRequest request;
    request.session = session;
    request.trimEnabled = false;
    request.parameters = enabledGraphParameters(&set, {});
    const GraphBuildResult result = buildGraphPoints(*provider, request);
    std::set<QString> plotted;
    for (const GraphPoint& point : result.points) {
        ASSERT_TRUE(std::isfinite(point.time) && std::isfinite(point.value)) << point.series.toStdString();
        plotted.insert(point.series);
    }
    for (const auto& [sensor, names] : graphNamesBySensor()) {
        const bool present = sensors.count(sensor) > 0;
        const bool anyPlotted =
            std::any_of(names.begin(), names.end(), [&](const QString& name) { return plotted.count(name) > 0; });
        // One bucket spans no time and gives no points, so a present sensor is demanded only from
        // two buckets on. An absent one must stay unplotted in either case.
        if (!present) {
            EXPECT_FALSE(anyPlotted) << sensorTypeName(sensor);
        } else if (provider->getStateTimestamps().size() > 1) {
            EXPECT_TRUE(anyPlotted) << sensorTypeName(sensor);
        }
    }
}

}  // namespace

TEST(GraphControllerRealData, SpektrumLogsPlotOnlyWhatTheirSensorsCarry)
{
    const std::filesystem::path root = graphSharedDir() / "realdata" / "tlm";
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no shared logs";
    for (const char* name : {"GPS-Sample.TLM", "POST_474_2.TLM", "POST_429.TLM"}) {
        SCOPED_TRACE(name);
        if (!std::filesystem::exists(root / name)) continue;
        auto tlm = std::make_shared<TLMParser>(graphQuietLogger());
        tlm->parseFile((root / name).string());
        auto parser = std::make_shared<TLMParserWrapper>(tlm);
        for (const TelemetrySessionProtocol* session : parser->sessions())
            checkGraphNamesAgainstSensors(parser, session->sessionNumber());
    }
}

// GPS-Sample's barometer reads 2,509 m, -3,251 m and 2,177 m for a record
// or two in a flight that stays under 130 m: no reading, so no point, and
// the altitude axis spans the flight.
TEST(GraphControllerRealData, BarometerGlitchesAreNoPoints)
{
    const std::optional<GraphInputs> inputs = graphGpsSampleAltitudeSpeedInputs();
    if (!inputs) GTEST_SKIP() << "no shared logs";
    GraphController controller;
    controller.setInputs(*inputs);
    controller.rebuildGraph();
    ASSERT_TRUE(graphControllerWait([&] { return !controller.state().isBuilding; }));
    std::size_t barometer = 0;
    for (const GraphPoint& point : controller.state().graphPoints) {
        if (point.series != QStringLiteral("Barometer Altitude")) continue;
        ++barometer;
        // The bounds leave room around the flight but shut out all three glitches: two lie above
        // 200 and one below -50.
        EXPECT_GT(point.value, -50.0) << point.time;
        EXPECT_LT(point.value, 200.0) << point.time;
    }
    // Without a minimum count the loop would also pass on a graph that has no barometer series.
    EXPECT_GT(barometer, 100u);
}

TEST(GraphControllerRealData, FrSkyLogPlotsOnlyWhatItsColumnsCarry)
{
    const std::filesystem::path file =
        graphSharedDir() / "realdata" / "frsky" / "Flik-Wing-2025-04-12-134607.csv";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no shared FrSky log";
    FrSkyParser reader(graphQuietLogger(),
                       FrSkyMappingConfig::load(ResourceLocator::sourceTreePath(FrSkyMappingConfig::kFileName)));
    auto parser = std::make_shared<FrSkyAdapter>(reader.parse(file.string()));
    // Without sessions the loop below would check nothing and the test would pass.
    ASSERT_FALSE(parser->sessions().empty());
    for (const TelemetrySessionProtocol* session : parser->sessions())
        checkGraphNamesAgainstSensors(parser, session->sessionNumber());
}

/*
 * Exercises the graph's zoom arithmetic, its time conversion and its page controller. The first
 * tests call free functions on plain windows; the later ones use a fixture whose controller draws
 * on an in-memory provider. A build finishes through the Qt event loop, so tests that read the
 * axis or the visible window call build() first. The graph set id in QSettings and the shared
 * TimeSelectionManager both outlive a fixture, and the tests that pick a time clear the selection
 * at their end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>

#include <cmath>

#include "model/graph/GraphController.hpp"
#include "model/graph/GraphTestSupport.hpp"
#include "model/time/TimeSelectionManager.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// One row of the zoom table. The window lists the full range first and the visible part second; a
// factor below 1 zooms in, and an empty cursor means zooming about the centre of the visible part.
struct GraphZoomCase {
    const char* what;
    GraphXWindow window;
    double factor;
    std::optional<double> cursor;
    double lo, hi;
};

// The new width is the old one times the factor, held between 2 and the full range; the window is
// then centred and shifted back inside. Halving 10 to 13 would give 1.5, so 2 is laid around 11.5:
// 10.5 to 12.5. With the cursor at 5, a width of 50 would span -20 to 30 and moves to 0 to 50.
TEST(GraphPageZoom, ButtonsKeepTheCentreAndTheMinimumWidthInsideTheRange)
{
    const GraphZoomCase cases[] = {
        {"in halves about the centre", {0, 100, 0, 100}, 0.5, std::nullopt, 25, 75},
        {"in from 3 units gives 2, not 1.5", {0, 100, 10, 13}, 0.5, std::nullopt, 10.5, 12.5},
        {"out never passes the range", {0, 100, 20, 80}, 2, std::nullopt, 0, 100},
        {"in about the cursor", {0, 100, 0, 100}, 0.5, 40.0, 15, 65},
        {"cursor near the start shifts the window inside", {0, 100, 0, 100}, 0.5, 5.0, 0, 50},
        {"cursor near the end shifts the window inside", {0, 100, 0, 100}, 0.5, 99.0, 50, 100},
        {"a range narrower than 2 is shown whole", {0, 1.5, 0, 1.5}, 0.5, std::nullopt, 0, 1.5},
    };
    for (const GraphZoomCase& c : cases) {
        SCOPED_TRACE(c.what);
        const GraphXWindow zoomed = graphZoomed(c.window, c.factor, c.cursor);
        EXPECT_DOUBLE_EQ(zoomed.visibleXMin, c.lo);
        EXPECT_DOUBLE_EQ(zoomed.visibleXMax, c.hi);
    }
}

// Unlike the buttons, a pinch keeps its point in place instead of centring it. Point 30 lies a
// quarter into 20 to 60, so the new width of 20 starts 5 before it, at 25. In the wide case 95
// lies three quarters in, width 80 gives 35 to 115, and the shift back inside gives 20 to 100. A
// negligible factor or an empty range returns no window.
TEST(GraphPageZoom, PinchKeepsItsPointAtTheSameFractionAndIgnoresTinyChanges)
{
    auto pinched = graphZoomedAtPoint({0, 100, 20, 60}, 0.5, 30);  // a quarter into the window
    ASSERT_TRUE(pinched);
    EXPECT_DOUBLE_EQ(pinched->visibleXMin, 25);
    EXPECT_DOUBLE_EQ(pinched->visibleXMax, 45);
    EXPECT_FALSE(graphZoomedAtPoint({0, 100, 20, 60}, 1.00001, 30));
    EXPECT_FALSE(graphZoomedAtPoint({0, 0, 0, 0}, 0.5, 0));
    auto wide = graphZoomedAtPoint({0, 100, 80, 100}, 4, 95);
    ASSERT_TRUE(wide);
    EXPECT_DOUBLE_EQ(wide->visibleXMin, 20);
    EXPECT_DOUBLE_EQ(wide->visibleXMax, 100);
}

// Centring a width of 20 on 97 would give 87 to 107, so the window slides back to 80 to 100 rather
// than shrinking.
TEST(GraphPageZoom, DoubleClickCentresOnlyWhenZoomedAndKeepsTheWidth)
{
    EXPECT_FALSE(graphCenteredOn({0, 100, 0, 100}, 30));
    auto centred = graphCenteredOn({0, 100, 0, 20}, 50);
    ASSERT_TRUE(centred);
    EXPECT_DOUBLE_EQ(centred->visibleXMin, 40);
    EXPECT_DOUBLE_EQ(centred->visibleXMax, 60);
    auto atEnd = graphCenteredOn({0, 100, 0, 20}, 97);
    ASSERT_TRUE(atEnd);
    EXPECT_DOUBLE_EQ(atEnd->visibleXMin, 80);
    EXPECT_DOUBLE_EQ(atEnd->visibleXMax, 100);
}

// A tick is a hundredth of a second. 42949672.95 s is 4294967295, the largest unsigned 32-bit
// value; one tick more, a negative time or NaN gives no result.
TEST(GraphPageContextMenu, TimesRoundToTheNearestTickAndOnlyIn32Bits)
{
    EXPECT_EQ(graphSessionTimeTicks(1234.57), 123457u);
    EXPECT_EQ(graphSessionTimeTicks(0.004), 0u);
    EXPECT_EQ(graphSessionTimeTicks(42949672.95), 4294967295u);
    EXPECT_FALSE(graphSessionTimeTicks(42949672.96));
    EXPECT_FALSE(graphSessionTimeTicks(-0.01));
    EXPECT_FALSE(graphSessionTimeTicks(std::nan("")));
}

// States lie 2 s and 20 m apart, from 1000 s to 1100 s and from 0 to 1000 m. The expected axis
// limits and click results below depend on this spacing.
std::shared_ptr<GraphFixtureProvider> graphPageOpsProvider()
{
    auto provider = std::make_shared<GraphFixtureProvider>();
    for (int i = 0; i < 51; ++i) {
        TelemetryState& state = provider->add(1000.0 + 2 * i);
        state.altitude = i;
        state.gpsDistance = 20.0 * i;
    }
    return provider;
}

// A controller showing 100 s of altitude from 1000 s on.
struct GraphPageOpsFixture {
    GraphController controller;
    GraphPageOpsFixture()
    {
        GraphInputs inputs;
        inputs.isParsed = true;
        // This parser returns no sessions or records; the plotted data comes from makeProvider
        // alone. Its type is declared further down, which is allowed because constructor bodies
        // see the whole class.
        inputs.parser = std::make_shared<GraphPageOpsParser>();
        // Hands out a fresh copy per call and ignores the session number.
        inputs.makeProvider = [](int) { return std::make_unique<GraphFixtureProvider>(*graphPageOpsProvider()); };
        inputs.trimEnabled = false;
        // Order matters: "a" comes first and is the set the tests expect when no valid choice is
        // stored.
        inputs.graphSets = {GraphSet{"a", "A", "timestamp_time", {graphFixtureParameter("p", "gps_altitude", true)}},
                            GraphSet{"b", "B", "timestamp_time", {graphFixtureParameter("q", "gps_altitude", true)}}};
        controller.setInputs(inputs);
    }
    struct GraphPageOpsParser : TelemetryParserProtocol {
        std::vector<const TelemetrySessionProtocol*> sessions() const override { return {}; }
        std::optional<std::string> fileDate() const override { return std::nullopt; }
        veltrana::SessionRecords getSessionRecords(int) const override { return {}; }
        std::optional<SensorPayload> parseSensorData(RecordView) const override
        {
            return std::nullopt;
        }
    };
    // Starts a build and waits until isBuilding drops. ASSERT_TRUE requires a function returning
    // void, so the helper reports a timeout as a test failure, not as a value.
    void build()
    {
        controller.rebuildGraph();
        ASSERT_TRUE(spinGraphPageOps([&] { return !controller.state().isBuilding; }));
    }
    // Runs the event loop in slices of up to 5 ms until the condition holds or two minutes have
    // passed. The condition is evaluated once more at the end, so success in the last slice still
    // counts.
    static bool spinGraphPageOps(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
};

TEST(GraphPageOperations, ZoomButtonsFollowTheWindowAndTheCursor)
{
    GraphPageOpsFixture f;
    f.build();
    GraphController& c = f.controller;
    ASSERT_DOUBLE_EQ(c.state().xAxisMin, 1000);
    ASSERT_DOUBLE_EQ(c.state().xAxisMax, 1100);
    EXPECT_TRUE(c.zoomOutDisabled());
    EXPECT_FALSE(c.zoomInDisabled());
    c.setSelectedTimestampForDisplay(1040.0);  // the chart runs on the record clock too
    ASSERT_EQ(c.cursorChartX(), 1040.0);
    // Half of 100 s is 50 s, laid around the cursor at 1040.
    c.applyZoom(0.5);
    EXPECT_DOUBLE_EQ(c.state().visibleXMin, 1015);
    EXPECT_DOUBLE_EQ(c.state().visibleXMax, 1065);
    EXPECT_FALSE(c.zoomOutDisabled());
    // The width goes 50, 25, 12.5, 6.25, 3.125 and then stops at the minimum of 2, so the later
    // passes cannot narrow it further.
    for (int i = 0; i < 10; ++i) c.applyZoom(0.5);
    EXPECT_DOUBLE_EQ(c.state().visibleXMax - c.state().visibleXMin, 2);
    EXPECT_TRUE(c.zoomInDisabled());
    c.resetZoom();
    EXPECT_TRUE(c.zoomOutDisabled());
    c.centerOnTime(1010);  // not zoomed: nothing
    EXPECT_DOUBLE_EQ(c.state().visibleXMin, 1000);
    EXPECT_DOUBLE_EQ(c.state().visibleXMax, 1100);
    // A rebuild shows the whole range again.
    c.applyZoom(0.5);
    f.build();
    EXPECT_TRUE(c.zoomOutDisabled());
}

// The fixtures in the inner blocks are destroyed before the next one is made, so the choice can
// pass between them only through QSettings.
TEST(GraphPageOperations, TheLastPickedSetIsRestoredOnlyWhenItStillExists)
{
    QSettings().remove(QString::fromLatin1(kLastSelectedGraphSetIdKey));
    {
        GraphPageOpsFixture f;
        f.controller.chooseGraphSet(QStringLiteral("b"));
        EXPECT_EQ(QSettings().value(QString::fromLatin1(kLastSelectedGraphSetIdKey)).toString(), "b");
    }
    {
        GraphPageOpsFixture f;
        // The restored set can be read straight after this call, without waiting for the build.
        f.controller.restoreSelectionAndRebuild();
        EXPECT_EQ(f.controller.activeGraphSet()->id, "b");
    }
    // An id that matches neither set leaves the selection empty, and the active set falls back to
    // the first.
    QSettings().setValue(QString::fromLatin1(kLastSelectedGraphSetIdKey), QStringLiteral("gone"));
    GraphPageOpsFixture f;
    f.controller.restoreSelectionAndRebuild();
    EXPECT_FALSE(f.controller.selectedGraphSetId());
    EXPECT_EQ(f.controller.activeGraphSet()->id, "a");
    f.controller.chooseGraphSet(QString());  // the picker's empty item: the default again
    EXPECT_FALSE(f.controller.selectedGraphSetId());
}

TEST(GraphPageOperations, OnADistanceAxisTheCursorAndAClickAreTheInstantAtThatDistance)
{
    // The fixture flies away from home: distance = 10 m per second.
    GraphPageOpsFixture f;
    // Only the graph sets change in this copy; the parser and provider factory stay as the fixture
    // set them.
    GraphInputs inputs = f.controller.inputs();
    inputs.graphSets = {GraphSet{"d", "D", "gps_distance", {graphFixtureParameter("p", "gps_altitude", true)}}};
    f.controller.setInputs(inputs);
    f.build();
    GraphController& c = f.controller;
    ASSERT_TRUE(c.state().xIsDistance);
    ASSERT_DOUBLE_EQ(c.state().xAxisMax, 1000);
    // A time is drawn where the plane was then, not at x = seconds.
    c.setSelectedTimestampForDisplay(1060.0);
    EXPECT_EQ(c.cursorChartX(), 600.0);
    // A click at 400 m selects the moment the plane was there.
    testing::internal::CaptureStdout();
    // States lie 20 m apart, so 401 m goes to the nearest one, 400 m at 1040 s; interpolating
    // would give 1040.1.
    c.selectChartTime(401.0);
    // Ends the capture begun before the click; googletest allows just one stdout capture at a
    // time.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(TimeSelectionManager::shared().selectedTimestamp(), 1040.0);
    EXPECT_EQ(c.timeAtChartX(999.0), 1100.0);
    // The manager is shared by the whole process, so a selection left here would reach later
    // tests.
    TimeSelectionManager::shared().clearSelection();
}

TEST(GraphPageOperations, APickedTimeIsSharedAsAbsoluteSecondsOfThePageSession)
{
    GraphPageOpsFixture f;
    f.build();
    testing::internal::CaptureStdout();
    f.controller.selectChartTime(1065.5);
    const std::string out = testing::internal::GetCapturedStdout();
    // 1065.5 s is 17 min 45.5 s, logged rounded up to 17:46.
    EXPECT_NE(out.find("[Graph] Locked time: 17:46"), std::string::npos);
    // On a time axis the picked value is kept exactly, not moved to the states at 1064 or 1066.
    EXPECT_EQ(TimeSelectionManager::shared().selectedTimestamp(), 1065.5);
    EXPECT_EQ(TimeSelectionManager::shared().selectedSessionNumber(), 1);
    EXPECT_EQ(TimeSelectionManager::shared().selectionSource(), TimeSelectionManager::SelectionSource::graph);
    TimeSelectionManager::shared().clearSelection();
}

}  // namespace

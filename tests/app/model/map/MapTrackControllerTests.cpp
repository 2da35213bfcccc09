/*
 * Drives a MapTrackController with small hand-made tracks and checks what it derives from them.
 * Data flows from the full track, trimmed by the session's configured range, to the active points,
 * which are thinned by density into the displayed points, with altitude colours and the current
 * index following. Setters supply the inputs, and applyTrim or updateDisplayedPoints then brings
 * the results up to date. Two clocks run through it all: trimming, captions and the shared time
 * selection use record time, while durations and detail lookups use session time.
 */
#include <gtest/gtest.h>

#include <QUuid>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "model/map/MapTrackController.hpp"
#include "model/time/TimeSelectionManager.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

// A point at a record time (centiseconds); the session clock runs 10 s
// behind the record clock so a mix-up of the two shows.
GPSTrackPoint mapCtlPoint(std::uint32_t recordTicks, std::optional<double> altitude = std::nullopt,
                          double latitude = 47.0, double longitude = 8.0)
{
    GPSTrackPoint p;
    p.id = QUuid::createUuid();
    p.coordinate = {latitude, longitude};
    p.recordTimestamp = recordTicks;
    // The ticks are unsigned, so recordTicks must be at least 1000 or the session time would wrap
    // around to a huge value.
    p.sessionTimestamp = recordTicks - 1000;
    p.timestamp = p.sessionTimestamp / 100.0;
    // The course is derived from the record time so that a test can tell which point was picked:
    // 1100 ticks gives 110.0.
    p.course = recordTicks / 10.0;
    p.altitude = altitude;
    return p;
}

// Wraps the given JSON object as the settings of session 1. The caller owns the manager and hands
// the controller a raw pointer, so it has to stay alive while the controller reads it.
std::unique_ptr<ConfigurationManager> mapCtlConfig(const std::string& sessionOne)
{
    auto manager = std::make_unique<ConfigurationManager>();
    manager->loadConfigurationDocument(
        parseJsonDocument(R"({"version": "1", "sessionControl": {"1": )" + sessionOne + "}}"), std::nullopt);
    return manager;
}

// Gives a controller with no configuration, so nothing is trimmed away and the whole track stays
// active.
MapTrackController mapCtlWithTrack(std::vector<GPSTrackPoint> track, MapPointDensity density = MapPointDensity::all)
{
    MapTrackController c;
    c.setTrack(std::move(track));
    c.setSession(1);
    c.setDensity(density);
    // Comes last because it works from the track, session and density set above.
    c.applyTrim();
    return c;
}

}  // namespace

TEST(MapTrackController, TrimsOnTheRecordClock) {
    // Configured 0:11–0:13 on the record clock: record 11.0–13.0 s stay.
    auto config = mapCtlConfig(R"({"sessionEnable": true, "outputEnable": true, "startTime": "0:11", "endTime": "0:13"})");
    MapTrackController c;
    c.setTrack({mapCtlPoint(1000), mapCtlPoint(1100), mapCtlPoint(1200), mapCtlPoint(1300), mapCtlPoint(1400)});
    c.setSession(1);
    c.setConfiguration(config.get());
    c.applyTrim();
    // Both limits are inclusive, which keeps 1100, 1200 and 1300. On the session clock these five
    // points run from 0 to 4 s, so trimming by the wrong clock would leave none.
    ASSERT_EQ(c.activeTrackPoints().size(), 3u);
    EXPECT_EQ(c.activeTrackPoints().front().recordTimestamp, 1100u);
    EXPECT_EQ(c.currentPointIndex(), 0u);
    EXPECT_EQ(c.trackTimeCaption(), "from 0:11.0 to 0:13.0");

    // Changing the flag alone is not enough; applyTrim has to run again to restore the points that
    // were cut.
    c.trimTrack = false;
    c.applyTrim();
    EXPECT_EQ(c.activeTrackPoints().size(), 5u);
    EXPECT_EQ(c.trackTimeCaption(), "entire session (0:04.0)");  // a span on the session clock
}

TEST(MapTrackController, ARangeThatExcludesEveryPointLeavesAnEmptyState) {
    auto config = mapCtlConfig(R"({"sessionEnable": true, "outputEnable": true, "startTime": "5:00"})");
    MapTrackController c;
    c.setTrack({mapCtlPoint(1000, 10.0), mapCtlPoint(1100, 20.0)});
    c.setSession(1);
    c.setConfiguration(config.get());
    // Switched on beforehand to show that trimming turns it off again when no point, and so no
    // altitude, is left to colour by.
    c.colorByAltitude = true;
    c.applyTrim();
    EXPECT_TRUE(c.activeTrackPoints().empty());
    EXPECT_TRUE(c.displayedPoints().empty());
    // With nothing displayed there is no current point at all, rather than index 0.
    EXPECT_FALSE(c.currentPointIndex());
    EXPECT_FALSE(c.colorByAltitude);
    EXPECT_FALSE(c.fitRegion());
}

TEST(MapTrackController, CaptionAndDurationAreTheSpanNotTheLastClockReading) {
    // A session cut from a long recording: both clocks stand at 40 minutes
    // when it starts, and it lasts 8:06.4.
    std::vector<GPSTrackPoint> track;
    for (std::uint32_t t : {243900u, 260000u, 280000u, 292540u}) {
        GPSTrackPoint p = mapCtlPoint(t);
        // Replaces the helper's 10 s offset with 1.5 s, so both clocks read about 40 minutes at
        // the start.
        p.sessionTimestamp = t - 150;
        p.timestamp = p.sessionTimestamp / 100.0;
        track.push_back(p);
    }
    MapTrackController c = mapCtlWithTrack(track);
    // The span is 292540 - 243900 = 48640 ticks, or 486.4 s, which is 8:06.4. Using the last
    // session reading instead would give 48:43.9.
    EXPECT_EQ(c.trackTimeCaption(), "entire session (8:06.4)");
    EXPECT_EQ(c.durationText(), "8:06");

    // Trimmed to 45:00 onwards: the shown part lasts 2:05.4.
    auto config = mapCtlConfig(R"({"sessionEnable": true, "outputEnable": true, "startTime": "45:00"})");
    c.setConfiguration(config.get());
    c.applyTrim();
    // 45:00 is tick 270000, so the points at 280000 and 292540 remain, 12540 ticks or 125.4 s
    // apart.
    EXPECT_EQ(c.durationText(), "2:05");
    // The start is the configured limit, not the first remaining fix at 46:40. With no end
    // configured, the end is the last fix's record time, 2925.4 s.
    EXPECT_EQ(c.trackTimeCaption(), "from 45:00.0 to 48:45.4");
}

TEST(MapTrackController, CaptionFallsBackToTheTracksRecordTimes) {
    // Only an end configured: the start is the first fix's record time.
    auto config = mapCtlConfig(R"({"sessionEnable": true, "outputEnable": true, "endTime": "0:20.50"})");
    MapTrackController c;
    c.setTrack({mapCtlPoint(1234), mapCtlPoint(1500)});
    c.setSession(1);
    c.setConfiguration(config.get());
    c.applyTrim();
    EXPECT_TRUE(c.sessionHasTimeRange());
    // The configured end is shown as it stands, although the last fix is already at 15.0 s. The
    // start comes from tick 1234, 12.34 s, shown to the tenth.
    EXPECT_EQ(c.trackTimeCaption(), "from 0:12.3 to 0:20.5");
    c.setSession(std::nullopt);
    // Without a session there is no caption, and no new trim is needed for that.
    EXPECT_EQ(c.trackTimeCaption(), "");
}

TEST(MapTrackController, EndTimeStringRoundsToTenthsBeforeSplitting) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Rounding has to come before the split into minutes and seconds: 59.96 s becomes 600 tenths
    // and then 1:00.0, where the reverse order would give 0:60.0. The hours field appears at 3600
    // s.
    for (const Case& k : {Case{125.37, "2:05.4"}, Case{59.96, "1:00.0"}, Case{0.0, "0:00.0"}, Case{3600.04, "1:00:00.0"},
                          Case{119.949, "1:59.9"}}) {
        EXPECT_EQ(mapClockText(k.seconds), k.text) << k.seconds;
    }
    MapTrackController empty;
    EXPECT_EQ(empty.spanText(), "0:00.0");
    EXPECT_FALSE(empty.durationText());
}

TEST(MapTrackController, ThinsByDensityKeepingTheFirstPoint) {
    std::vector<GPSTrackPoint> track;
    for (std::uint32_t t : {0u, 50u, 190u, 200u, 410u}) track.push_back(mapCtlPoint(t + 1000));
    // The wanted gap is 200 ticks. 1050 and 1190 are too close to 1000, 1200 is exactly far
    // enough, and 1410 follows 210 ticks later.
    const auto kept = thinTrackPoints(track, MapPointDensity::s2);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].recordTimestamp, 1000u);
    EXPECT_EQ(kept[1].recordTimestamp, 1200u);
    EXPECT_EQ(kept[2].recordTimestamp, 1410u);
    EXPECT_EQ(thinTrackPoints(track, MapPointDensity::all).size(), 5u);
    // The whole track spans 410 ticks, less than the 1000 needed, so just the first point remains.
    EXPECT_EQ(thinTrackPoints(track, MapPointDensity::s10).size(), 1u);
}

TEST(MapTrackController, DensityChangeClampsTheCurrentIndex) {
    std::vector<GPSTrackPoint> track;
    for (std::uint32_t t = 0; t < 20; ++t) track.push_back(mapCtlPoint(1000 + t * 50));
    MapTrackController c = mapCtlWithTrack(track);
    c.navigateLast();
    EXPECT_EQ(c.currentPointIndex(), 19u);
    c.setDensity(MapPointDensity::s5);
    c.updateDisplayedPoints();
    // The points run from 1000 to 1950 in steps of 50. A gap of 500 keeps 1000 and 1500, while
    // 1950 is 450 short of qualifying again.
    ASSERT_EQ(c.displayedPoints().size(), 2u);
    // Index 19 no longer exists, so it is pulled back to the last displayed point.
    EXPECT_EQ(c.currentPointIndex(), 1u);
    c.navigateBackward();
    EXPECT_EQ(c.currentPointIndex(), 0u);
}

TEST(MapTrackController, AltitudeBucketsAndRuns) {
    // min 0, max 100: both ends at the minimum → 0, minimum to maximum → 16,
    // both at the maximum → 31, neither known → −1 (orange).
    MapTrackController c = mapCtlWithTrack({mapCtlPoint(1000, 0.0), mapCtlPoint(1100, 0.0), mapCtlPoint(1200, 100.0),
                                            mapCtlPoint(1300, 100.0), mapCtlPoint(1400), mapCtlPoint(1500)});
    ASSERT_TRUE(c.hasAltitudeData());
    // Six points make five segments, one fewer than the points.
    ASSERT_EQ(c.segmentColors().size(), 5u);
    const auto& runs = c.altitudePolylines();
    std::vector<int> buckets;
    for (const auto& r : runs) buckets.push_back(r.colorBucket);
    // Segment 3 (100, none) takes the known 100 → 31 and joins run 31.
    EXPECT_EQ(buckets, (std::vector<int>{0, 16, 31, -1}));
    // Segments 2 and 3 share bucket 31 and merge into one run over the points at 1200, 1300 and
    // 1400; a run has one coordinate more than it has segments.
    EXPECT_EQ(runs[2].coordinates.size(), 3u);
    // The ids follow the position in the list, so they are unique within one set of runs.
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].id, static_cast<int>(i));
    EXPECT_EQ(runs[3].color, trackOrange());
    EXPECT_EQ(c.segmentColors()[4], trackOrange());
    EXPECT_EQ(runs[0].color, (TrackColor{0, 0, 255}));
    EXPECT_EQ(runs[2].color, (TrackColor{255, 0, 0}));
}

TEST(MapTrackController, EqualAltitudesMakeOneMiddleRunAndNoAltitudeIsOrange) {
    MapTrackController equal = mapCtlWithTrack({mapCtlPoint(1000, 50.0), mapCtlPoint(1100, 50.0), mapCtlPoint(1200, 50.0)});
    ASSERT_EQ(equal.altitudePolylines().size(), 1u);
    // With minimum and maximum equal there is no range to divide by, so the middle bucket is used
    // for the whole track.
    EXPECT_EQ(equal.altitudePolylines()[0].colorBucket, 16);
    EXPECT_EQ(equal.altitudePolylines()[0].color, trackColorFromHSB((240.0 - 240.0 * 16 / 31) / 360, 1, 1));

    MapTrackController none = mapCtlWithTrack({mapCtlPoint(1000), mapCtlPoint(1100), mapCtlPoint(1200)});
    // Forced on to show that recomputing the colours clears it when no point has an altitude.
    none.colorByAltitude = true;
    none.recomputeSegmentColors();
    EXPECT_FALSE(none.hasAltitudeData());
    EXPECT_FALSE(none.colorByAltitude);
    EXPECT_TRUE(none.altitudePolylines().empty());
    EXPECT_EQ(none.segmentColors(), std::vector<TrackColor>(2, trackOrange()));

    MapTrackController one = mapCtlWithTrack({mapCtlPoint(1000, 3.0)});
    EXPECT_TRUE(one.segmentColors().empty());
    const auto region = one.fitRegion();
    ASSERT_TRUE(region);
    // A single point has no extent, so the region gets a minimum span in place of zero, which
    // could not be displayed.
    EXPECT_DOUBLE_EQ(region->latitudeSpan, 0.002);
    EXPECT_DOUBLE_EQ(region->longitudeSpan, 0.002);
}

TEST(MapTrackController, PalettesAndLegend) {
    EXPECT_EQ(altitudeBucketColor(0, AltitudeColorPalette::greenToRed, 0, 0), (TrackColor{0, 255, 0}));
    EXPECT_EQ(altitudeBucketColor(31, AltitudeColorPalette::blueToGreen, 0, 0), (TrackColor{0, 255, 0}));
    // The last two arguments are the hues at the low and high end and matter for the custom
    // palette: bucket 0 takes hue 60, which is yellow. The fixed palettes here are given zeros.
    EXPECT_EQ(altitudeBucketColor(0, AltitudeColorPalette::custom, 60, 300), (TrackColor{255, 255, 0}));
    EXPECT_EQ(altitudeBucketColor(-1, AltitudeColorPalette::grayscale, 0, 0), trackOrange());
    const auto grey = altitudeLegendColors(AltitudeColorPalette::grayscale, 0, 0);
    ASSERT_EQ(grey.size(), 17u);
    // The grey scale starts at a dark grey instead of black.
    EXPECT_EQ(grey.front(), (TrackColor{77, 77, 77}));
    EXPECT_EQ(grey.back(), (TrackColor{255, 255, 255}));
    EXPECT_EQ(altitudeLegendColors(AltitudeColorPalette::cyanToOrange, 0, 0).front(), (TrackColor{0, 255, 255}));
}

TEST(MapTrackController, SteppingStopsAtTheEndsAndPublishesRecordTime) {
    MapTrackController c = mapCtlWithTrack({mapCtlPoint(1000), mapCtlPoint(1100), mapCtlPoint(1200)});
    EXPECT_EQ(c.currentPointIndex(), 0u);
    EXPECT_FALSE(c.canStepBackward());
    c.navigateBackward();
    EXPECT_EQ(c.currentPointIndex(), 0u);
    c.navigateForward();
    EXPECT_EQ(c.currentPointIndex(), 1u);
    // The shared selection carries the record time, tick 1100 as 11.0 s; the session clock would
    // have given 1.0. The manager is one object for the whole process, so its value outlasts this
    // test.
    EXPECT_EQ(TimeSelectionManager::shared().selectedTimestamp(), 11.0);
    EXPECT_EQ(TimeSelectionManager::shared().selectionSource(), TimeSelectionManager::SelectionSource::map);
    ASSERT_TRUE(c.timeSelectedCoordinate());
    EXPECT_EQ(c.timeSelectedCourse(), 110.0);
    c.navigateLast();
    c.navigateForward();
    // One more step at the last point changes nothing, just as stepping back at the first did.
    EXPECT_EQ(c.currentPointIndex(), 2u);
    EXPECT_FALSE(c.canStepForward());
}

TEST(MapTrackController, FollowsTheCursorByNearestRecordTime) {
    // Record order steps back in time once: the search still finds the
    // nearest point in time.
    auto a = mapCtlPoint(1000), b = mapCtlPoint(1200), late = mapCtlPoint(1400), back = mapCtlPoint(1100);
    MapTrackController c = mapCtlWithTrack({a, b, late, back}, MapPointDensity::s2);
    // The search covers the whole active track, not just the thinned points, so `back` can be
    // found although it is not displayed.
    c.handleTimeSelection(11.05, 1);  // halfway 11.0/11.1 → the earlier, 11.0 (back)
    ASSERT_TRUE(c.timeSelectedCoordinate());
    EXPECT_EQ(c.timeSelectedCourse(), back.course);
    // s2 shows 10.0, 12.0, 14.0: `back` is not among them, so the displayed
    // point nearest its time is current, the first of the two as near.
    ASSERT_EQ(c.displayedPoints().size(), 3u);
    // The displayed index follows the time of the point found, not the cursor. 11.0 is equally far
    // from 10.0 and 12.0, so the first wins; the cursor at 11.05 would itself be nearer to 12.0.
    EXPECT_EQ(c.currentPointIndex(), 0u);
    c.handleTimeSelection(11.6, 1);
    // 11.6 is 0.4 s from `b` and 0.6 s from `back`. Times beyond either end, as in the next two
    // steps, settle on the outermost point.
    EXPECT_EQ(c.timeSelectedCourse(), b.course);
    EXPECT_EQ(c.currentPointIndex(), 1u);
    c.handleTimeSelection(99.0, 1);
    EXPECT_EQ(c.timeSelectedCourse(), late.course);
    EXPECT_EQ(c.currentPointIndex(), 2u);
    c.handleTimeSelection(0.0, 1);
    EXPECT_EQ(c.timeSelectedCourse(), a.course);
    EXPECT_EQ(c.currentPointIndex(), 0u);
    // Another session's time removes the plane and keeps the index.
    c.handleTimeSelection(12.0, 2);
    EXPECT_FALSE(c.timeSelectedCoordinate());
    EXPECT_EQ(c.currentPointIndex(), 0u);
}

TEST(MapTrackController, SelectionAndCard) {
    MapTrackController c = mapCtlWithTrack({mapCtlPoint(1000), mapCtlPoint(1100)});
    c.selectDisplayedPoint(1);
    EXPECT_EQ(c.currentPointIndex(), 1u);
    ASSERT_TRUE(c.selectedPoint());
    // Selecting a point does not open its card; that takes the separate call below.
    EXPECT_FALSE(c.showPointInfo());
    std::uint32_t askedTicks = 0;
    c.showInfoForSelectedPoint([&](int session, std::uint32_t ticks) {
        askedTicks = ticks;
        TrackPointDetail d;
        // Multiplying by the session number makes the result 9 just when session 1 was passed to
        // the lookup.
        d.numSatellites = session * 9;
        return d;
    });
    EXPECT_EQ(askedTicks, 100u);  // the session clock: details are looked up by session time
    EXPECT_TRUE(c.showPointInfo());
    EXPECT_EQ(c.selectedPointDetail()->numSatellites, 9);
    c.closeInfo();
    EXPECT_FALSE(c.showPointInfo());
    // Closing the card leaves the point selected.
    EXPECT_TRUE(c.selectedPoint());
}

TEST(MapTrackController, CardLinesShowTimeValuesAndPosition) {
    GPSTrackPoint p = mapCtlPoint(7546);  // record 75.46 s
    p.coordinate = {47.123456, 8.5};
    TrackPointDetail d;
    d.altitude = 100.0;
    d.speed = 10.0;
    d.escCurrent = 12.34;
    d.escRPM = 5200;
    d.numSatellites = 9;
    d.hdop = 0.8;
    MapPointCardLines lines = mapPointCardLines(p, d);
    EXPECT_EQ(lines.time, "1:15.5");  // 75.46 s, rounded to the tenth
    // 100 m is 328.08 ft and 10 m/s is 22.37 mph, both shown as whole numbers, with the metric
    // value in brackets to one decimal.
    EXPECT_EQ(lines.values, (std::vector<QString>{"328 ft  (100.0 m)", "22 mph  (10.0 m/s)", "12.3 A", "5200 RPM"}));
    EXPECT_EQ(lines.satellites, QString("9 sats  HDOP 0.8"));
    EXPECT_EQ(lines.coordinates, QString::fromUtf8("47.12346°, 8.50000°"));
    d.hdop.reset();
    EXPECT_EQ(mapPointCardLines(p, d).satellites, QString("9 sats"));
    lines = mapPointCardLines(p, std::nullopt);
    // Without details the card has no value lines and no satellite line, rather than lines with
    // zeros.
    EXPECT_TRUE(lines.values.empty());
    EXPECT_FALSE(lines.satellites);
}

TEST(MapTrackController, OffersEnabledSessionsWithValidGPS) {
    auto config = std::make_unique<ConfigurationManager>();
    config->loadConfigurationDocument(
        parseJsonDocument(R"({"version": "1", "sessionControl": {"3": {"sessionEnable": false, "outputEnable": false}}})"),
        std::nullopt);
    // Session 2 has no valid GPS, 3 is disabled by the configuration, and 4 has no entry in the
    // validity map, which counts as not valid. Session 1 is not configured and so counts as
    // enabled.
    EXPECT_EQ(mapGPSSessionNumbers({1, 2, 3, 4}, {{1, true}, {2, false}, {3, true}}, config.get()),
              (std::vector<int>{1}));
}

// The colour bar's ends are the altitudes the colours run between, in the
// page's unit.
TEST(MapTrackController, ColourBarEndsAreAltitudesInThePagesUnit) {
    std::vector<GPSTrackPoint> track;
    for (int i = 0; i < 4; ++i) {
        GPSTrackPoint p = mapCtlPoint(1000 + 100 * i);
        p.altitude = 600.0 + 10.0 * i;
        track.push_back(p);
    }
    MapTrackController c = mapCtlWithTrack(track);
    c.colorByAltitude = true;
    // The helper has already trimmed once; this second pass runs with altitude colouring on.
    c.applyTrim();
    ASSERT_TRUE(c.altitudeRange());
    EXPECT_EQ(c.altitudeRange()->first, 600.0);
    EXPECT_EQ(c.altitudeRange()->second, 630.0);
    EXPECT_EQ(mapAltitudeLegendText(c.altitudeRange()->first, true), "600 m");
    // 630 m is 2066.93 ft, rounded to a whole foot.
    EXPECT_EQ(mapAltitudeLegendText(c.altitudeRange()->second, false), "2067 ft");
    // A small negative altitude rounds to zero and must not be shown as "-0 m".
    EXPECT_EQ(mapAltitudeLegendText(-0.2, true), "0 m");
    EXPECT_FALSE(mapImageryUnavailableText().contains(QLatin1Char('\n')));
}

/*
 * Prepares a recorded GPS track for the map and ties the map's cursor to the shared time
 * selection. applyTrim() rebuilds the derived state from track_: the active points, their time
 * order, the thinned points for display and the altitude colours. Stepping moves
 * currentPointIndex_, an index into the displayed points, and publishes the time of the point
 * reached; handleTimeSelection() goes the other way, from a time to the nearest active point and
 * then to a displayed one. The free functions do the calculations without touching controller
 * state.
 */
#include "model/map/MapTrackController.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "Core/Payloads/RawReadings.hpp"
#include "model/time/TimeFormat.hpp"
#include "model/time/TimeSelectionManager.hpp"

namespace veltrana::app {

TrackColor trackColorFromHSB(double hue, double saturation, double brightness)
{
    // Hue is measured in turns and wraps, so -0.25 becomes 0.75 and 1.0 becomes 0.
    hue = hue - std::floor(hue);
    const double c = brightness * saturation;
    const double h = hue * 6.0;
    const double x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    // Each sixth of the circle has one full channel, one partial and one empty. Blue at 240/360
    // gives h = 4 and x = 0, so case 4 sets b alone. The remainder covers a tiny negative hue that
    // rounds up to exactly 1.0 and would give 6.
    switch (static_cast<int>(h) % 6) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
    }
    // The same amount is added to every channel to reach the wanted brightness; with saturation 0
    // all three are equal, which gives grey.
    const double m = brightness - c;
    auto channel = [m](double v) { return static_cast<int>(std::lround(std::clamp(v + m, 0.0, 1.0) * 255.0)); };
    return {channel(r), channel(g), channel(b)};
}

TrackColor trackOrange() { return {255, 149, 0}; }

// Hues are in degrees for the lowest and highest altitude, and low may be the larger number. No
// value means the palette varies brightness instead of hue.
std::optional<PaletteHues> altitudePaletteHues(AltitudeColorPalette palette, double customLowHue,
                                               double customHighHue)
{
    switch (palette) {
    case AltitudeColorPalette::blueToRed: return PaletteHues{240, 0};
    case AltitudeColorPalette::greenToRed: return PaletteHues{120, 0};
    case AltitudeColorPalette::cyanToOrange: return PaletteHues{180, 30};
    case AltitudeColorPalette::blueToGreen: return PaletteHues{240, 120};
    case AltitudeColorPalette::grayscale: return std::nullopt;
    case AltitudeColorPalette::custom: return PaletteHues{customLowHue, customHighHue};
    }
    return std::nullopt;
}

TrackColor altitudeFractionColor(double fraction, AltitudeColorPalette palette, double customLowHue,
                                 double customHighHue)
{
    const std::optional<PaletteHues> hues = altitudePaletteHues(palette, customLowHue, customHighHue);
    // Brightness runs from 0.3 to 1, so the lowest altitude is dark grey rather than black.
    if (!hues) return trackColorFromHSB(0, 0, 0.3 + 0.7 * fraction);
    // Interpolates straight between the two numbers, not by the shorter way round the circle:
    // cyanToOrange at 0.5 is 180 - 150 * 0.5 = 105 degrees.
    return trackColorFromHSB((hues->low + (hues->high - hues->low) * fraction) / 360.0, 1, 1);
}

TrackColor altitudeBucketColor(int bucket, AltitudeColorPalette palette, double customLowHue, double customHighHue)
{
    // A negative bucket marks a segment with no altitude at either end.
    if (bucket < 0) return trackOrange();
    // Buckets run from 0 to 31, so dividing by 31 gives the top bucket the palette's exact high
    // end.
    return altitudeFractionColor(std::min(bucket / 31.0, 1.0), palette, customLowHue, customHighHue);
}

std::vector<TrackColor> altitudeLegendColors(AltitudeColorPalette palette, double customLowHue, double customHighHue)
{
    std::vector<TrackColor> colors;
    // Seventeen samples in steps of 1/16 include both ends of the palette.
    for (int i = 0; i <= 16; ++i)
        colors.push_back(altitudeFractionColor(std::min(i * 0.0625, 1.0), palette, customLowHue, customHighHue));
    return colors;
}

std::optional<MapRegion> trackFitRegion(const std::vector<GPSTrackPoint>& points)
{
    if (points.empty()) return std::nullopt;
    double minLat = points.front().coordinate.latitude, maxLat = minLat;
    double minLon = points.front().coordinate.longitude, maxLon = minLon;
    for (const GPSTrackPoint& p : points) {
        minLat = std::min(minLat, p.coordinate.latitude);
        maxLat = std::max(maxLat, p.coordinate.latitude);
        minLon = std::min(minLon, p.coordinate.longitude);
        maxLon = std::max(maxLon, p.coordinate.longitude);
    }
    // The factor 1.3 leaves 15 percent of the span free on each side. The floor of 0.002 degrees
    // keeps a single point or a standing track from giving a region of zero size.
    return MapRegion{{(minLat + maxLat) / 2, (minLon + maxLon) / 2},
                     std::max((maxLat - minLat) * 1.3, 0.002),
                     std::max((maxLon - minLon) * 1.3, 0.002)};
}

QString mapClockText(double seconds)
{
    return TimeFormat::mmssT(seconds);
}

std::optional<double> mapTrackSpanSeconds(const std::vector<GPSTrackPoint>& points)
{
    if (points.size() < 2) return std::nullopt;
    // Takes the extremes by timestamp, because the first and last records need not be the earliest
    // and latest.
    auto [first, last] = std::minmax_element(points.begin(), points.end(), [](const auto& a, const auto& b) {
        return a.recordTimestamp < b.recordTimestamp;
    });
    const double span = recordSeconds(*last) - recordSeconds(*first);
    // Written as a negation so that NaN is refused along with zero.
    if (!(span > 0)) return std::nullopt;
    return span;
}

double mapDensityInterval(MapPointDensity density)
{
    switch (density) {
    case MapPointDensity::all: return 0;
    case MapPointDensity::s1: return 1;
    case MapPointDensity::s2: return 2;
    case MapPointDensity::s5: return 5;
    case MapPointDensity::s10: return 10;
    }
    return 0;
}

std::vector<GPSTrackPoint> thinTrackPoints(const std::vector<GPSTrackPoint>& points, MapPointDensity density)
{
    const double interval = mapDensityInterval(density);
    // An interval of 0 stands for full density and returns the points unchanged.
    if (interval <= 0) return points;
    std::vector<GPSTrackPoint> kept;
    // Minus infinity makes the first point pass the interval test whatever its time.
    double lastKept = -std::numeric_limits<double>::infinity();
    for (const GPSTrackPoint& point : points) {
        const double t = recordSeconds(point);
        // Distance is measured from the last kept point, not from a fixed grid: at 2 s, times 0,
        // 1, 2, 3 and 4.5 keep 0, 2 and 4.5. The track's last point can therefore be left out.
        if (t - lastKept >= interval) {
            kept.push_back(point);
            lastKept = t;
        }
    }
    return kept;
}

// Binary search that needs timeOrder sorted by the points' time. The result is an index into
// points, not into timeOrder.
std::optional<std::size_t> nearestPointInTime(const std::vector<GPSTrackPoint>& points,
                                              const std::vector<std::size_t>& timeOrder, double seconds)
{
    if (timeOrder.empty()) return std::nullopt;
    // hi starts on the last entry, so a time after the whole track ends there and lo is always a
    // valid position.
    std::size_t lo = 0, hi = timeOrder.size() - 1;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (recordSeconds(points[timeOrder[mid]]) < seconds)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The search stops at the first time not before the target, so the neighbour before it may be
    // closer. A tie goes to the earlier point: for 15 s among 0, 10 and 20, the search lands on 20
    // and steps back to 10.
    if (lo > 0 && std::fabs(recordSeconds(points[timeOrder[lo]]) - seconds) >=
                      std::fabs(recordSeconds(points[timeOrder[lo - 1]]) - seconds))
        --lo;
    return timeOrder[lo];
}

MapPointCardLines mapPointCardLines(const GPSTrackPoint& point, const std::optional<TrackPointDetail>& detail)
{
    MapPointCardLines lines;
    lines.time = TimeFormat::mmssT(recordSeconds(point));
    // Each reading is optional and adds a line only when present, so the card has no empty rows.
    // An altitude of 100 m reads "328 ft  (100.0 m)".
    if (detail) {
        if (detail->altitude)
            lines.values.push_back(QString::asprintf("%.0f ft  (%.1f m)", *detail->altitude * 3.28084, *detail->altitude));
        if (detail->speed)
            lines.values.push_back(QString::asprintf("%.0f mph  (%.1f m/s)", *detail->speed * 2.23694, *detail->speed));
        if (detail->escCurrent) lines.values.push_back(QString::asprintf("%.1f A", *detail->escCurrent));
        if (detail->escRPM) lines.values.push_back(QString::asprintf("%d RPM", *detail->escRPM));
        // HDOP appears only beside a satellite count; without a count it is not shown.
        if (detail->numSatellites)
            lines.satellites = detail->hdop ? QString::asprintf("%d sats  HDOP %.1f", *detail->numSatellites, *detail->hdop)
                                            : QString::asprintf("%d sats", *detail->numSatellites);
    }
    lines.coordinates = QString::asprintf("%.5f°, %.5f°", point.coordinate.latitude, point.coordinate.longitude);
    return lines;
}

std::vector<int> mapGPSSessionNumbers(const std::vector<int>& sessionNumbers, const std::map<int, bool>& gpsValidity,
                                      const ConfigurationManager* config)
{
    std::vector<int> offered;
    for (int number : sessionNumbers) {
        auto valid = gpsValidity.find(number);
        // A session with no validity entry is treated as one without GPS.
        if (valid == gpsValidity.end() || !valid->second) continue;
        // Without a configuration no session counts as disabled.
        if (config && !config->isSessionEnabled(number)) continue;
        offered.push_back(number);
    }
    return offered;
}

// Only stores the choice. Colours already computed keep the old palette until
// recomputeSegmentColors() runs again, as it does in applyTrim().
void MapTrackController::setPalette(AltitudeColorPalette palette, double customLowHue, double customHighHue)
{
    palette_ = palette;
    customLowHue_ = customLowHue;
    customHighHue_ = customHighHue;
}

void MapTrackController::applyTrim()
{
    // Trimming needs both a session and a configuration to ask for its range; if either is
    // missing, the whole track is active.
    if (!trimTrack || !session_ || !config_) {
        activeTrackPoints_ = track_;
    } else {
        activeTrackPoints_.clear();
        for (const GPSTrackPoint& point : track_)
            if (config_->isTimestampInRange(*session_, point.recordTimestamp)) activeTrackPoints_.push_back(point);
    }
    // Record order is not always time order (a log's clock may step back),
    // so the cursor search keeps its own order.
    activeTimeOrder_.resize(activeTrackPoints_.size());
    // Sorts indices rather than points, so the line is still drawn in record order. The stable
    // sort keeps points with equal timestamps in that order too.
    std::iota(activeTimeOrder_.begin(), activeTimeOrder_.end(), std::size_t{0});
    std::stable_sort(activeTimeOrder_.begin(), activeTimeOrder_.end(), [this](std::size_t a, std::size_t b) {
        return activeTrackPoints_[a].recordTimestamp < activeTrackPoints_[b].recordTimestamp;
    });
    // The cursor goes to the first point before the display list is rebuilt, because
    // updateDisplayedPoints() checks the index against the new list.
    currentPointIndex_ = activeTrackPoints_.empty() ? std::nullopt : std::optional<std::size_t>(0);
    updateDisplayedPoints();
    recomputeSegmentColors();
}

void MapTrackController::updateDisplayedPoints()
{
    displayedPoints_ = thinTrackPoints(activeTrackPoints_, density_);
    // An index past the thinner list would mark nothing and block stepping.
    if (currentPointIndex_) {
        // The clamp keeps the index valid but not on the same point: index 40 with ten points left
        // becomes 9, the last one.
        if (displayedPoints_.empty())
            currentPointIndex_.reset();
        else
            currentPointIndex_ = std::min(*currentPointIndex_, displayedPoints_.size() - 1);
    }
}

// Colours the n - 1 segments between n active points. segmentColors_ has one entry per segment,
// while altitudePolylines_ joins neighbouring segments of the same bucket into one run, so fewer
// lines need drawing. It uses the active points, so thinning does not change the colours.
void MapTrackController::recomputeSegmentColors()
{
    const std::size_t n = activeTrackPoints_.size();
    altitudePolylines_.clear();
    segmentColors_.clear();
    // Also switches colorByAltitude off, so a track without altitudes is not left in a mode it has
    // no data for. Altitudes in a later track do not switch it on again here.
    auto clearColouring = [this] {
        hasAltitudeData_ = false;
        altitudeRange_.reset();
        colorByAltitude = false;
    };
    if (n < 2) {
        clearColouring();
        return;
    }
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    for (const GPSTrackPoint& p : activeTrackPoints_) {
        if (!p.altitude) continue;
        minimum = std::min(minimum, *p.altitude);
        maximum = std::max(maximum, *p.altitude);
    }
    // True only when no point had an altitude and both limits kept their starting infinities. The
    // segments become orange and no runs are built.
    if (minimum > maximum) {
        segmentColors_.assign(n - 1, trackOrange());
        clearColouring();
        return;
    }
    hasAltitudeData_ = true;
    altitudeRange_ = std::make_pair(minimum, maximum);
    const double range = maximum - minimum;
    // Uses the mean altitude of the segment's two ends, or the one that is known. With a range of
    // 100 to 420 m, ends at 200 and 220 give 110 / 320 * 32 = bucket 11. The very top works out as
    // 32 and is capped at 31.
    auto bucketOf = [&](std::size_t i) {
        const auto& a = activeTrackPoints_[i].altitude;
        const auto& b = activeTrackPoints_[i + 1].altitude;
        if (!a && !b) return -1;
        const double altitude = a && b ? (*a + *b) / 2 : (a ? *a : *b);
        // A level track would divide by zero, so it takes a middle bucket.
        if (range <= 0) return 16;
        return std::min(static_cast<int>((altitude - minimum) / range * 32), 31);
    };
    auto colorOf = [this](int bucket) { return altitudeBucketColor(bucket, palette_, customLowHue_, customHighHue_); };

    segmentColors_.reserve(n - 1);
    AltitudePolylineRun run;
    // The first segment opens the first run before the loop; the check for n < 2 above guarantees
    // that it exists.
    run.colorBucket = bucketOf(0);
    run.coordinates = {activeTrackPoints_[0].coordinate, activeTrackPoints_[1].coordinate};
    segmentColors_.push_back(colorOf(run.colorBucket));
    // Moves the run out, so the caller must assign a fresh one before using it again. The id is
    // the run's position in the list.
    auto close = [&] {
        run.id = static_cast<int>(altitudePolylines_.size());
        run.color = colorOf(run.colorBucket);
        altitudePolylines_.push_back(std::move(run));
    };
    // Segment j joins points j and j + 1, so the loop ends with j + 1 on the last point.
    for (std::size_t j = 1; j + 1 < n; ++j) {
        const int bucket = bucketOf(j);
        segmentColors_.push_back(colorOf(bucket));
        if (bucket == run.colorBucket) {
            run.coordinates.push_back(activeTrackPoints_[j + 1].coordinate);
        } else {
            close();
            run = AltitudePolylineRun{};
            run.colorBucket = bucket;
            // The new run repeats point j, where the previous run ended, so the lines meet without
            // a gap. Four points with buckets 5, 5 and 9 give the runs 0-1-2 and 2-3.
            run.coordinates = {activeTrackPoints_[j].coordinate, activeTrackPoints_[j + 1].coordinate};
        }
    }
    // The loop closes a run only when the bucket changes, so the last one is still open here.
    close();
}

void MapTrackController::resetSelection()
{
    selectedPoint_.reset();
    selectedPointDetail_.reset();
    showPointInfo_ = false;
    currentPointIndex_.reset();
}

void MapTrackController::resetForSessionChange()
{
    resetSelection();
    // resetSelection() leaves the time marker alone, so it is cleared separately.
    timeSelectedCoordinate_.reset();
    timeSelectedCourse_.reset();
    altitudePolylines_.clear();
    segmentColors_.clear();
    hasAltitudeData_ = false;
}

void MapTrackController::navigateFirst()
{
    if (displayedPoints_.empty()) return;
    currentPointIndex_ = 0;
    navigateToPoint(displayedPoints_[0]);
}

void MapTrackController::navigateBackward()
{
    if (!canStepBackward()) return;
    // The index is dereferenced and lowered without a further check, so canStepBackward() has to
    // be false without a cursor and at the first point.
    const std::size_t index = std::min(*currentPointIndex_ - 1, displayedPoints_.size() - 1);
    currentPointIndex_ = index;
    navigateToPoint(displayedPoints_[index]);
}

bool MapTrackController::canStepForward() const
{
    // Signed arithmetic lets a missing cursor be -1 and keeps an empty list's size minus one from
    // wrapping. With no cursor, three points allow a step (-1 < 2) and an empty list does not (-1
    // < -1).
    const long long index = currentPointIndex_ ? static_cast<long long>(*currentPointIndex_) : -1;
    return index < static_cast<long long>(displayedPoints_.size()) - 1;
}

void MapTrackController::navigateForward()
{
    // Without a cursor, the first step forward goes to the first point.
    if (!currentPointIndex_) {
        navigateFirst();
        return;
    }
    if (!canStepForward()) return;
    currentPointIndex_ = *currentPointIndex_ + 1;
    navigateToPoint(displayedPoints_[*currentPointIndex_]);
}

void MapTrackController::navigateLast()
{
    if (displayedPoints_.empty()) return;
    currentPointIndex_ = displayedPoints_.size() - 1;
    navigateToPoint(displayedPoints_.back());
}

void MapTrackController::publish(const GPSTrackPoint& point) const
{
    // A time means something only within its session, so nothing is published without one.
    if (session_)
        TimeSelectionManager::shared().selectTime(recordSeconds(point), *session_,
                                                  TimeSelectionManager::SelectionSource::map);
}

// Stepping closes any open card and moves the time marker, whereas selectPoint() sets a selected
// point and leaves the marker to the time selection.
void MapTrackController::navigateToPoint(const GPSTrackPoint& point)
{
    selectedPoint_.reset();
    selectedPointDetail_.reset();
    showPointInfo_ = false;
    timeSelectedCoordinate_ = point.coordinate;
    timeSelectedCourse_ = point.course;
    publish(point);
}

void MapTrackController::selectDisplayedPoint(std::size_t index)
{
    if (index >= displayedPoints_.size()) return;
    currentPointIndex_ = index;
    selectPoint(displayedPoints_[index]);
}

void MapTrackController::selectPoint(const GPSTrackPoint& point)
{
    selectedPoint_ = point;
    // The card and its detail belong to the previously selected point, so both go before the new
    // time is published.
    showPointInfo_ = false;
    selectedPointDetail_.reset();
    publish(point);
}

void MapTrackController::showInfoForSelectedPoint(const std::function<TrackPointDetail(int, std::uint32_t)>& fetch)
{
    if (!selectedPoint_) return;
    // The detail is fetched only when the card is opened, not on selection, and is stored before
    // the card is marked as shown.
    selectedPointDetail_ = fetch(session_.value_or(0), selectedPoint_->sessionTimestamp);
    showPointInfo_ = true;
}

void MapTrackController::closeInfo()
{
    showPointInfo_ = false;
    selectedPointDetail_.reset();
}

void MapTrackController::handleTimeSelection(std::optional<double> seconds, std::optional<int> selectionSession)
{
    // A time from another session has no place on this track, so the marker goes; the cursor stays
    // where it was.
    if (!seconds || !selectionSession || !session_ || *session_ != *selectionSession) {
        timeSelectedCoordinate_.reset();
        timeSelectedCourse_.reset();
        return;
    }
    // Searches the active points, not the thinned ones, so the marker stays as exact as the record
    // at any display density.
    const std::optional<std::size_t> nearest = nearestPointInTime(activeTrackPoints_, activeTimeOrder_, *seconds);
    if (!nearest) return;
    const GPSTrackPoint& point = activeTrackPoints_[*nearest];
    timeSelectedCoordinate_ = point.coordinate;
    timeSelectedCourse_ = point.course;
    if (displayedPoints_.empty()) {
        currentPointIndex_.reset();
        return;
    }
    // The cursor indexes the displayed points, so the point found has to be looked up again in
    // that list.
    auto same = std::find(displayedPoints_.begin(), displayedPoints_.end(), point);
    if (same != displayedPoints_.end()) {
        currentPointIndex_ = static_cast<std::size_t>(same - displayedPoints_.begin());
        return;
    }
    // The point was thinned out, so the cursor takes the displayed point closest in time. A full
    // scan is used because the list is in record order, which need not be time order. For a point
    // at 7 s among 0, 5 and 10, the distances are 7, 2 and 3, so index 1 wins; on a tie the first
    // stays.
    std::size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < displayedPoints_.size(); ++i) {
        const double distance = std::fabs(recordSeconds(displayedPoints_[i]) - recordSeconds(point));
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    currentPointIndex_ = best;
}

std::optional<ConfigurationManager::SessionTimeRange> MapTrackController::sessionRange() const
{
    if (!session_ || !config_) return std::nullopt;
    return config_->getSessionTimeRange(*session_);
}

bool MapTrackController::sessionHasTimeRange() const
{
    const auto range = sessionRange();
    // One configured bound is enough; the other may be open.
    return range && (range->start || range->end);
}

std::optional<QString> MapTrackController::rangeStartText() const
{
    const auto range = sessionRange();
    if (!range) return std::nullopt;
    return TimeFormat::sessionBound(range->start);
}

std::optional<QString> MapTrackController::rangeEndText() const
{
    const auto range = sessionRange();
    if (!range) return std::nullopt;
    return TimeFormat::sessionBound(range->end);
}

QString mapImageryUnavailableText()
{
    return QStringLiteral("Map imagery could not be loaded (offline?): the track is shown on a plain grid.");
}

QString mapAltitudeLegendText(double metres, bool metric)
{
    const double value = metric ? metres : metres * kFeetPerMetre;
    // NaN and infinity have no useful number to show, so a dash stands in without a unit.
    if (!std::isfinite(value)) return QStringLiteral("\u2014");
    QString text = QString::number(value, 'f', 0);
    // A small negative height such as -0.3 rounds to "-0", so the sign is removed.
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text + (metric ? QStringLiteral(" m") : QStringLiteral(" ft"));
}

QString MapTrackController::spanText() const
{
    // The session clock of a log cut from a longer recording does not start
    // at zero, so its last time is not how long the session ran.
    return mapClockText(mapTrackSpanSeconds(track_).value_or(0.0));
}

std::optional<QString> MapTrackController::durationText() const
{
    // Measures the active points, so trimming shortens it, while spanText() measures the whole
    // track.
    const std::optional<double> span = mapTrackSpanSeconds(activeTrackPoints_);
    if (!span) return std::nullopt;
    return TimeFormat::mmss(*span);
}

QString MapTrackController::trackTimeCaption() const
{
    if (!session_) return {};
    // The bounds are named only when trimming is on and at least one is set; otherwise a loaded
    // track is described as the entire session, and an empty one gets no caption.
    if (trimTrack && sessionHasTimeRange()) {
        // Missing bounds are the track's own ends on the record clock, the
        // clock the configured bounds are read on.
        const QString start = rangeStartText().value_or(
            track_.empty() ? QStringLiteral("0:00.0") : mapClockText(recordSeconds(track_.front())));
        const QString end =
            rangeEndText().value_or(track_.empty() ? spanText() : mapClockText(recordSeconds(track_.back())));
        return QStringLiteral("from ") + start + QStringLiteral(" to ") + end;
    }
    if (!track_.empty()) return QStringLiteral("entire session (") + spanText() + QStringLiteral(")");
    return {};
}

std::vector<GeoCoordinate> MapTrackController::trackCoordinates() const
{
    std::vector<GeoCoordinate> coordinates;
    coordinates.reserve(activeTrackPoints_.size());
    // Taken from the active points, so the line keeps its full shape when the displayed points are
    // thinned.
    for (const GPSTrackPoint& p : activeTrackPoints_) coordinates.push_back(p.coordinate);
    return coordinates;
}

}  // namespace veltrana::app

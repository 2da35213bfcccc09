#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/session/MapTrack.hpp"
#include "model/telemetry/TelemetryEnums.hpp"

namespace veltrana::app {

// An sRGB colour of the track drawing, kept free of QtGui so that the
// colouring is computed and tested headless.
struct TrackColor {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const TrackColor&) const = default;
};

// Hue, saturation and brightness on 0–1 scales.
TrackColor trackColorFromHSB(double hue, double saturation, double brightness);
// The desktop's orange: the track without altitude colours and unknown altitudes.
TrackColor trackOrange();

// The palette's hues in degrees at the lowest and the highest altitude;
// none for the grey ramp.
struct PaletteHues {
    double low = 0.0;
    double high = 0.0;
};
std::optional<PaletteHues> altitudePaletteHues(AltitudeColorPalette palette, double customLowHue,
                                               double customHighHue);
// The colour at a fraction 0–1 of the altitude range.
TrackColor altitudeFractionColor(double fraction, AltitudeColorPalette palette, double customLowHue,
                                 double customHighHue);
// The colour of an altitude bucket 0–31; orange for a negative bucket.
TrackColor altitudeBucketColor(int bucket, AltitudeColorPalette palette, double customLowHue, double customHighHue);
// The legend's 17 gradient stops, low to high.
// The map's one line when the background imagery could not be loaded.
QString mapImageryUnavailableText();
// An end of the altitude colour bar in the page's unit ("1968 ft", "600 m").
QString mapAltitudeLegendText(double metres, bool metric);
std::vector<TrackColor> altitudeLegendColors(AltitudeColorPalette palette, double customLowHue, double customHighHue);

// One stretch of the track in one colour; neighbouring runs share their
// boundary point.
struct AltitudePolylineRun {
    int id = 0;
    std::vector<GeoCoordinate> coordinates;
    TrackColor color;
    int colorBucket = -1;  // 0–31, −1 for an unknown altitude
    bool operator==(const AltitudePolylineRun& other) const {
        return id == other.id && colorBucket == other.colorBucket && coordinates.size() == other.coordinates.size();
    }
};

// A map region: centre and spans in degrees.
struct MapRegion {
    GeoCoordinate center;
    double latitudeSpan = 0.0;
    double longitudeSpan = 0.0;
};

// The region showing every point with a 30 % margin, at least 0.002° each
// way; none for no points.
std::optional<MapRegion> trackFitRegion(const std::vector<GPSTrackPoint>& points);

// A point's time on the record clock, in seconds: the time base the grid
// and the shared cursor use.
inline double recordSeconds(const GPSTrackPoint& point) { return point.recordTimestamp / 100.0; }

// "m:ss.t" of a time rounded to tenths first, so 59.96 s reads 1:00.0.
QString mapClockText(double seconds);

// How long the points span on the record clock (latest less earliest, the
// clock may step back); nothing for fewer than two points or no span.
std::optional<double> mapTrackSpanSeconds(const std::vector<GPSTrackPoint>& points);

// The thinning interval in seconds; 0 for no thinning.
double mapDensityInterval(MapPointDensity density);
// The points kept by the density: the first, then each at least the
// interval after the last kept one (record clock).
std::vector<GPSTrackPoint> thinTrackPoints(const std::vector<GPSTrackPoint>& points, MapPointDensity density);

// Index of the point nearest in time to `seconds` (record clock) among
// points given by `timeOrder` (indices sorted by time); ties go to the
// earlier point. None for no points.
std::optional<std::size_t> nearestPointInTime(const std::vector<GPSTrackPoint>& points,
                                              const std::vector<std::size_t>& timeOrder, double seconds);

// The texts of a point's card: its time (record clock), the values found
// near it (each only when present; feet and metres, mph and m/s together)
// with the satellites line apart since it is drawn dimmer, and its position.
struct MapPointCardLines {
    QString time;
    std::vector<QString> values;
    std::optional<QString> satellites;
    QString coordinates;
};
MapPointCardLines mapPointCardLines(const GPSTrackPoint& point, const std::optional<TrackPointDetail>& detail);

// The sessions the map offers: those with valid GPS that the per-log
// configuration enables, in log order.
std::vector<int> mapGPSSessionNumbers(const std::vector<int>& sessionNumbers, const std::map<int, bool>& gpsValidity,
                                      const ConfigurationManager* config);

// The map page's track state: trimming, thinning, altitude colouring,
// stepping, selection and following the shared cursor. The page feeds it
// the view model's values and draws what it holds. Main thread only.
class MapTrackController {
public:
    // ---- Inputs ----
    void setTrack(std::vector<GPSTrackPoint> track) { track_ = std::move(track); }
    const std::vector<GPSTrackPoint>& track() const { return track_; }
    void setSession(std::optional<int> session) { session_ = session; }
    std::optional<int> session() const { return session_; }
    // The per-log configuration, read at each use; may be null.
    void setConfiguration(const ConfigurationManager* config) { config_ = config; }
    void setDensity(MapPointDensity density) { density_ = density; }
    void setPalette(AltitudeColorPalette palette, double customLowHue, double customHighHue);
    AltitudeColorPalette palette() const { return palette_; }
    double customLowHue() const { return customLowHue_; }
    double customHighHue() const { return customHighHue_; }

    // ---- Switches ----
    bool showLines = true;
    bool showPoints = true;
    bool trimTrack = true;
    bool colorByAltitude = false;

    // ---- Operations ----
    void applyTrim();
    void updateDisplayedPoints();
    void recomputeSegmentColors();
    // A new session: selection, plane and colours go until its track comes.
    void resetForSessionChange();
    // Clears selection and card before the trim switch reapplies.
    void resetSelection();

    void navigateFirst();
    void navigateBackward();
    void navigateForward();
    void navigateLast();
    void navigateToPoint(const GPSTrackPoint& point);
    // The marker at an index of the displayed points was clicked.
    void selectDisplayedPoint(std::size_t index);
    void selectPoint(const GPSTrackPoint& point);
    // Loads the selected point's details through `fetch` (session, session
    // ticks) and opens the card.
    void showInfoForSelectedPoint(const std::function<TrackPointDetail(int, std::uint32_t)>& fetch);
    void closeInfo();
    // Follows the shared cursor (record-clock seconds, its session).
    void handleTimeSelection(std::optional<double> seconds, std::optional<int> selectionSession);

    // ---- Captions ----
    bool sessionHasTimeRange() const;
    QString trackTimeCaption() const;
    // The whole track's span as "m:ss.t".
    QString spanText() const;
    // The shown (trimmed) track's span as "m:ss"; nothing without a span.
    std::optional<QString> durationText() const;
    // The configured start and end texts of the session, when any.
    std::optional<QString> rangeStartText() const;
    std::optional<QString> rangeEndText() const;
    std::optional<MapRegion> fitRegion() const { return trackFitRegion(activeTrackPoints_); }

    // ---- State ----
    const std::vector<GPSTrackPoint>& activeTrackPoints() const { return activeTrackPoints_; }
    const std::vector<GPSTrackPoint>& displayedPoints() const { return displayedPoints_; }
    std::optional<std::size_t> currentPointIndex() const { return currentPointIndex_; }
    std::optional<GeoCoordinate> timeSelectedCoordinate() const { return timeSelectedCoordinate_; }
    std::optional<double> timeSelectedCourse() const { return timeSelectedCourse_; }
    const std::optional<GPSTrackPoint>& selectedPoint() const { return selectedPoint_; }
    const std::optional<TrackPointDetail>& selectedPointDetail() const { return selectedPointDetail_; }
    bool showPointInfo() const { return showPointInfo_; }
    bool hasAltitudeData() const { return hasAltitudeData_; }
    // The lowest and highest altitude (metres) the colours run between.
    std::optional<std::pair<double, double>> altitudeRange() const { return altitudeRange_; }
    const std::vector<AltitudePolylineRun>& altitudePolylines() const { return altitudePolylines_; }
    const std::vector<TrackColor>& segmentColors() const { return segmentColors_; }
    std::vector<GeoCoordinate> trackCoordinates() const;
    bool canStepBackward() const { return currentPointIndex_ && *currentPointIndex_ >= 1; }
    bool canStepForward() const;

private:
    std::optional<ConfigurationManager::SessionTimeRange> sessionRange() const;
    void publish(const GPSTrackPoint& point) const;

    std::vector<GPSTrackPoint> track_;
    std::optional<int> session_;
    const ConfigurationManager* config_ = nullptr;
    MapPointDensity density_ = MapPointDensity::all;
    AltitudeColorPalette palette_ = AltitudeColorPalette::blueToRed;
    double customLowHue_ = 240.0;
    double customHighHue_ = 0.0;

    std::vector<GPSTrackPoint> activeTrackPoints_;
    std::vector<std::size_t> activeTimeOrder_;
    std::vector<GPSTrackPoint> displayedPoints_;
    std::optional<std::size_t> currentPointIndex_;
    std::optional<GeoCoordinate> timeSelectedCoordinate_;
    std::optional<double> timeSelectedCourse_;
    std::optional<GPSTrackPoint> selectedPoint_;
    std::optional<TrackPointDetail> selectedPointDetail_;
    bool showPointInfo_ = false;
    bool hasAltitudeData_ = false;
    std::optional<std::pair<double, double>> altitudeRange_;
    std::vector<AltitudePolylineRun> altitudePolylines_;
    std::vector<TrackColor> segmentColors_;
};

}  // namespace veltrana::app

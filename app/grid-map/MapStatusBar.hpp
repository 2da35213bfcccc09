#pragma once

#include <QFrame>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "StatusBarControls.hpp"
#include "model/map/MapTrackController.hpp"

class QComboBox;
class QLabel;

namespace veltrana::app {

class TelemetryViewModel;

// The altitude colour bar between "Low" and "High".
class MapAltitudeLegend : public QWidget {
    Q_OBJECT

public:
    MapAltitudeLegend(std::vector<TrackColor> colors, QWidget* parent = nullptr);
    const std::vector<TrackColor>& colors() const { return colors_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TrackColor> colors_;
};

// What the map's status bar shows and what its controls change. The page
// builds a new bar from it whenever its state changes.
struct MapStatusBarInputs {
    std::optional<QString> selectedCaption;  // "Selected: m:ss.t" when the cursor is in this session
    QString trackTimeCaption;
    bool showLines = true;
    bool showPoints = true;
    bool colorByAltitude = false;
    bool hasAltitudeData = false;
    bool hasTrackData = false;
    MapPointDensity density = MapPointDensity::all;
    std::vector<TrackColor> legendColors;
    QString legendLow = QStringLiteral("Low");    // the bar's ends: altitudes in the page's unit
    QString legendHigh = QStringLiteral("High");
    std::optional<QString> startTime;
    std::optional<QString> endTime;
    std::optional<QString> selectedTime;
    std::optional<QString> duration;
    bool trimTrack = true;
    bool sessionHasTimeRange = false;
    std::vector<int> sessions;
    int session = 0;
};

struct MapStatusBarActions {
    std::function<void(bool)> setShowLines;
    std::function<void(bool)> setShowPoints;
    std::function<void(bool)> setColorByAltitude;
    std::function<void(MapPointDensity)> setDensity;
    std::function<void(bool)> setTrimTrack;
    std::function<void(int)> selectSession;
    std::function<void()> onExport;
    std::function<void()> onOpenMapSettings;
};

class MapStatusBar : public StatusBarLayout {
    Q_OBJECT

public:
    MapStatusBar(const MapStatusBarInputs& inputs, const MapStatusBarActions& actions, QWidget* parent = nullptr);
};

// The card above a point: time, nearby values and position.
class TrackPointInfoCard : public QFrame {
    Q_OBJECT

public:
    TrackPointInfoCard(const MapPointCardLines& lines, const QColor& background, QWidget* parent = nullptr);
    QStringList texts() const;
};

}  // namespace veltrana::app

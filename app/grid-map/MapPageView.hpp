#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "MapStatusBar.hpp"
#include "model/map/MapTrackController.hpp"

#include <QFrame>
class QVBoxLayout;

namespace veltrana::app {

class ApplicationServices;
class MapCanvas;
class MapTileLayer;
class NavigationState;
class TelemetryViewModel;

// Telemetry → Map: the selected session's GPS track on our own map with the
// status bar, the stepping overlay, the point card and the image export.
// Built anew each time the page is shown; the track state lives in a
// MapTrackController, this widget only wires and places things.
class MapPageView : public QWidget {
    Q_OBJECT

public:
    MapPageView(TelemetryViewModel& viewModel, NavigationState& navigation, ApplicationServices& services,
                QWidget* parent = nullptr);
    ~MapPageView() override;

    const MapTrackController& controller() const { return controller_; }
    MapCanvas* canvas() const { return canvas_; }
    MapStatusBar* statusBar() const { return statusBar_; }
    TrackPointInfoCard* infoCard() const { return card_; }
    QWidget* navigationOverlay() const { return navigationOverlay_; }
    QWidget* loadingOverlay() const { return loadingOverlay_; }
    void exportMap();

    // The drawing of the pointer under the card: a triangle pointing down.
    static QPolygonF triangle(const QRectF& rect);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLoadingOverlay();
    void connectCanvas();
    void connectViewModel();
    void syncInputs();
    void trackArrived();
    void refresh();
    void rebuildStatusBar();
    MapStatusBarInputs statusBarInputs();
    MapStatusBarActions statusBarActions();
    void rebuildNavigationOverlay();
    void placeOverlays();
    void showCard();
    void publishedTimeChanged();

    TelemetryViewModel& viewModel_;
    NavigationState& navigation_;
    ApplicationServices& services_;
    MapTrackController controller_;
    MapTileLayer* tiles_ = nullptr;
    QImage plane_;
    QVBoxLayout* layout_ = nullptr;
    MapStatusBar* statusBar_ = nullptr;
    MapCanvas* canvas_ = nullptr;
    QWidget* navigationOverlay_ = nullptr;
    QFrame* loadingOverlay_ = nullptr;
    QPointer<TrackPointInfoCard> card_;
    QWidget* cardPointer_ = nullptr;
};

}  // namespace veltrana::app

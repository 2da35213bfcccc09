#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace veltrana::app {

class ApplicationServices;
class GraphChartView;
class GraphController;
class NavigationState;
class TelemetryViewModel;
class ToolbarIconButton;
class ExportMenuButton;

// Telemetry → Graph: the status bar (units, graph set, session times,
// session, export, settings), the zoom bar and the chart of the active
// graph set. The controller holds the state and the operations; this only
// shows them and wires the controls.
class GraphPageView : public QWidget {
    Q_OBJECT

public:
    GraphPageView(TelemetryViewModel& viewModel, NavigationState& navigation, ApplicationServices& services,
                  QWidget* parent = nullptr);
    ~GraphPageView() override;

    GraphController& controller() const { return *controller_; }
    GraphChartView* chart() const { return chart_; }
    ToolbarIconButton* zoomOutButton() const { return zoomOut_; }
    ToolbarIconButton* zoomInButton() const { return zoomIn_; }
    ToolbarIconButton* resetZoomButton() const { return resetZoom_; }
    QComboBox* graphSetPicker() const { return setPicker_; }
    // The content shown: 0 building, 1 no sets, 2 no parameters, 3 chart, 4 no data.
    int contentIndex() const;
    // The context menu's entries for the current selection (texts; "" is a divider).
    QStringList contextMenuTexts() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshSoon();
    void rebuildStatusBar();
    QWidget* makeChartArea();
    void showContextMenu(const QPoint& position);
    void openGraphSettings();
    void exportAs(bool pdf);

    TelemetryViewModel& viewModel_;
    NavigationState& navigation_;
    ApplicationServices& services_;
    GraphController* controller_;
    QVBoxLayout* column_;
    QWidget* statusBar_ = nullptr;
    QComboBox* setPicker_ = nullptr;
    ExportMenuButton* export_ = nullptr;
    QStackedWidget* content_;
    QWidget* noParameters_ = nullptr;
    QLabel* noData_ = nullptr;
    GraphChartView* chart_;
    ToolbarIconButton* zoomOut_;
    ToolbarIconButton* zoomIn_;
    ToolbarIconButton* resetZoom_;
    bool refreshQueued_ = false;
    bool isExporting_ = false;
    QPoint pressPosition_;
};

}  // namespace veltrana::app

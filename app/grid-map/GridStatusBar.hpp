#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace veltrana::app {

class GridController;
class TelemetryViewModel;
class StatusBarLayout;
class ExportMenuButton;

// The commands of the grid's status bar. The spreadsheet entries appear only
// while their availability answers true (never on a platform without them).
struct GridPageActions {
    std::function<void()> openGridSettings;
    std::function<void(int session, std::uint32_t bucketCS, bool trim)> exportCSV;
    std::function<void(int session, std::uint32_t bucketCS, bool trim)> openInNumbers;
    std::function<void(int session, std::uint32_t bucketCS, bool trim)> openInExcel;
    std::function<bool()> isNumbersAvailable;
    std::function<bool()> isExcelAvailable;
};

// Time-bucket choices of the Resolution picker, in ticks.
struct GridResolutionChoice {
    const char* title;
    std::uint32_t bucketCS;
};
const std::vector<GridResolutionChoice>& gridResolutionChoices();

// The grid page's status strip: selected time, the flightless, metric and
// resolution settings, the session's start, end and duration with the trim
// switch and session picker, the export menu and the column settings button.
// Stateless: refresh() redraws it from the view model and the controller.
class GridStatusBar : public QWidget {
    Q_OBJECT

public:
    GridStatusBar(TelemetryViewModel& viewModel, const GridController& controller, GridPageActions actions,
                  QWidget* parent = nullptr);
    void refresh();

    // The export entries as offered now (titles), for the page's tests.
    std::vector<QString> exportTitles() const;

private:
    QWidget* buildViewControls();
    ExportMenuButton* buildExportButton();

    TelemetryViewModel& viewModel_;
    const GridController& controller_;
    GridPageActions actions_;
    StatusBarLayout* bar_ = nullptr;
};

}  // namespace veltrana::app

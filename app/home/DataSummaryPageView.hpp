#pragma once

#include <QWidget>

#include "model/home/SessionSummaryCache.hpp"
#include "model/home/SessionSummaryTable.hpp"

class QLabel;
class QStackedWidget;

namespace veltrana::app {

class CenteredNotice;
class SessionPicker;
class SessionSummaryTableView;
class TelemetryViewModel;

// The Data Summary page: any session of the open log with its counts and
// sensor table. The page's session follows the one selected across the
// telemetry pages; picking another here changes only this page. Summaries
// are kept per open log and user names, so opening a sensor or a redraw does
// not decode the session again.
class DataSummaryPageView : public QWidget {
    Q_OBJECT

public:
    explicit DataSummaryPageView(TelemetryViewModel& viewModel, QWidget* parent = nullptr);

    QSize sizeHint() const override;

    int selectedSession() const { return selectedSession_; }
    const ExpandedSensors& expandedSensors() const { return expandedSensors_; }
    bool showsTable() const;
    SessionPicker* sessionPicker() const { return picker_; }
    SessionSummaryTableView* tableView() const { return table_; }
    // The empty state's message label.
    QLabel* emptyMessageLabel() const;

private:
    void followSharedSession();
    void chooseSession(int session);
    void refresh();

    TelemetryViewModel& viewModel_;
    int selectedSession_ = 1;
    ExpandedSensors expandedSensors_;
    SessionSummaryCache summaries_;
    SessionPicker* picker_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    SessionSummaryTableView* table_ = nullptr;
    CenteredNotice* empty_ = nullptr;
};

}  // namespace veltrana::app

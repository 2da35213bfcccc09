#pragma once

#include <QWidget>

#include "model/home/SessionSummaryTable.hpp"

class QLabel;
class QStackedLayout;

namespace veltrana::app {

class CenteredNotice;
class SessionSummaryTableView;
class SummaryCountsRow;
class TelemetryViewModel;

// The telemetry Home page's summary pane: the data summary of the session
// selected across the telemetry pages, taken from the summaries the view model
// cached after parsing. It follows the view model on its own.
class SessionSummaryRegion : public QWidget {
    Q_OBJECT
public:
    explicit SessionSummaryRegion(TelemetryViewModel& viewModel, QWidget* parent = nullptr);

    // The Home page's open sensors; they stay open across sessions.
    const ExpandedSensors& expandedSensors() const { return expandedSensors_; }
    bool showsTable() const;
    SummaryCountsRow* countsRow() const { return counts_; }
    SessionSummaryTableView* tableView() const { return table_; }
    QLabel* emptyLabel() const { return empty_; }

private:
    void refresh();

    TelemetryViewModel& viewModel_;
    ExpandedSensors expandedSensors_;
    QStackedLayout* stack_ = nullptr;
    QWidget* tablePane_ = nullptr;
    SummaryCountsRow* counts_ = nullptr;
    SessionSummaryTableView* table_ = nullptr;
    QLabel* empty_ = nullptr;
};

// What the telemetry Home page shows in place of its sessions and summary
// while no parsed log with sessions is open: the home picture filling the
// page with a margin, else a symbol with a short message.
class TelemetryHomePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit TelemetryHomePlaceholder(TelemetryViewModel& viewModel, QWidget* parent = nullptr);

    bool showsPicture() const;
    // The fallback's message label (hidden while the picture shows).
    QLabel* messageLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    TelemetryViewModel& viewModel_;
    CenteredNotice* notice_ = nullptr;
};

}  // namespace veltrana::app

#pragma once

#include <QWidget>

namespace veltrana::app {

class TelemetryViewModel;

// The telemetry Home page's summary pane: the data summary of the session
// selected across the telemetry pages, taken from the summaries the view model
// cached after parsing. It follows the view model on its own.
class SessionSummaryRegion : public QWidget {
    Q_OBJECT
public:
    explicit SessionSummaryRegion(TelemetryViewModel& viewModel, QWidget* parent = nullptr);

private:
    TelemetryViewModel& viewModel_;
};

// What the telemetry Home page shows in place of its sessions and summary
// while no parsed log with sessions is open.
class TelemetryHomePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit TelemetryHomePlaceholder(TelemetryViewModel& viewModel, QWidget* parent = nullptr);

private:
    TelemetryViewModel& viewModel_;
};

}  // namespace veltrana::app

#include "SessionSummaryRegion.hpp"

#include "telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

SessionSummaryRegion::SessionSummaryRegion(TelemetryViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel)
{
}

TelemetryHomePlaceholder::TelemetryHomePlaceholder(TelemetryViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel)
{
}

}  // namespace veltrana::app

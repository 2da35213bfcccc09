#pragma once

#include <QString>

#include <optional>

namespace veltrana::app {

class ApplicationServices;

// What the telemetry view model's parts report their long work to and ask
// the desktop through: the one busy flag with its progress and step text,
// the error alert, and the shell's panels. The view model keeps these once
// for every part, as the pages show one progress bar whatever runs.
class TelemetryActivity {
public:
    virtual bool isProcessing() const = 0;
    virtual void setIsProcessing(bool value) = 0;
    virtual void setProcessingProgress(double value) = 0;
    virtual void setProcessingStatus(const QString& value) = 0;
    virtual void setErrorMessage(const std::optional<QString>& value) = 0;
    // Null without a desktop (tests, the page renderer): panels then count
    // as cancelled and nothing is opened.
    virtual ApplicationServices* applicationServices() const = 0;

protected:
    ~TelemetryActivity() = default;
};

}  // namespace veltrana::app

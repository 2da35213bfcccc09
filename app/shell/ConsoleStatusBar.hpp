#pragma once

#include "StatusBarControls.hpp"
#include "TelemetryOperations.hpp"

class QLabel;
class QPushButton;

namespace veltrana::app {

class TelemetryViewModel;

// The strip's button labels, also named by the console's welcome lines.
inline constexpr const char* kSelectDirectoryLabel = "Select Directory...";
inline constexpr const char* kSelectFileLabel = "Select File...";

// The console page's status strip: working folder, input file (with its
// parsed mark and session count) and, when an output format is chosen, the
// output folder, each with the button that opens its chooser.
class ConsoleStatusBar : public PageStatusBar {
    Q_OBJECT

public:
    ConsoleStatusBar(TelemetryViewModel& viewModel, const TelemetryOperations& operations, QWidget* parent = nullptr);

    QLabel* workingFolderValue() const { return workingValue_; }
    QLabel* inputFileValue() const { return inputValue_; }
    QLabel* parsedMark() const { return parsedMark_; }
    QLabel* sessionCount() const { return sessionCount_; }
    QWidget* outputRow() const { return outputRow_; }
    QLabel* outputFolderValue() const { return outputValue_; }

private:
    void refresh();

    TelemetryViewModel& viewModel_;
    QLabel* workingValue_;
    QLabel* inputValue_;
    QLabel* parsedMark_;
    QLabel* bullet_;
    QLabel* sessionCount_;
    QWidget* outputRow_;
    QLabel* outputValue_;
};

}  // namespace veltrana::app

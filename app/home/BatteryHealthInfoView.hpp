#pragma once

#include <optional>

#include <QDialog>

#include "Analyzers/BatteryHealthResult.hpp"
#include "Analyzers/FlightDetectionResult.hpp"

class QPushButton;
class QScrollArea;

namespace veltrana::app {

// The battery sheet: every figure of one session's battery analysis in
// titled sections, read-only. Window-modal, fixed 420 × 560; "Done" and
// Escape close it.
class BatteryHealthInfoView : public QDialog {
    Q_OBJECT

public:
    // `enteredCellCount`: the model parameters' cell count, when one is set;
    // `verdict`: the session's flight verdict, when detection ran.
    BatteryHealthInfoView(long long sessionNumber, const BatteryHealthResult& result,
                          std::optional<int> enteredCellCount = std::nullopt, QWidget* parent = nullptr,
                          const FlightDetectionResult* verdict = nullptr);

    QPushButton* doneButton() const { return doneButton_; }
    QScrollArea* scrollArea() const { return scrollArea_; }

private:
    QPushButton* doneButton_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
};

}  // namespace veltrana::app

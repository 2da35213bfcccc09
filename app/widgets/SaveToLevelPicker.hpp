#pragma once

#include <QWidget>

#include "config/ConfigLevel.hpp"

class QComboBox;
class QLabel;

namespace veltrana::app {

class TelemetryViewModel;

// "Save To:" beside a 170 px menu of the three writable levels, bound two
// ways to one of the view model's section levels: it follows the level
// through its change signal (no item at Defaults) and a chosen item sets
// the level and nothing else. The settings pages and the graph-set editor
// all use this one control.
class SaveToLevelPicker : public QWidget {
    Q_OBJECT

public:
    using Getter = ConfigLevel (TelemetryViewModel::*)() const;
    using Setter = void (TelemetryViewModel::*)(ConfigLevel);
    using Signal = void (TelemetryViewModel::*)();

    // For example (&TelemetryViewModel::outputSettingsSourceLevel,
    // &TelemetryViewModel::setOutputSettingsSourceLevel,
    // &TelemetryViewModel::outputSettingsSourceLevelChanged).
    SaveToLevelPicker(TelemetryViewModel& viewModel, Getter level, Setter setLevel, Signal levelChanged,
                      QWidget* parent = nullptr);

    QComboBox* comboBox() const { return combo_; }
    QLabel* caption() const { return caption_; }

private:
    void showLevel();

    TelemetryViewModel& viewModel_;
    Getter level_;
    Setter setLevel_;
    QLabel* caption_;
    QComboBox* combo_;
};

}  // namespace veltrana::app

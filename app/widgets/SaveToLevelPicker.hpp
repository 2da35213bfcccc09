#pragma once

#include <QWidget>

#include "model/config/ConfigLevel.hpp"

class QComboBox;
class QLabel;

namespace veltrana::app {

class TelemetrySettingsLevels;
class TelemetrySettingsSaves;

// "Save To:" beside a 170 px menu of the three writable levels, bound two
// ways to one of the levels part's section levels: it follows the level
// through its change signal (a section from Defaults shows User
// Preferences, where it will be written) and a chosen item sets the level
// and nothing else. The settings pages and the graph-set editor
// all use this one control.
class SaveToLevelPicker : public QWidget {
    Q_OBJECT

public:
    using Getter = ConfigLevel (TelemetrySettingsLevels::*)() const;
    using Setter = void (TelemetrySettingsLevels::*)(ConfigLevel);
    using Signal = void (TelemetrySettingsLevels::*)();

    // For example (&TelemetrySettingsLevels::outputSettingsSourceLevel,
    // &TelemetrySettingsLevels::setOutputSettingsSourceLevel,
    // &TelemetrySettingsLevels::outputSettingsSourceLevelChanged).
    // The save problem it shows comes from `saves`.
    SaveToLevelPicker(TelemetrySettingsLevels& levels, const TelemetrySettingsSaves& saves, Getter level,
                      Setter setLevel, Signal levelChanged, QWidget* parent = nullptr);

    QComboBox* comboBox() const { return combo_; }
    QLabel* caption() const { return caption_; }
    // Why the last save wrote nothing; hidden while every save was written.
    QLabel* problem() const { return problem_; }

private:
    void showLevel();
    // "Current Model" can be chosen only while the open log has a model file.
    void showModelLevel();
    void showProblem();

    TelemetrySettingsLevels& levels_;
    const TelemetrySettingsSaves& saves_;
    Getter level_;
    Setter setLevel_;
    QLabel* caption_;
    QComboBox* combo_;
    QLabel* problem_;
};

}  // namespace veltrana::app

#pragma once

#include <QWidget>

#include <array>

#include "model/settings/FlightDetectionForm.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace veltrana::app {

// Settings → Flight Detection: the automatic time range, ESC current and
// altitude detection, and the ESC maximum current. Every change of a value
// is saved at once, at the page's level (the ESC current with the model
// parameters, at theirs); showing or leaving the page saves nothing.
class FlightDetectionSettingsView : public QWidget {
    Q_OBJECT

public:
    explicit FlightDetectionSettingsView(TelemetryViewModel& viewModel, QWidget* parent = nullptr);

    using Values = TelemetrySettingsSaves::FlightDetectionSettings;
    const Values& values() const { return values_; }

    struct ValueRowWidgets {
        QWidget* row = nullptr;
        QLineEdit* field = nullptr;
        QToolButton* down = nullptr;
        QToolButton* up = nullptr;
        QLabel* trailing = nullptr;
    };
    const ValueRowWidgets& valueRow(FlightValueField field) const
    {
        return rows_[static_cast<std::size_t>(field)];
    }
    QCheckBox* autoTimeToggle() const { return autoTime_; }
    QCheckBox* escToggle() const { return esc_; }
    QCheckBox* altitudeToggle() const { return altitude_; }
    QComboBox* altitudeSensorMenu() const { return sensor_; }
    QLabel* escMaxCurrentHome() const { return escHomeCaption_; }
    bool isFormShown() const { return formShown_; }

private:
    QWidget* buildForm();
    void buildAutoTimeSection(QVBoxLayout* column, QWidget* content);
    void buildEscSection(QVBoxLayout* column, QWidget* content);
    void buildAltitudeSection(QVBoxLayout* column, QWidget* content);
    // A value's row (label, field, steppers, unit), kept in `rows_`.
    QWidget* buildValueRow(FlightValueField field, QWidget* content);
    void followLog();
    void loadSettings();
    void saveSettings();
    void resetToDefaults();
    void showValues();
    void commitField(FlightValueField field, bool returnPressed);
    void step(FlightValueField field, int direction);
    void setValue(FlightValueField field, double value);
    double value(FlightValueField field) const;
    void refreshHints();
    void refreshVisibility();

    TelemetryViewModel& viewModel_;
    Values values_;
    bool formShown_ = false;
    QStackedWidget* stack_ = nullptr;
    QLabel* noFileLabel_ = nullptr;
    std::array<ValueRowWidgets, kFlightValueFieldCount> rows_{};
    QCheckBox* autoTime_ = nullptr;
    QCheckBox* esc_ = nullptr;
    QCheckBox* altitude_ = nullptr;
    QComboBox* sensor_ = nullptr;
    // Where the ESC current is kept: with the model parameters, at their level.
    QLabel* escHomeCaption_ = nullptr;
    std::vector<QWidget*> autoTimeRows_;
    std::vector<QWidget*> escRows_;
    std::vector<QWidget*> altitudeRows_;
};

}  // namespace veltrana::app

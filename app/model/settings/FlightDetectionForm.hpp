#pragma once

#include <QLocale>
#include <QString>

#include <array>
#include <optional>

#include "model/config/ConfigLevel.hpp"

namespace veltrana::app {

// One number row of the flight detection page.
struct FlightValueRow {
    const char* label;
    int decimals;  // -1: as many as the value needs
    bool integer;
    double minimum;
    double maximum;
    double step;
    const char* trailing;  // empty for the threshold rows, whose hint is computed
};

enum class FlightValueField {
    autoTimePadding,
    escMaxCurrent,
    escThreshold,
    escMinDuration,
    escUpperThreshold,
    escUpperMinDuration,
    escRollingSamples,
    escGapTolerance,
    altTakeoffThreshold,
    altRollingSamples,
    altLandingSigma,
};
inline constexpr int kFlightValueFieldCount = 11;

const FlightValueRow& flightValueRow(FlightValueField field);

// "(20%) = 10.0A": the threshold's whole percent, truncated, and the
// current it stands for with one decimal and "."; "—" for a percent beyond
// the int range.
QString thresholdAmpsHint(double threshold, double escMaxCurrent);

// Under the ESC current: it is a model parameter, kept where the Model
// page keeps it ("Saved with the model parameters, at Current Model, as on
// Settings → Model."), whatever the flight detection page's level.
QString escMaxCurrentHomeText(ConfigLevel modelParametersLevel);

// The field's text in the locale: the row's decimals, or the shortest form.
QString flightFieldText(double value, const FlightValueRow& row, const QLocale& locale);
// A typed entry in the locale's notation; none when it is no number (or
// not whole on an integer row), which leaves the stored value as it was.
std::optional<double> readFlightFieldText(const QString& text, const FlightValueRow& row, const QLocale& locale);
// One step up (+1) or down (-1), kept inside the row's range.
double steppedFlightValue(double value, const FlightValueRow& row, int direction);

}  // namespace veltrana::app

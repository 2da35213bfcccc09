/*
 * Keeps the limits, step and number format of each form row in one constant table and converts
 * between stored values and field text by it. A caller fetches a row by its field and hands it to
 * the formatting, reading and stepping functions, which hold no state of their own. The two hint
 * texts are built apart from the table.
 */
#include "model/settings/FlightDetectionForm.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/settings/SettingsNumberText.hpp"

namespace veltrana::app {
namespace {

// Indexed by the numeric value of FlightValueField, so the rows must stay in the enumerators'
// order. Two labels occur twice or more, and only the position tells those rows apart.
const std::array<FlightValueRow, kFlightValueFieldCount> kRows{{
    {"Padding:", -1, false, 0, 60, 1, "seconds"},
    {"ESC max current:", 0, false, 10, 200, 5, "amps"},
    {"Current threshold:", 2, false, 0.05, 0.95, 0.05, ""},
    {"Min duration:", 1, false, 1, 60, 1, "seconds"},
    {"Current threshold:", 2, false, 0.05, 0.95, 0.05, ""},
    {"Min duration:", 1, false, 1, 60, 1, "seconds"},
    {"Rolling average samples:", 0, true, 3, 50, 1, "samples"},
    {"Gap tolerance:", 1, false, 0, 30, 0.5, "seconds"},
    {"Takeoff threshold:", 1, false, 5, 100, 5, "feet above ground level"},
    {"Rolling average samples:", 0, true, 3, 50, 1, "samples"},
    {"Landing sigma multiplier:", 1, false, 0.5, 5, 0.5, "x ground noise (sigma)"},
}};

}  // namespace

QString escMaxCurrentHomeText(ConfigLevel modelParametersLevel)
{
    return QStringLiteral("Saved with the model parameters, at ") + configLevelName(writableLevel(modelParametersLevel)) +
           QStringLiteral(", as on Settings \u2192 Model.");
}

const FlightValueRow& flightValueRow(FlightValueField field)
{
    return kRows[static_cast<std::size_t>(field)];
}

QString thresholdAmpsHint(double threshold, double escMaxCurrent)
{
    const double percent = std::trunc(threshold * 100.0);
    // The range is checked before the cast because converting a double that doesn't fit an int is
    // undefined; NaN and infinity take the dash too.
    const QString percentText =
        std::isfinite(percent) && percent >= std::numeric_limits<int>::min() && percent <= std::numeric_limits<int>::max()
            ? QString::number(static_cast<int>(percent))
            : QStringLiteral("\u2014");
    return QStringLiteral("(") + percentText + QStringLiteral("%) = ") + oneDecimalText(escMaxCurrent * threshold) +
           QStringLiteral("A");
}

QString flightFieldText(double value, const FlightValueRow& row, const QLocale& locale)
{
    if (row.decimals < 0) return locale.toString(value, 'g', QLocale::FloatingPointShortest);
    return locale.toString(value, 'f', row.decimals);
}

std::optional<double> readFlightFieldText(const QString& text, const FlightValueRow& row, const QLocale& locale)
{
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    // The size limit lets an accepted whole number fit an int. The row's minimum and maximum are
    // not applied here, only when stepping.
    if (row.integer && (value != std::trunc(value) || std::fabs(value) > std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return value;
}

double steppedFlightValue(double value, const FlightValueRow& row, int direction)
{
    const double next = value + direction * row.step;
    // An amps value of 198 stepped up by 5 gives 203 and comes back as 200.
    return std::clamp(next, row.minimum, row.maximum);
}

}  // namespace veltrana::app

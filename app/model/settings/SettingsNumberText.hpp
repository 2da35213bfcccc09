#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace veltrana::app {

// The settings pages' number texts. Typed numbers are read whole or not at
// all: a blank, a stray character or a value out of range counts as absent.

// An optional "+" or "-" and one or more decimal digits, within 64 bits.
std::optional<std::int64_t> readIntegerText(const QString& text);
// C notation (sign, digits, ".", exponent); hexadecimal, "inf" and "nan"
// are refused, as they cannot be stored as JSON numbers.
std::optional<double> readRealText(const QString& text);
// The shortest text that reads back as `value`, ".0" added to whole numbers
// ("55.0"; very large or small values in exponent form).
QString shortestRealText(double value);
// `value` with one decimal and "." as separator, whatever the locale.
QString oneDecimalText(double value);

}  // namespace veltrana::app

/*
 * Turns altitudes held in metres into display text. The formatted methods share one helper that
 * converts, rounds and appends the unit, and the description methods build on them with feet and
 * one decimal. A combined reading joins whichever parts it has.
 */
#include "Generators/Common/AltitudeReading.hpp"

#include "Core/Support/Format.hpp"
#include "Generators/Common/AltitudeDataPoint.hpp"

namespace veltrana {
namespace {

// Converts before rounding, so the decimals count in the unit shown: 100 m in feet with no
// decimals gives "328ft".
std::string formatAltitude(double metres, AltitudeUnit unit, int decimals) {
    std::string text = cformat("%.*f", decimals, convertedFromMetres(metres, unit));
    text += suffix(unit);
    return text;
}

}  // namespace

std::string_view description(AltitudeSource source) {
    return source == AltitudeSource::barometric ? "Barometric (VarioAltimeter)" : "GPS Elevation";
}

std::string_view typicalAccuracy(AltitudeSource source) {
    return source == AltitudeSource::barometric
               ? "\u00b10.3-0.6m (\u00b11-2ft) - Excellent for relative changes, affected by weather"
               : "\u00b15-15m (\u00b115-50ft) - Good for absolute position, weather-independent";
}

std::string_view suitableFor(AltitudeSource source) {
    return source == AltitudeSource::barometric ? "Flight detection (takeoff/landing), precise altitude changes"
                                                : "Geographic positioning, mapping, GPX export";
}

// Whatever is not meters counts as feet, here and in convertedFromMetres; a new unit needs a
// branch in both, or it prints as feet.
std::string_view suffix(AltitudeUnit unit) {
    return unit == AltitudeUnit::meters ? "m" : "ft";
}

double convertedFromMetres(double metres, AltitudeUnit unit) {
    return unit == AltitudeUnit::meters ? metres : metres * kFeetPerMetre;
}

std::string BarometricAltitude::formatted(AltitudeUnit unit, int decimals) const {
    return formatAltitude(meters, unit, decimals);
}

std::string BarometricAltitude::description() const {
    return formatted(AltitudeUnit::feet, 1) + " (barometric)";
}

std::string GPSElevation::formatted(AltitudeUnit unit, int decimals, bool includeAccuracy) const {
    std::string text = formatAltitude(meters, unit, decimals);
    // The accuracy is a length too, so it takes the same conversion: 5 m reads "±16.4ft" at one
    // decimal.
    if (includeAccuracy && accuracy) text += " (\u00b1" + formatAltitude(*accuracy, unit, decimals) + ")";
    return text;
}

std::string GPSElevation::description() const {
    return formatted(AltitudeUnit::feet, 1, accuracy.has_value()) + " (GPS)";
}

std::string AltitudeReading::description() const {
    std::string text;
    auto add = [&text](const std::string& part) {
        if (!text.empty()) text += ", ";
        text += part;
    };
    if (barometric) add("Baro: " + barometric->formatted(AltitudeUnit::feet, 1));
    if (gps) add("GPS: " + gps->formatted(AltitudeUnit::feet, 1, false));
    // Barometer minus GPS, so negative when GPS reads higher. It stays in metres beside parts in
    // feet: 100 m against 103.5 m gives "-3.5m".
    if (barometric && gps) add("\u0394: " + cformat("%.1fm", barometric->meters - gps->meters));
    return text.empty() ? std::string("No altitude data") : text;
}

}  // namespace veltrana

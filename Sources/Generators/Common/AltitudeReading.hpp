#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace veltrana {

// The kind of sensor a reading came from.
enum class AltitudeSource { barometric, gps };

std::string_view description(AltitudeSource source);
std::string_view typicalAccuracy(AltitudeSource source);
std::string_view suitableFor(AltitudeSource source);

// The unit of a formatted altitude: metres as stored, or feet.
enum class AltitudeUnit { meters, feet };

std::string_view suffix(AltitudeUnit unit);
// Metres converted to the unit.
double convertedFromMetres(double metres, AltitudeUnit unit);

// A barometric reading for display.
struct BarometricAltitude {
    double meters = 0.0;
    AltitudeSource source = AltitudeSource::barometric;

    // "%.<decimals>f" + unit suffix, without a blank: 10 m in feet with one
    // decimal is "32.8ft".
    std::string formatted(AltitudeUnit unit, int decimals) const;
    std::string description() const;

    bool operator==(const BarometricAltitude&) const = default;
};

// A GPS reading for display; the accuracy is in metres when known.
struct GPSElevation {
    double meters = 0.0;
    AltitudeSource source = AltitudeSource::gps;
    std::optional<double> accuracy;

    // As the barometric form, with " (±<accuracy>)" in the same unit and
    // decimals when asked for and known.
    std::string formatted(AltitudeUnit unit, int decimals, bool includeAccuracy) const;
    std::string description() const;

    bool operator==(const GPSElevation&) const = default;
};

// Both readings at one instant.
struct AltitudeReading {
    double timestamp = 0.0;
    std::optional<BarometricAltitude> barometric;
    std::optional<GPSElevation> gps;

    // "Baro: …, GPS: …, Δ: …m" with the parts present, or "No altitude data".
    std::string description() const;
};

}  // namespace veltrana

template <>
struct std::hash<veltrana::BarometricAltitude> {
    std::size_t operator()(const veltrana::BarometricAltitude& value) const noexcept {
        std::size_t h = std::hash<double>{}(value.meters);
        return h ^ (std::hash<int>{}(static_cast<int>(value.source)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

template <>
struct std::hash<veltrana::GPSElevation> {
    std::size_t operator()(const veltrana::GPSElevation& value) const noexcept {
        auto mix = [](std::size_t h, std::size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); };
        std::size_t h = std::hash<double>{}(value.meters);
        h = mix(h, std::hash<int>{}(static_cast<int>(value.source)));
        h = mix(h, value.accuracy ? std::hash<double>{}(*value.accuracy) : 0x5bd1e995u);
        return mix(h, value.accuracy.has_value());
    }
};

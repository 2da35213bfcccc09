#include "Core/Payloads/VariometerData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/Format.hpp"

namespace veltrana {
namespace {

constexpr double kFeetPerMetre = 3.28084;

double feet(std::int16_t tenthsOfMetre) { return tenthsOfMetre / 10.0 * kFeetPerMetre; }

}  // namespace

std::optional<VariometerData> VariometerData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    VariometerData d;
    d.altitude = payload::s16(b, 0);
    d.deltaAltitude_0250ms = payload::s16(b, 2);
    d.deltaAltitude_0500ms = payload::s16(b, 4);
    d.deltaAltitude_1000ms = payload::s16(b, 6);
    d.deltaAltitude_1500ms = payload::s16(b, 8);
    d.deltaAltitude_2000ms = payload::s16(b, 10);
    d.deltaAltitude_3000ms = payload::s16(b, 12);
    return d;
}

std::string VariometerData::description() const {
    return cformat("Altitude: %.1fft, Rate: 0.25s=%.2f, 0.50s=%.2f, 1.00s=%.2f, 1.50s=%.2f, 2.00s=%.2f, 3.00s=%.2f ft/sec",
                   feet(altitude), feet(deltaAltitude_0250ms), feet(deltaAltitude_0500ms), feet(deltaAltitude_1000ms),
                   feet(deltaAltitude_1500ms), feet(deltaAltitude_2000ms), feet(deltaAltitude_3000ms));
}

}  // namespace veltrana

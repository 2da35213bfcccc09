#include "Core/Payloads/VariometerData.hpp"
#include "Core/Payloads/RawReadings.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {
namespace {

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

void VariometerData::appendDescription(std::string& out) const {
    out += "Altitude: ";
    appendFixedAsPrinted(out, feet(altitude), 1);
    out += "ft, Rate: 0.25s=";
    appendFixedAsPrinted(out, feet(deltaAltitude_0250ms), 2);
    out += ", 0.50s=";
    appendFixedAsPrinted(out, feet(deltaAltitude_0500ms), 2);
    out += ", 1.00s=";
    appendFixedAsPrinted(out, feet(deltaAltitude_1000ms), 2);
    out += ", 1.50s=";
    appendFixedAsPrinted(out, feet(deltaAltitude_1500ms), 2);
    out += ", 2.00s=";
    appendFixedAsPrinted(out, feet(deltaAltitude_2000ms), 2);
    out += ", 3.00s=";
    appendFixedAsPrinted(out, feet(deltaAltitude_3000ms), 2);
    out += " ft/sec";
}

}  // namespace veltrana

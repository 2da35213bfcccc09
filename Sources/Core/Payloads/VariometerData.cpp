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

void VariometerData::writeDescription(TextTail& tail) const {
    tail.text("Altitude: ");
    tail.fixed(feet(altitude), 1);
    tail.text("ft, Rate: 0.25s=");
    tail.fixed(feet(deltaAltitude_0250ms), 2);
    tail.text(", 0.50s=");
    tail.fixed(feet(deltaAltitude_0500ms), 2);
    tail.text(", 1.00s=");
    tail.fixed(feet(deltaAltitude_1000ms), 2);
    tail.text(", 1.50s=");
    tail.fixed(feet(deltaAltitude_1500ms), 2);
    tail.text(", 2.00s=");
    tail.fixed(feet(deltaAltitude_2000ms), 2);
    tail.text(", 3.00s=");
    tail.fixed(feet(deltaAltitude_3000ms), 2);
    tail.text(" ft/sec");
}

}  // namespace veltrana

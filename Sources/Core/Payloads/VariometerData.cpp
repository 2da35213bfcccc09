#include "Core/Payloads/VariometerData.hpp"
#include "Core/Payloads/RawReadings.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Payloads/ReadingText.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {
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
    writeReading<1>(tail, altitude, 10.0, "ft", kFeetPerMetre);
    tail.text(", Rate: 0.25s=");
    writeReading<2>(tail, deltaAltitude_0250ms, 10.0, {}, kFeetPerMetre);
    tail.text(", 0.50s=");
    writeReading<2>(tail, deltaAltitude_0500ms, 10.0, {}, kFeetPerMetre);
    tail.text(", 1.00s=");
    writeReading<2>(tail, deltaAltitude_1000ms, 10.0, {}, kFeetPerMetre);
    tail.text(", 1.50s=");
    writeReading<2>(tail, deltaAltitude_1500ms, 10.0, {}, kFeetPerMetre);
    tail.text(", 2.00s=");
    writeReading<2>(tail, deltaAltitude_2000ms, 10.0, {}, kFeetPerMetre);
    tail.text(", 3.00s=");
    writeReading<2>(tail, deltaAltitude_3000ms, 10.0, {}, kFeetPerMetre);
    tail.text(" ft/sec");
}

}  // namespace veltrana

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
    // Seven numbers and 75 characters of labels: room is opened once.
    TailStretch<7 * kStretchNumberRoom + 80> out(tail);
    out.text("Altitude: ");
    writeReading<1>(out, altitude, 10.0, "ft", kFeetPerMetre);
    out.text(", Rate: 0.25s=");
    writeReading<2>(out, deltaAltitude_0250ms, 10.0, "", kFeetPerMetre);
    out.text(", 0.50s=");
    writeReading<2>(out, deltaAltitude_0500ms, 10.0, "", kFeetPerMetre);
    out.text(", 1.00s=");
    writeReading<2>(out, deltaAltitude_1000ms, 10.0, "", kFeetPerMetre);
    out.text(", 1.50s=");
    writeReading<2>(out, deltaAltitude_1500ms, 10.0, "", kFeetPerMetre);
    out.text(", 2.00s=");
    writeReading<2>(out, deltaAltitude_2000ms, 10.0, "", kFeetPerMetre);
    out.text(", 3.00s=");
    writeReading<2>(out, deltaAltitude_3000ms, 10.0, "", kFeetPerMetre);
    out.text(" ft/sec");
}

}  // namespace veltrana

/*
 * Decodes a speed controller's payload into raw integer steps and renders it as one line of text.
 * Decoding scales nothing: units and the pole correction are applied only while writing. An absent
 * BEC reading becomes an empty optional at decoding, while speed, current, throttle and power keep
 * their raw values and are tested when written.
 */
#include "Core/Payloads/ESCData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Payloads/RawReadings.hpp"
#include "Core/Payloads/ReadingText.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {

std::optional<ESCData> ESCData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    ESCData d;
    d.RPM = payload::u16(b, 0);
    d.voltage = payload::u16(b, 2);
    d.temperatureFET = payload::u16(b, 4);
    d.current = payload::u16(b, 6);
    if (std::uint16_t v = payload::u16(b, 8); isMeasured16(v)) d.temperatureBEC = v;
    // All bits set means no reading, so the optional stays empty and the text shows "n/a" rather
    // than 25.5 A.
    if (b[10] != 0xFF) d.currentBEC = b[10];
    if (b[11] != 0xFF) d.voltageBEC = b[11];
    d.throttle = b[12];
    d.powerOut = b[13];
    return d;
}

std::string ESCData::formatWithPoles(int poles) const {
    std::string out;
    {
        TextTail tail(out, 176);
        writeWithPoles(tail, poles);
    }
    return out;
}

void ESCData::writeWithPoles(TextTail& tail, int poles) const {
    // Eleven numbers and about 130 characters of labels: room is opened once.
    TailStretch<11 * kStretchNumberRoom + 160> out(tail);
    out.text("RPM: ");
    if (isMeasured(RPM) && poles >= 2) {
        // The halving is whole-number division, and the check for at least 2 poles keeps the
        // divisor at 1 or more. A raw 3500 with 14 poles gives 35000 / 7 = 5000. Widening first
        // leaves room for the largest product, 655350.
        out.unsignedInteger(static_cast<std::uint32_t>(RPM) * 10u / static_cast<std::uint32_t>(poles / 2));
    } else {
        out.text("n/a");
    }
    out.text(" (");
    out.integer(poles);
    out.text(" poles), Voltage: ");
    writeSteps<2>(out, voltage, "V");
    out.text(", Current: ");
    if (isCurrentReading(current)) {
        out.scaledInteger<2>(current);
        out.character('A');
    } else {
        out.text("n/a");
    }
    out.text(", Temp FET: ");
    writeSteps<1>(out, temperatureFET, "°C");
    out.text(", Temp BEC: ");
    if (temperatureBEC) {
        out.scaledInteger<1>(*temperatureBEC);
        out.text("°C");
    } else {
        out.text("n/a");
    }
    out.text(", Current BEC: ");
    if (currentBEC) {
        out.scaledInteger<1>(*currentBEC);
        out.character('A');
    } else {
        out.text("n/a");
    }
    out.text(", Voltage BEC: ");
    if (voltageBEC) {
        out.unsignedInteger(*voltageBEC);
    } else {
        out.text("n/a");
    }
    auto percent = [&out](bool measured, unsigned value) {
        if (measured) {
            out.unsignedInteger(value);
            out.character('%');
        } else {
            out.text("n/a");
        }
    };
    out.text(", Throttle: ");
    // Half steps are cut off, not rounded: a raw 101 shows as 50%.
    percent(isMeasured(throttle), throttle / 2u);
    out.text(", Power: ");
    percent(isMeasured(powerOut), powerOut / 2u);
    out.text(", Fuel: ");
    // The 0 only fills the argument when there is no fuel value; the helper then writes "n/a" and
    // ignores it.
    percent(fuelPercent.has_value(), fuelPercent.value_or(0));
}

}  // namespace veltrana

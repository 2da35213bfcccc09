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
    tail.text("RPM: ");
    if (!isMeasured(RPM)) {
        tail.text("n/a");
    } else if (poles >= 2) {
        tail.unsignedInteger(static_cast<std::uint32_t>(RPM) * 10u / static_cast<std::uint32_t>(poles / 2));
    } else {
        tail.text("n/a");
    }
    tail.text(" (");
    tail.integer(poles);
    tail.text(" poles), Voltage: ");
    writeReading<2>(tail, voltage, 100.0, "V");
    tail.text(", Current: ");
    writeReading<2>(tail, current, 100.0, "A");
    tail.text(", Temp FET: ");
    writeReading<1>(tail, temperatureFET, 10.0, "°C");
    tail.text(", Temp BEC: ");
    if (temperatureBEC) {
        tail.fixed<1>(*temperatureBEC / 10.0);
        tail.text("°C");
    } else {
        tail.text("n/a");
    }
    tail.text(", Current BEC: ");
    if (currentBEC) {
        tail.fixed<1>(*currentBEC / 10.0);
        tail.character('A');
    } else {
        tail.text("n/a");
    }
    tail.text(", Voltage BEC: ");
    if (voltageBEC) {
        tail.unsignedInteger(*voltageBEC);
    } else {
        tail.text("n/a");
    }
    tail.text(", Throttle: ");
    if (isMeasured(throttle)) {
        tail.unsignedInteger(throttle / 2u);
        tail.character('%');
    } else {
        tail.text("n/a");
    }
    tail.text(", Power: ");
    if (isMeasured(powerOut)) {
        tail.unsignedInteger(powerOut / 2u);
        tail.character('%');
    } else {
        tail.text("n/a");
    }
    tail.text(", Fuel: ");
    if (fuelPercent) {
        tail.unsignedInteger(*fuelPercent);
        tail.character('%');
    } else {
        tail.text("n/a");
    }
}

}  // namespace veltrana

#include "Core/Payloads/ESCData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {

std::optional<ESCData> ESCData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    ESCData d;
    d.RPM = payload::u16(b, 0);
    d.voltage = payload::u16(b, 2);
    d.temperatureFET = payload::u16(b, 4);
    d.current = payload::u16(b, 6);
    if (std::uint16_t v = payload::u16(b, 8); v != 0xFFFF) d.temperatureBEC = v;
    if (b[10] != 0xFF) d.currentBEC = b[10];
    if (b[11] != 0xFF) d.voltageBEC = b[11];
    d.throttle = b[12];
    d.powerOut = b[13];
    return d;
}

std::string ESCData::formatWithPoles(int poles) const {
    std::string out;
    appendWithPoles(out, poles);
    return out;
}

void ESCData::appendWithPoles(std::string& out, int poles) const {
    out += "RPM: ";
    if (poles >= 2) {
        appendUnsigned(out, static_cast<std::uint32_t>(RPM) * 10u / static_cast<std::uint32_t>(poles / 2));
    } else {
        out += "n/a";
    }
    out += " (";
    appendInteger(out, poles);
    out += " poles), Voltage: ";
    appendFixedAsPrinted(out, voltage / 100.0, 2);
    out += "V, Current: ";
    appendFixedAsPrinted(out, current / 100.0, 2);
    out += "A, Temp FET: ";
    appendFixedAsPrinted(out, temperatureFET / 10.0, 1);
    out += "°C, Temp BEC: ";
    if (temperatureBEC) {
        appendFixedAsPrinted(out, *temperatureBEC / 10.0, 1);
        out += "°C";
    } else {
        out += "n/a";
    }
    out += ", Current BEC: ";
    if (currentBEC) {
        appendFixedAsPrinted(out, *currentBEC / 10.0, 1);
        out += 'A';
    } else {
        out += "n/a";
    }
    out += ", Voltage BEC: ";
    if (voltageBEC) {
        appendUnsigned(out, *voltageBEC);
    } else {
        out += "n/a";
    }
    out += ", Throttle: ";
    appendUnsigned(out, throttle / 2u);
    out += "%, Power: ";
    appendUnsigned(out, powerOut / 2u);
    out += "%, Fuel: ";
    if (fuelPercent) {
        appendUnsigned(out, *fuelPercent);
        out += '%';
    } else {
        out += "n/a";
    }
}

}  // namespace veltrana

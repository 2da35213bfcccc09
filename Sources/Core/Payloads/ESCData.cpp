#include "Core/Payloads/ESCData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/Format.hpp"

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
    out.reserve(160);
    if (poles >= 2) {
        std::uint32_t rpm = static_cast<std::uint32_t>(RPM) * 10u / static_cast<std::uint32_t>(poles / 2);
        cformatAppend(out, "RPM: %u (%d poles), Voltage: ", rpm, poles);
    } else {
        cformatAppend(out, "RPM: n/a (%d poles), Voltage: ", poles);
    }
    cformatAppend(out, "%.2fV, Current: %.2fA, Temp FET: %.1f°C, Temp BEC: ", voltage / 100.0, current / 100.0,
                  temperatureFET / 10.0);
    if (temperatureBEC) {
        cformatAppend(out, "%.1f°C", *temperatureBEC / 10.0);
    } else {
        out += "n/a";
    }
    out += ", Current BEC: ";
    if (currentBEC) {
        cformatAppend(out, "%.1fA", *currentBEC / 10.0);
    } else {
        out += "n/a";
    }
    out += ", Voltage BEC: ";
    if (voltageBEC) {
        cformatAppend(out, "%u", static_cast<unsigned>(*voltageBEC));
    } else {
        out += "n/a";
    }
    cformatAppend(out, ", Throttle: %u%%, Power: %u%%, Fuel: ", throttle / 2u, powerOut / 2u);
    if (fuelPercent) {
        cformatAppend(out, "%u%%", static_cast<unsigned>(*fuelPercent));
    } else {
        out += "n/a";
    }
    return out;
}

}  // namespace veltrana

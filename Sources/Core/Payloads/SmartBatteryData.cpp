#include "Core/Payloads/SmartBatteryData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {

std::optional<SmartBatteryData> SmartBatteryData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    SmartBatteryData d;
    d.voltage = payload::u16(b, 0);
    d.current = payload::s16(b, 2);
    d.capacity = payload::u16(b, 4);
    d.remainingCapacity = b[6];
    d.cellCount = b[7];
    return d;
}

void SmartBatteryData::appendDescription(std::string& out) const {
    out += "Voltage: ";
    appendFixedAsPrinted(out, voltage / 100.0, 2);
    out += "V, Current: ";
    appendFixedAsPrinted(out, current / 10.0, 1);
    out += "A, Capacity Used: ";
    appendUnsigned(out, capacity);
    out += "mAh, Remaining: ";
    appendUnsigned(out, remainingCapacity);
    out += "%, Cells: ";
    appendUnsigned(out, cellCount);
}

}  // namespace veltrana

#include "Core/Payloads/SmartBatteryData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/Format.hpp"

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

std::string SmartBatteryData::description() const {
    return cformat("Voltage: %.2fV, Current: %.1fA, Capacity Used: %umAh, Remaining: %u%%, Cells: %u", voltage / 100.0,
                   current / 10.0, static_cast<unsigned>(capacity), static_cast<unsigned>(remainingCapacity),
                   static_cast<unsigned>(cellCount));
}

}  // namespace veltrana

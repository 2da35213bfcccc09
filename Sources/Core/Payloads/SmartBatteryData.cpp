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

void SmartBatteryData::writeDescription(TextTail& tail) const {
    tail.text("Voltage: ");
    tail.fixed(voltage / 100.0, 2);
    tail.text("V, Current: ");
    tail.fixed(current / 10.0, 1);
    tail.text("A, Capacity Used: ");
    tail.unsignedInteger(capacity);
    tail.text("mAh, Remaining: ");
    tail.unsignedInteger(remainingCapacity);
    tail.text("%, Cells: ");
    tail.unsignedInteger(cellCount);
}

}  // namespace veltrana

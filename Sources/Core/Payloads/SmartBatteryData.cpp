#include "Core/Payloads/SmartBatteryData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Payloads/ReadingText.hpp"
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
    writeReading(tail, voltage, 100.0, 2, "V");
    tail.text(", Current: ");
    writeReading(tail, current, 10.0, 1, "A");
    tail.text(", Capacity Used: ");
    writeCount(tail, capacity, "mAh");
    tail.text(", Remaining: ");
    writeCount(tail, remainingCapacity, "%");
    tail.text(", Cells: ");
    writeCount(tail, cellCount);
}

}  // namespace veltrana

#include "Core/Payloads/SmartBatteryData.hpp"

#include <utility>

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

std::optional<std::uint16_t>& SmartBatteryData::cell(std::size_t index) {
    return const_cast<std::optional<std::uint16_t>&>(std::as_const(*this).cell(index));
}

const std::optional<std::uint16_t>& SmartBatteryData::cell(std::size_t index) const {
    const std::array<const std::optional<std::uint16_t>*, kMaxCells> cells{&cell1, &cell2, &cell3, &cell4,
                                                                           &cell5, &cell6, &cell7, &cell8};
    return *cells.at(index);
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
    for (std::size_t i = 0; i < kMaxCells; ++i) {
        if (!cell(i)) continue;
        tail.text(", Cell ");
        tail.unsignedInteger(static_cast<std::uint32_t>(i + 1));
        tail.text(": ");
        writeReading(tail, *cell(i), 100.0, 2, "V");
    }
}

}  // namespace veltrana

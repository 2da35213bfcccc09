/*
 * Decodes a smart battery payload into a record and writes that record as one line of text. The
 * payload fills the pack's own values and leaves the eight cell voltages absent, so the text gains
 * a cell entry just where other code has set one through the record. Cells are separate fields,
 * reached by index through one table of member pointers.
 */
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

namespace {
// Entry i points at cell i + 1, so the order here is what ties an index to its cell. The at() in
// both cell() overloads throws std::out_of_range for an index of 8 or more.
constexpr std::array<std::optional<std::uint16_t> SmartBatteryData::*, SmartBatteryData::kMaxCells> kCells{
    &SmartBatteryData::cell1, &SmartBatteryData::cell2, &SmartBatteryData::cell3, &SmartBatteryData::cell4,
    &SmartBatteryData::cell5, &SmartBatteryData::cell6, &SmartBatteryData::cell7, &SmartBatteryData::cell8};
}  // namespace

std::optional<std::uint16_t>& SmartBatteryData::cell(std::size_t index) { return this->*kCells.at(index); }

const std::optional<std::uint16_t>& SmartBatteryData::cell(std::size_t index) const { return this->*kCells.at(index); }

void SmartBatteryData::writeDescription(TextTail& tail) const {
    tail.text("Voltage: ");
    writeReading<2>(tail, voltage, 100.0, "V");
    tail.text(", Current: ");
    writeReading<1>(tail, current, 10.0, "A");
    tail.text(", Capacity Used: ");
    writeCount(tail, capacity, "mAh");
    tail.text(", Remaining: ");
    writeCount(tail, remainingCapacity, "%");
    tail.text(", Cells: ");
    writeCount(tail, cellCount);
    for (std::size_t i = 0; i < kMaxCells; ++i) {
        const std::optional<std::uint16_t>& volts = cell(i);
        // An absent cell is skipped, while a present one that holds the no-reading marker is still
        // named, as "n/a".
        if (!volts) continue;
        tail.text(", Cell ");
        tail.unsignedInteger(static_cast<std::uint32_t>(i + 1));
        tail.text(": ");
        writeReading<2>(tail, *volts, 100.0, "V");
    }
}

}  // namespace veltrana

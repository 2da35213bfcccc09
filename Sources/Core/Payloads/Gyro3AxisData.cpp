/*
 * Reads six signed 16-bit values from the first twelve payload bytes, current rates before maxima,
 * and writes them out in that same order without scaling.
 */
#include "Core/Payloads/Gyro3AxisData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Payloads/ReadingText.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {

std::optional<Gyro3AxisData> Gyro3AxisData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    Gyro3AxisData d;
    d.gyroX = payload::s16(b, 0);
    d.gyroY = payload::s16(b, 2);
    d.gyroZ = payload::s16(b, 4);
    // The maxima are taken as sent, not worked out from the current rates, so nothing here ensures
    // that they are the larger ones.
    d.maxGyroX = payload::s16(b, 6);
    d.maxGyroY = payload::s16(b, 8);
    d.maxGyroZ = payload::s16(b, 10);
    return d;
}

void Gyro3AxisData::writeDescription(TextTail& tail) const {
    tail.text("Gyro: X=");
    writeCount(tail, gyroX);
    tail.text(", Y=");
    writeCount(tail, gyroY);
    tail.text(", Z=");
    writeCount(tail, gyroZ);
    tail.text(" | Max: X=");
    writeCount(tail, maxGyroX);
    tail.text(", Y=");
    writeCount(tail, maxGyroY);
    tail.text(", Z=");
    writeCount(tail, maxGyroZ);
}

}  // namespace veltrana

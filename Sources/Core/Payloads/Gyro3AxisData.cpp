#include "Core/Payloads/Gyro3AxisData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {

std::optional<Gyro3AxisData> Gyro3AxisData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    Gyro3AxisData d;
    d.gyroX = payload::s16(b, 0);
    d.gyroY = payload::s16(b, 2);
    d.gyroZ = payload::s16(b, 4);
    d.maxGyroX = payload::s16(b, 6);
    d.maxGyroY = payload::s16(b, 8);
    d.maxGyroZ = payload::s16(b, 10);
    return d;
}

void Gyro3AxisData::writeDescription(TextTail& tail) const {
    tail.text("Gyro: X=");
    tail.integer(gyroX);
    tail.text(", Y=");
    tail.integer(gyroY);
    tail.text(", Z=");
    tail.integer(gyroZ);
    tail.text(" | Max: X=");
    tail.integer(maxGyroX);
    tail.text(", Y=");
    tail.integer(maxGyroY);
    tail.text(", Z=");
    tail.integer(maxGyroZ);
}

}  // namespace veltrana

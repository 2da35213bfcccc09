#include "Core/Payloads/Gyro3AxisData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/Format.hpp"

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

std::string Gyro3AxisData::description() const {
    return cformat("Gyro: X=%d, Y=%d, Z=%d | Max: X=%d, Y=%d, Z=%d", gyroX, gyroY, gyroZ, maxGyroX, maxGyroY,
                   maxGyroZ);
}

}  // namespace veltrana

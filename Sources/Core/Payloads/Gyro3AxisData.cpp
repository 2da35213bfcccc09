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

void Gyro3AxisData::appendDescription(std::string& out) const {
    out += "Gyro: X=";
    appendInteger(out, gyroX);
    out += ", Y=";
    appendInteger(out, gyroY);
    out += ", Z=";
    appendInteger(out, gyroZ);
    out += " | Max: X=";
    appendInteger(out, maxGyroX);
    out += ", Y=";
    appendInteger(out, maxGyroY);
    out += ", Z=";
    appendInteger(out, maxGyroZ);
}

}  // namespace veltrana

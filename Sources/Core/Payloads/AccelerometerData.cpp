#include "Core/Payloads/AccelerometerData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/Format.hpp"

namespace veltrana {

std::optional<AccelerometerData> AccelerometerData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    AccelerometerData d;
    d.gForceX = payload::s16(b, 0);
    d.gForceY = payload::s16(b, 2);
    d.gForceZ = payload::s16(b, 4);
    d.maxGForceX = payload::s16(b, 6);
    d.maxGForceY = payload::s16(b, 8);
    d.maxGForceZ = payload::s16(b, 10);
    d.minGForceZ = payload::s16(b, 12);
    return d;
}

std::string AccelerometerData::description() const {
    return cformat("G-Force: X=%.2f, Y=%.2f, Z=%.2f | Max: X=%.2f, Y=%.2f, Z=%.2f | Min Z=%.2f", gForceX / 100.0,
                   gForceY / 100.0, gForceZ / 100.0, maxGForceX / 100.0, maxGForceY / 100.0, maxGForceZ / 100.0,
                   minGForceZ / 100.0);
}

}  // namespace veltrana

#include "Core/Payloads/AccelerometerData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Payloads/ReadingText.hpp"
#include "Core/Support/DecimalText.hpp"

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

void AccelerometerData::writeDescription(TextTail& tail) const {
    tail.text("G-Force: X=");
    writeReading(tail, gForceX, 100.0, 2);
    tail.text(", Y=");
    writeReading(tail, gForceY, 100.0, 2);
    tail.text(", Z=");
    writeReading(tail, gForceZ, 100.0, 2);
    tail.text(" | Max: X=");
    writeReading(tail, maxGForceX, 100.0, 2);
    tail.text(", Y=");
    writeReading(tail, maxGForceY, 100.0, 2);
    tail.text(", Z=");
    writeReading(tail, maxGForceZ, 100.0, 2);
    tail.text(" | Min Z=");
    writeReading(tail, minGForceZ, 100.0, 2);
}

}  // namespace veltrana

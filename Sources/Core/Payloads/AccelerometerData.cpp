#include "Core/Payloads/AccelerometerData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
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

void AccelerometerData::appendDescription(std::string& out) const {
    out += "G-Force: X=";
    appendFixedAsPrinted(out, gForceX / 100.0, 2);
    out += ", Y=";
    appendFixedAsPrinted(out, gForceY / 100.0, 2);
    out += ", Z=";
    appendFixedAsPrinted(out, gForceZ / 100.0, 2);
    out += " | Max: X=";
    appendFixedAsPrinted(out, maxGForceX / 100.0, 2);
    out += ", Y=";
    appendFixedAsPrinted(out, maxGForceY / 100.0, 2);
    out += ", Z=";
    appendFixedAsPrinted(out, maxGForceZ / 100.0, 2);
    out += " | Min Z=";
    appendFixedAsPrinted(out, minGForceZ / 100.0, 2);
}

}  // namespace veltrana

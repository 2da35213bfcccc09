#include "Core/Payloads/AccelerometerData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Payloads/RawReadings.hpp"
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

bool AccelerometerData::isReading() const {
    // A marker on either side of a comparison leaves it undecided.
    const auto within = [](std::int16_t value, std::int16_t low, std::int16_t high) {
        if (!isMeasured(value) || !isMeasured(low) || !isMeasured(high)) return true;
        return value >= low - kPeakLag && value <= high + kPeakLag;
    };
    const auto measured = [](std::int16_t value) { return isMeasured(value); };
    if (measured(maxGForceX) && maxGForceX < 0) return false;
    if (measured(maxGForceY) && maxGForceY < 0) return false;
    if (measured(minGForceZ) && measured(maxGForceZ) && minGForceZ > maxGForceZ) return false;
    const auto negated = [](std::int16_t value) { return static_cast<std::int16_t>(-value); };
    return within(gForceX, negated(maxGForceX), maxGForceX) && within(gForceY, negated(maxGForceY), maxGForceY) &&
           within(gForceZ, minGForceZ, maxGForceZ);
}

// A record that is no reading prints as one, each value "n/a" as a link
// record's counts do when they are not its own: the lines say what the
// summaries decided.
void AccelerometerData::writeDescription(TextTail& tail) const {
    const bool reading = isReading();
    const auto value = [&](std::int16_t raw) {
        if (reading) {
            writeReading<2>(tail, raw, 100.0);
        } else {
            tail.text("n/a");
        }
    };
    tail.text("G-Force: X=");
    value(gForceX);
    tail.text(", Y=");
    value(gForceY);
    tail.text(", Z=");
    value(gForceZ);
    tail.text(" | Max: X=");
    value(maxGForceX);
    tail.text(", Y=");
    value(maxGForceY);
    tail.text(", Z=");
    value(maxGForceZ);
    tail.text(" | Min Z=");
    value(minGForceZ);
}

}  // namespace veltrana

#include "Core/Payloads/RXTelemetryData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Payloads/RawReadings.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {
namespace {

std::optional<std::uint16_t> receiver(std::span<const std::uint8_t> b, std::size_t at) {
    std::uint16_t v = payload::u16(b, at);
    if (!isMeasured(v) || isWrappedCount(v)) return std::nullopt;
    return v;
}

// A count of a receiver that is always fitted: a wrapped one reads as the marker.
std::uint16_t count(std::span<const std::uint8_t> b, std::size_t at) {
    const std::uint16_t v = payload::u16(b, at);
    return isWrappedCount(v) ? RXTelemetryData::kNoReceiver : v;
}

// A count, or "n/a" for a receiver's marker or one not fitted.
template <class Stretch>
void countOrNone(Stretch& out, std::uint16_t value) {
    if (isMeasured(value)) {
        out.unsignedInteger(value);
    } else {
        out.text("n/a");
    }
}

template <class Stretch, std::size_t N>
void appendOptional(Stretch& out, const char (&label)[N], const std::optional<std::uint16_t>& value) {
    out.text(label);
    if (value) {
        out.unsignedInteger(*value);
    } else {
        out.text("n/a");
    }
}

}  // namespace

std::optional<RXTelemetryData> RXTelemetryData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    RXTelemetryData d;
    d.readFrom(b);
    return d;
}

void RXTelemetryData::readFrom(std::span<const std::uint8_t> b) {
    linkCountsRead = true;
    rx1_frameloss = count(b, 0);
    rx2_frameloss = receiver(b, 2);
    rx3_frameloss = receiver(b, 4);
    rx4_frameloss = receiver(b, 6);
    rxCombined_frameloss = count(b, 8);
    holds = count(b, 10);
    rxVoltage = payload::u16(b, 12);
}

void RXTelemetryData::readReceiverVoltageOnly(std::span<const std::uint8_t> b) {
    dropCounts();
    rxVoltage = payload::u16(b, 12);
}

void RXTelemetryData::dropCounts() {
    rx1_frameloss = kNoReceiver;
    rx2_frameloss.reset();
    rx3_frameloss.reset();
    rx4_frameloss.reset();
    rxCombined_frameloss = kNoReceiver;
    holds = kNoReceiver;
    linkCountsRead = false;
}

// A record read for its voltage alone holds every count as no reading, so
// it prints "n/a" for each through the same lines.
void RXTelemetryData::writeDescription(TextTail& tail) const {
    // Six counts, the voltage and 70 characters of labels.
    TailStretch<7 * kStretchNumberRoom + 80> out(tail);
    out.text("RX1=");
    countOrNone(out, rx1_frameloss);
    appendOptional(out, ", RX2=", rx2_frameloss);
    appendOptional(out, ", RX3=", rx3_frameloss);
    appendOptional(out, ", RX4=", rx4_frameloss);
    out.text(", Combined Frameloss=");
    countOrNone(out, rxCombined_frameloss);
    out.text(", Holds=");
    countOrNone(out, holds);
    out.text(", RX Voltage=");
    if (isMeasured(rxVoltage)) {
        out.fixed<2>(rxVoltage / 100.0);
        out.character('V');
    } else {
        out.text("n/a");
    }
}

}  // namespace veltrana

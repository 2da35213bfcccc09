#include "Core/Payloads/RXTelemetryData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {
namespace {

std::optional<std::uint16_t> receiver(std::span<const std::uint8_t> b, std::size_t at) {
    std::uint16_t v = payload::u16(b, at);
    if (v == RXTelemetryData::kNoReceiver) return std::nullopt;
    return v;
}

void appendOptional(std::string& out, const char* label, const std::optional<std::uint16_t>& value) {
    out += label;
    if (value) {
        appendUnsigned(out, *value);
    } else {
        out += "n/a";
    }
}

}  // namespace

std::optional<RXTelemetryData> RXTelemetryData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    RXTelemetryData d;
    d.rx1_frameloss = payload::u16(b, 0);
    d.rx2_frameloss = receiver(b, 2);
    d.rx3_frameloss = receiver(b, 4);
    d.rx4_frameloss = receiver(b, 6);
    d.rxCombined_frameloss = payload::u16(b, 8);
    d.holds = payload::u16(b, 10);
    d.rxVoltage = payload::u16(b, 12);
    return d;
}

void RXTelemetryData::appendDescription(std::string& out) const {
    out += "RX1=";
    appendUnsigned(out, rx1_frameloss);
    appendOptional(out, ", RX2=", rx2_frameloss);
    appendOptional(out, ", RX3=", rx3_frameloss);
    appendOptional(out, ", RX4=", rx4_frameloss);
    out += ", Combined Frameloss=";
    appendUnsigned(out, rxCombined_frameloss);
    out += ", Holds=";
    appendUnsigned(out, holds);
    out += ", RX Voltage=";
    appendFixedAsPrinted(out, rxVoltage / 100.0, 2);
    out += 'V';
}

}  // namespace veltrana

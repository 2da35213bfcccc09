/*
 * Takes the flight mode from the first payload byte, keeps the payload bytes beside it, and names
 * the mode only when text is asked for.
 */
#include "Core/Payloads/FlightCtrlStatusData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/DecimalText.hpp"
#include "Core/Support/Format.hpp"

namespace veltrana {

std::optional<FlightCtrlStatusData> FlightCtrlStatusData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    FlightCtrlStatusData d;
    // The defaulted comparison includes these bytes, so two records with the same mode can still
    // be unequal.
    d.rawData = payload::rawBytes(b);
    d.flightMode = b[0];
    return d;
}

std::string FlightCtrlStatusData::flightModeString() const {
    switch (flightMode) {
        case 0: return "FM0";
        case 1: return "FM1";
        case 2: return "FM2";
        case 3: return "FM3";
        case 4: return "FM4";
        case 5: return "PANIC";
        case 15: return "MASK";
        // An unlisted mode keeps its number visible: 6 gives "UNKNOWN(0x06)".
        default: return cformat("UNKNOWN(0x%02X)", static_cast<unsigned>(flightMode));
    }
}

void FlightCtrlStatusData::writeDescription(TextTail& tail) const {
    tail.text("Flight Mode: ");
    tail.text(flightModeString());
}

}  // namespace veltrana

/*
 * Keeps a payload undecoded and prints it as hex bytes after a label chosen by sensor kind. A
 * complete payload passes through from() into readFrom(), which stores the bytes that
 * writeDescription() later prints.
 */
#include "Core/Payloads/RawSensorData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {

std::string_view rawSensorPrefix(SensorType kind) {
    switch (kind) {
        case SensorType::temperature: return "Temperature Sensor - Raw: ";
        case SensorType::current: return "Current Sensor - Raw: ";
        case SensorType::powerBox: return "Power Box - Raw: ";
        case SensorType::airspeed: return "Airspeed Sensor - Raw: ";
        case SensorType::altitude: return "Altitude Sensor - Raw: ";
        case SensorType::jetCat: return "JetCat Sensor - Raw: ";
        case SensorType::skyID: return "SkyID GPS Sensor - Raw: ";
        // Takes nullSensor and also every kind without a case above.
        default: return "Null Sensor - Raw: ";
    }
}

template <SensorType Kind>
std::optional<RawSensorData<Kind>> RawSensorData<Kind>::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    RawSensorData d;
    d.readFrom(b);
    return d;
}

template <SensorType Kind>
void RawSensorData<Kind>::readFrom(std::span<const std::uint8_t> b) {
    // Copies exactly kPayloadSize bytes and drops any beyond them. A shorter span breaks the
    // precondition of first(), and only from() checks the length.
    rawData.assign(b.first(payload::kPayloadSize));
}

template <SensorType Kind>
void RawSensorData<Kind>::writeDescription(TextTail& tail) const {
    tail.text(rawSensorPrefix(Kind));
    tail.hexBytes(rawData.span().data(), rawData.span().size());
}

// The member templates are defined in this source file, so a kind used elsewhere must be
// instantiated here or linking fails. A new kind also needs its own case in rawSensorPrefix().
template struct RawSensorData<SensorType::nullSensor>;
template struct RawSensorData<SensorType::temperature>;
template struct RawSensorData<SensorType::current>;
template struct RawSensorData<SensorType::powerBox>;
template struct RawSensorData<SensorType::airspeed>;
template struct RawSensorData<SensorType::altitude>;
template struct RawSensorData<SensorType::jetCat>;
template struct RawSensorData<SensorType::skyID>;

}  // namespace veltrana

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "Core/Payloads/AccelerometerData.hpp"
#include "Core/Payloads/AltZeroData.hpp"
#include "Core/Payloads/ESCData.hpp"
#include "Core/Payloads/FlightCtrlStatusData.hpp"
#include "Core/Payloads/GPSLocationData.hpp"
#include "Core/Payloads/GPSStatusData.hpp"
#include "Core/Payloads/Gyro3AxisData.hpp"
#include "Core/Payloads/RXTelemetryData.hpp"
#include "Core/Payloads/RadioInputData.hpp"
#include "Core/Payloads/RawSensorData.hpp"
#include "Core/Payloads/SensorData.hpp"
#include "Core/Payloads/SmartBatteryData.hpp"
#include "Core/Payloads/StandardTelemetryData.hpp"
#include "Core/Payloads/TextGenData.hpp"
#include "Core/Payloads/VariometerData.hpp"

namespace veltrana {

// Every payload record the readers produce, as one value type: consumers
// branch with std::get_if / std::visit, nothing is allocated per payload.
// A default-constructed payload is the null sensor's.
using SensorPayload = std::variant<
    NullSensorData, AccelerometerData, StandardTelemetryData, RXTelemetryData, ESCData, Gyro3AxisData,
    SmartBatteryData, RadioInputData, VariometerData, FlightCtrlStatusData, TextGenData, AltZeroData,
    TemperatureSensorData, CurrentSensorData, PowerBoxData, AirspeedSensorData, AltitudeSensorData,
    JetCatSensorData, SkyIDGPSData, GPSStatusData, GPSLocationData>;

inline const SensorData& asSensorData(const SensorPayload& payload) {
    return std::visit([](const auto& d) -> const SensorData& { return d; }, payload);
}

// Decodes a 14-byte payload by the sensor byte it was recorded with:
// nothing for a session start, for a radio input record numbered other than
// 0 or 1, and for fewer than 14 bytes; the null sensor's record for a byte
// that names no kind. A GPS location decoded this way has altitudeHigh 0.
std::optional<SensorPayload> decodeSensorPayload(std::uint8_t sensorID, std::uint8_t recordNumber,
                                                 std::span<const std::uint8_t> payload);

namespace detail {
// The decoder of each sensor byte's kind.
using KindDecoder = bool (*)(std::uint8_t recordNumber, std::span<const std::uint8_t> payload, SensorPayload& into);
extern const std::array<KindDecoder, 256> kKindDecoders;
}  // namespace detail

// The same payload decoded into `into`, over the payload it held when that
// is of the same kind (a pass over many records keeps one per kind and
// builds none per record); false, with `into` left as it was, where the
// other gives nothing. Inline: a pass decodes nearly every record through
// it, which then goes straight to its kind's decoder.
inline bool decodeSensorPayload(std::uint8_t sensorID, std::uint8_t recordNumber,
                                std::span<const std::uint8_t> payload, SensorPayload& into) {
    return detail::kKindDecoders[sensorID](recordNumber, payload, into);
}

// An older radio's receiver status (its 0xFE, and its 0x7E) decoded into
// `into`: RPM, pack voltage, temperature in degrees Fahrenheit. False for
// fewer than 14 bytes.
bool decodeOlderRadioStatus(std::span<const std::uint8_t> payload, SensorPayload& into);
// An older radio's link record (its 0xFF, and its 0x7F) that holds no link
// counts decoded into `into`: its receiver voltage alone, every count no
// reading. False for fewer than 14 bytes.
bool decodeReceiverVoltageOnly(std::span<const std::uint8_t> payload, SensorPayload& into);
// Whether an older radio's link record holds link counts of its own: not
// when it repeats a record before it (the TLM reader knows that from the
// log, the TLMX reader from the file's mark), and, `own` or not, never when
// its first word is 0xFFFF.
enum class OlderRadioLinkCounts : std::uint8_t { own, repeated };

// A record of an older radio's log decoded into `into`, the one rule the TLM
// reader and the TLMX reader share: a status (0x7E, 0xFE) as
// decodeOlderRadioStatus reads it, a link record (0x7F, 0xFF) whose counts
// are not its own as its receiver voltage alone; anything else as
// decodeSensorPayload reads it.
bool decodeOlderRadioRecord(std::uint8_t sensorID, std::uint8_t recordNumber, std::span<const std::uint8_t> payload,
                            OlderRadioLinkCounts counts, SensorPayload& into);
// A record a TLMX file marks as laid out by an older radio: every link record
// so marked holds no counts of its own.
std::optional<SensorPayload> decodeOlderRadioRecord(std::uint8_t sensorID, std::uint8_t recordNumber,
                                                    std::span<const std::uint8_t> payload);
// Whether an older radio's link record holds link counts: not when its first
// word is 0xFFFF.
bool holdsOlderRadioLinkCounts(std::span<const std::uint8_t> payload);

}  // namespace veltrana

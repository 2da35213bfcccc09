#include "Core/Payloads/SensorPayload.hpp"

#include <array>

#include "Core/Payloads/PayloadBytes.hpp"

namespace veltrana {
namespace {

// readInto where `into` holds a record of another kind: apart, so that the
// usual case, its own kind there already, keeps nothing across its read.
template <class Record>
[[gnu::noinline]] bool readIntoNew(std::span<const std::uint8_t> payload, SensorPayload& into,
                                   void (Record::*read)(std::span<const std::uint8_t>)) {
    (into.emplace<Record>().*read)(payload);
    return true;
}

// A complete payload read by `read` into the record of its kind that `into`
// holds, or into a new one.
template <class Record>
bool readInto(std::span<const std::uint8_t> payload, SensorPayload& into,
              void (Record::*read)(std::span<const std::uint8_t>)) {
    if (!payload::isComplete(payload)) return false;
    Record* record = std::get_if<Record>(&into);
    if (!record) return readIntoNew<Record>(payload, into, read);
    (record->*read)(payload);
    return true;
}

template <class Record>
bool decodeAs(std::span<const std::uint8_t> payload, SensorPayload& into) {
    if constexpr (requires(Record& record) { record.readFrom(payload); }) {
        // Filled where it is kept: the kinds of nearly every record are not
        // copied on the way (small copies of them stalled on every record).
        return readInto<Record>(payload, into, &Record::readFrom);
    } else {
        std::optional<Record> record = Record::from(payload);
        if (!record) return false;
        into.emplace<Record>(std::move(*record));
        return true;
    }
}

}  // namespace

bool decodeOlderRadioStatus(std::span<const std::uint8_t> payload, SensorPayload& into) {
    return readInto<StandardTelemetryData>(payload, into, &StandardTelemetryData::readFromOlderRadio);
}

bool decodeReceiverVoltageOnly(std::span<const std::uint8_t> payload, SensorPayload& into) {
    return readInto<RXTelemetryData>(payload, into, &RXTelemetryData::readReceiverVoltageOnly);
}

bool holdsOlderRadioLinkCounts(std::span<const std::uint8_t> payload) {
    return !payload::isComplete(payload) || payload::u16(payload, 0) != RXTelemetryData::kNoReceiver;
}

bool decodeOlderRadioRecord(std::uint8_t sensorID, std::uint8_t recordNumber, std::span<const std::uint8_t> payload,
                            OlderRadioLinkCounts counts, SensorPayload& into) {
    if (sensorID == rawValue(SensorType::standardTelemetry) || sensorID == kOlderRadioStatusByte) {
        return decodeOlderRadioStatus(payload, into);
    }
    const bool linkRecord =
        sensorID == rawValue(SensorType::rxTelemetry) || sensorID == rawValue(SensorType::rxTelemetryAlt);
    if (linkRecord && (counts == OlderRadioLinkCounts::repeated || !holdsOlderRadioLinkCounts(payload))) {
        return decodeReceiverVoltageOnly(payload, into);
    }
    return decodeSensorPayload(sensorID, recordNumber, payload, into);
}

std::optional<SensorPayload> decodeOlderRadioRecord(std::uint8_t sensorID, std::uint8_t recordNumber,
                                                    std::span<const std::uint8_t> payload) {
    std::optional<SensorPayload> decoded(std::in_place);
    if (!decodeOlderRadioRecord(sensorID, recordNumber, payload, OlderRadioLinkCounts::repeated, *decoded)) {
        decoded.reset();
    }
    return decoded;
}

std::optional<SensorPayload> decodeSensorPayload(std::uint8_t sensorID, std::uint8_t recordNumber,
                                                 std::span<const std::uint8_t> payload) {
    std::optional<SensorPayload> decoded(std::in_place);
    if (!decodeSensorPayload(sensorID, recordNumber, payload, *decoded)) decoded.reset();
    return decoded;
}

namespace {

template <class Record>
bool decodeKind(std::uint8_t, std::span<const std::uint8_t> payload, SensorPayload& into) {
    return decodeAs<Record>(payload, into);
}

bool decodeNothing(std::uint8_t, std::span<const std::uint8_t>, SensorPayload&) { return false; }

// Older radios write 0xFF, and now and then one holds a copy of their
// receiver status instead of link counts: its first word is then 0xFFFF,
// which no count of the first receiver reaches. Only its receiver voltage
// is its own.
bool decodeLinkRecord(std::uint8_t, std::span<const std::uint8_t> payload, SensorPayload& into) {
    if (!holdsOlderRadioLinkCounts(payload)) return decodeReceiverVoltageOnly(payload, into);
    return decodeAs<RXTelemetryData>(payload, into);
}

bool decodeRadioInput(std::uint8_t recordNumber, std::span<const std::uint8_t> payload, SensorPayload& into) {
    if (recordNumber > 1) return false;
    std::optional<RadioInputData> record = RadioInputData::fromRecord1(payload);
    if (!record) return false;
    into.emplace<RadioInputData>(std::move(*record));
    return true;
}

bool decodeOlderStatus(std::uint8_t, std::span<const std::uint8_t> payload, SensorPayload& into) {
    return decodeOlderRadioStatus(payload, into);
}

}  // namespace

// One decoder per sensor byte: a record's decode is a load and a jump to
// the few lines of its own kind, not a walk through every kind's.
constexpr std::array<detail::KindDecoder, 256> detail::kKindDecoders = [] {
    std::array<KindDecoder, 256> decoders{};
    // A byte that names no kind falls to the null sensor's.
    decoders.fill(&decodeKind<NullSensorData>);
    const auto set = [&](SensorType kind, KindDecoder decoder) { decoders[rawValue(kind)] = decoder; };
    set(SensorType::accelerometer, &decodeKind<AccelerometerData>);
    set(SensorType::standardTelemetry, &decodeKind<StandardTelemetryData>);
    set(SensorType::rxTelemetry, &decodeLinkRecord);
    set(SensorType::rxTelemetryAlt, &decodeKind<RXTelemetryData>);
    set(SensorType::esc, &decodeKind<ESCData>);
    set(SensorType::gyro3Axis, &decodeKind<Gyro3AxisData>);
    set(SensorType::smartBattery, &decodeKind<SmartBatteryData>);
    set(SensorType::radioInput, &decodeRadioInput);
    set(SensorType::variometer, &decodeKind<VariometerData>);
    set(SensorType::gpsStatus, &decodeKind<GPSStatusData>);
    set(SensorType::gpsLocation, &decodeKind<GPSLocationData>);
    set(SensorType::sessionStart, &decodeNothing);
    set(SensorType::altZero, &decodeKind<AltZeroData>);
    set(SensorType::nullSensor, &decodeKind<NullSensorData>);
    set(SensorType::temperature, &decodeKind<TemperatureSensorData>);
    set(SensorType::current, &decodeKind<CurrentSensorData>);
    set(SensorType::powerBox, &decodeKind<PowerBoxData>);
    set(SensorType::airspeed, &decodeKind<AirspeedSensorData>);
    set(SensorType::altitude, &decodeKind<AltitudeSensorData>);
    set(SensorType::jetCat, &decodeKind<JetCatSensorData>);
    set(SensorType::skyID, &decodeKind<SkyIDGPSData>);
    set(SensorType::flightCtrlStatus, &decodeKind<FlightCtrlStatusData>);
    set(SensorType::textGen, &decodeKind<TextGenData>);
    // Names no kind of its own.
    decoders[kOlderRadioStatusByte] = &decodeOlderStatus;
    return decoders;
}();

}  // namespace veltrana

#include "Core/Payloads/SensorPayload.hpp"

#include "Core/Payloads/PayloadBytes.hpp"

namespace veltrana {
namespace {

// A complete payload read by `read` into the record of its kind that `into`
// holds, or into a new one.
template <class Record>
bool readInto(std::span<const std::uint8_t> payload, SensorPayload& into,
              void (Record::*read)(std::span<const std::uint8_t>)) {
    if (!payload::isComplete(payload)) return false;
    Record* record = std::get_if<Record>(&into);
    if (!record) record = &into.emplace<Record>();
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

bool decodeSensorPayload(std::uint8_t sensorID, std::uint8_t recordNumber, std::span<const std::uint8_t> payload,
                         SensorPayload& into) {
    // A byte that names no kind falls to the default: the null sensor's.
    switch (static_cast<SensorType>(sensorID)) {
        case SensorType::accelerometer: return decodeAs<AccelerometerData>(payload, into);
        case SensorType::standardTelemetry: return decodeAs<StandardTelemetryData>(payload, into);
        case SensorType::rxTelemetry:
            // Older radios write 0xFF, and now and then one holds a copy of
            // their receiver status instead of link counts: its first word is
            // then 0xFFFF, which no count of the first receiver reaches. Only
            // its receiver voltage is its own.
            if (!holdsOlderRadioLinkCounts(payload)) return decodeReceiverVoltageOnly(payload, into);
            return decodeAs<RXTelemetryData>(payload, into);
        case SensorType::rxTelemetryAlt: return decodeAs<RXTelemetryData>(payload, into);
        case SensorType::esc: return decodeAs<ESCData>(payload, into);
        case SensorType::gyro3Axis: return decodeAs<Gyro3AxisData>(payload, into);
        case SensorType::smartBattery: return decodeAs<SmartBatteryData>(payload, into);
        case SensorType::radioInput: {
            if (recordNumber > 1) return false;
            std::optional<RadioInputData> record = RadioInputData::fromRecord1(payload);
            if (!record) return false;
            into.emplace<RadioInputData>(std::move(*record));
            return true;
        }
        case SensorType::variometer: return decodeAs<VariometerData>(payload, into);
        case SensorType::gpsStatus: return decodeAs<GPSStatusData>(payload, into);
        case SensorType::gpsLocation: return decodeAs<GPSLocationData>(payload, into);
        case SensorType::sessionStart: return false;
        case SensorType::altZero: return decodeAs<AltZeroData>(payload, into);
        case SensorType::nullSensor: return decodeAs<NullSensorData>(payload, into);
        case SensorType::temperature: return decodeAs<TemperatureSensorData>(payload, into);
        case SensorType::current: return decodeAs<CurrentSensorData>(payload, into);
        case SensorType::powerBox: return decodeAs<PowerBoxData>(payload, into);
        case SensorType::airspeed: return decodeAs<AirspeedSensorData>(payload, into);
        case SensorType::altitude: return decodeAs<AltitudeSensorData>(payload, into);
        case SensorType::jetCat: return decodeAs<JetCatSensorData>(payload, into);
        case SensorType::skyID: return decodeAs<SkyIDGPSData>(payload, into);
        case SensorType::flightCtrlStatus: return decodeAs<FlightCtrlStatusData>(payload, into);
        case SensorType::textGen: return decodeAs<TextGenData>(payload, into);
        default:
            if (sensorID == kOlderRadioStatusByte) return decodeOlderRadioStatus(payload, into);
            return decodeAs<NullSensorData>(payload, into);
    }
}

}  // namespace veltrana

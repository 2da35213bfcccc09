#include "Core/Payloads/SensorPayload.hpp"

#include "Core/Payloads/PayloadBytes.hpp"

namespace veltrana {
namespace {

template <class Record>
std::optional<SensorPayload> decodeAs(std::span<const std::uint8_t> payload) {
    if constexpr (requires(Record& record) { record.readFrom(payload); }) {
        // Filled where it is kept: the kinds of nearly every record are not
        // copied on the way (small copies of them stalled on every record).
        std::optional<SensorPayload> decoded;
        if (payload::isComplete(payload)) {
            std::get<Record>(decoded.emplace(std::in_place_type<Record>)).readFrom(payload);
        }
        return decoded;
    }
    std::optional<Record> record = Record::from(payload);
    if (!record) return std::nullopt;
    return SensorPayload(std::in_place_type<Record>, std::move(*record));
}

}  // namespace

std::optional<SensorPayload> decodeSensorPayload(std::uint8_t sensorID, std::uint8_t recordNumber,
                                                 std::span<const std::uint8_t> payload) {
    // A byte that names no kind falls to the default: the null sensor's.
    switch (static_cast<SensorType>(sensorID)) {
        case SensorType::accelerometer: return decodeAs<AccelerometerData>(payload);
        case SensorType::standardTelemetry: return decodeAs<StandardTelemetryData>(payload);
        case SensorType::rxTelemetry:
        case SensorType::rxTelemetryAlt: return decodeAs<RXTelemetryData>(payload);
        case SensorType::esc: return decodeAs<ESCData>(payload);
        case SensorType::gyro3Axis: return decodeAs<Gyro3AxisData>(payload);
        case SensorType::smartBattery: return decodeAs<SmartBatteryData>(payload);
        case SensorType::radioInput: {
            if (recordNumber > 1) return std::nullopt;
            std::optional<RadioInputData> record = RadioInputData::fromRecord1(payload);
            if (!record) return std::nullopt;
            return SensorPayload(std::in_place_type<RadioInputData>, *record);
        }
        case SensorType::variometer: return decodeAs<VariometerData>(payload);
        case SensorType::gpsStatus: return decodeAs<GPSStatusData>(payload);
        case SensorType::gpsLocation: return decodeAs<GPSLocationData>(payload);
        case SensorType::sessionStart: return std::nullopt;
        case SensorType::altZero: return decodeAs<AltZeroData>(payload);
        case SensorType::nullSensor: return decodeAs<NullSensorData>(payload);
        case SensorType::temperature: return decodeAs<TemperatureSensorData>(payload);
        case SensorType::current: return decodeAs<CurrentSensorData>(payload);
        case SensorType::powerBox: return decodeAs<PowerBoxData>(payload);
        case SensorType::airspeed: return decodeAs<AirspeedSensorData>(payload);
        case SensorType::altitude: return decodeAs<AltitudeSensorData>(payload);
        case SensorType::jetCat: return decodeAs<JetCatSensorData>(payload);
        case SensorType::skyID: return decodeAs<SkyIDGPSData>(payload);
        case SensorType::flightCtrlStatus: return decodeAs<FlightCtrlStatusData>(payload);
        case SensorType::textGen: return decodeAs<TextGenData>(payload);
        default: return decodeAs<NullSensorData>(payload);
    }
}

}  // namespace veltrana

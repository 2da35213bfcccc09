#include "Parsers/TLMX/TLMXAdapter.hpp"

#include <cmath>
#include <utility>

#include "Parsers/TLMX/TLMXReconstructor.hpp"
#include "Parsers/TLMX/TLMXText.hpp"

namespace veltrana {

namespace {

// A TLMX record's position becomes its offset as if records were the
// 20-byte records of a .TLM log.
constexpr std::int64_t kRecordStride = 20;

// The kind of a record: a log's record written with its own bytes by its
// sensor id; else by its type name, else by the sensor id written beside an
// unknown one ("0x7C" or a decimal byte), so that a record of no known kind
// keeps its id through a round trip.
SensorType recordKind(const TLMXSensorRecord& record) {
    if (TLMXReconstructor::carriesRecordBytes(record.type, record.attributes)) {
        return static_cast<SensorType>(*TLMXReconstructor::sensorID(record.attributes));
    }
    const SensorType named = TLMXRecordWrapper::mapType(record.type);
    if (named != SensorType::nullSensor) return named;
    const std::optional<std::uint8_t> id = TLMXReconstructor::sensorID(record.attributes);
    return id ? static_cast<SensorType>(*id) : named;
}

}  // namespace

TLMXRecordWrapper::TLMXRecordWrapper(const TLMXSensorRecord& record, std::size_t index)
    : sensorType_(recordKind(record)),
      timestamp_(ticksFromText(record.timestamp)),
      fileOffset_(static_cast<std::int64_t>(index) * kRecordStride),
      sensorData_(record.sensorData) {}

TLMXRecordWrapper::TLMXRecordWrapper(TLMXSensorRecord&& record, std::size_t index)
    : sensorType_(recordKind(record)),
      timestamp_(ticksFromText(record.timestamp)),
      fileOffset_(static_cast<std::int64_t>(index) * kRecordStride),
      sensorData_(std::move(record.sensorData)) {}

std::uint32_t TLMXRecordWrapper::ticksFromText(std::string_view text) {
    if (auto ticks = tlmx::parseDecimalInteger(text, 0, UINT32_MAX)) return static_cast<std::uint32_t>(*ticks);
    if (auto seconds = tlmx::parseCDouble(text)) {
        const double ticks = *seconds * 100.0;
        // Only tick counts a 32-bit timestamp can hold are converted.
        if (std::isfinite(ticks) && ticks > -1.0 && ticks < 4294967296.0) {
            return static_cast<std::uint32_t>(std::trunc(ticks));
        }
    }
    return 0;
}

SensorType TLMXRecordWrapper::mapType(std::string_view type) {
    std::string name;
    name.reserve(type.size());
    for (char c : type) {
        if (c == '_') continue;
        name.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    struct Entry {
        std::string_view name;
        SensorType kind;
    };
    static constexpr Entry kNames[] = {
        {"esc", SensorType::esc},
        {"varioaltimeter", SensorType::variometer},
        {"vario", SensorType::variometer},
        {"variometer", SensorType::variometer},
        {"rxtelemetry", SensorType::rxTelemetry},
        {"rxtelem", SensorType::rxTelemetry},
        {"accelerometer", SensorType::accelerometer},
        {"accel", SensorType::accelerometer},
        {"3axisgyro", SensorType::gyro3Axis},
        {"gyro3axis", SensorType::gyro3Axis},
        {"gyro", SensorType::gyro3Axis},
        {"standardtelemetry", SensorType::standardTelemetry},
        {"standardtelem", SensorType::standardTelemetry},
        {"stdtelem", SensorType::standardTelemetry},
        {"radioinput", SensorType::radioInput},
        {"textgenerator", SensorType::textGen},
        {"textgen", SensorType::textGen},
        {"flightcontrollerstatus", SensorType::flightCtrlStatus},
        {"flightctrlstatus", SensorType::flightCtrlStatus},
        {"smartbattery", SensorType::smartBattery},
        {"smartbatt", SensorType::smartBattery},
        {"gpsloc", SensorType::gpsLocation},
        {"gpslocation", SensorType::gpsLocation},
        {"gpsstats", SensorType::gpsStatus},
        {"gpsstatus", SensorType::gpsStatus},
    };
    for (const Entry& entry : kNames) {
        if (entry.name == name) return entry.kind;
    }
    return SensorType::nullSensor;
}

TLMXSessionWrapper::TLMXSessionWrapper(const TLMXSession& session)
    : sessionNumber_(session.number),
      modelName_(session.modelName),
      modelType_(session.modelType),
      bindInfo_(session.bindInfo) {
    records_.reserve(session.records.size());
    for (std::size_t i = 0; i < session.records.size(); ++i) records_.emplace_back(session.records[i], i);
}

TLMXSessionWrapper::TLMXSessionWrapper(TLMXSession&& session)
    : sessionNumber_(session.number),
      modelName_(std::move(session.modelName)),
      modelType_(std::move(session.modelType)),
      bindInfo_(std::move(session.bindInfo)) {
    records_.reserve(session.records.size());
    for (std::size_t i = 0; i < session.records.size(); ++i) records_.emplace_back(std::move(session.records[i]), i);
    session.records.clear();
}

TLMXAdapter::TLMXAdapter(std::vector<TLMXSession> tlmxSessions) {
    sessionWrappers_.reserve(tlmxSessions.size());
    for (TLMXSession& session : tlmxSessions) sessionWrappers_.emplace_back(std::move(session));
}

std::vector<const TelemetrySessionProtocol*> TLMXAdapter::sessions() const {
    std::vector<const TelemetrySessionProtocol*> result;
    result.reserve(sessionWrappers_.size());
    for (const TLMXSessionWrapper& session : sessionWrappers_) result.push_back(&session);
    return result;
}

SessionRecords TLMXAdapter::getSessionRecords(int sessionNumber) const {
    for (const TLMXSessionWrapper& session : sessionWrappers_) {
        if (session.sessionNumber() == sessionNumber) {
            return SessionRecords::of(std::span<const TLMXRecordWrapper>(session.records()));
        }
    }
    return {};
}

std::optional<SensorPayload> TLMXAdapter::parseSensorData(RecordView record) const {
    if (const auto* tlmxRecord = dynamic_cast<const TLMXRecordWrapper*>(record.object())) return tlmxRecord->sensorData();
    return std::nullopt;
}

}  // namespace veltrana

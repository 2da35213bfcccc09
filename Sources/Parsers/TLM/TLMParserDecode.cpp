// Payload decoding of the TLM reader, apart from the file scanning.
#include "Parsers/TLM/TLMParser.hpp"

namespace veltrana {

std::optional<SensorPayload> TLMParser::parseSensorData(const TLMRecord& record) const {
    return decodeSensorPayload(record.sensorID(), record.recordNumber(), record.sensorData());
}

std::optional<SensorPayload> TLMParser::parseSensorData(RecordView view) const {
    if (view.source() == this) {
        const std::uint8_t* bytes = at(view.handle());
        return decodeSensorPayload(bytes[4], bytes[5], std::span<const std::uint8_t>(bytes + 6, TLMRecord::kPayloadSize));
    }
    if (const auto* record = dynamic_cast<const TLMRecord*>(view.object())) return parseSensorData(*record);
    return std::nullopt;
}

bool TLMParser::parseSensorDataInto(RecordView view, SensorPayload& into) const {
    if (view.source() != this) return false;
    const std::uint8_t* bytes = at(view.handle());
    return decodeSensorPayload(bytes[4], bytes[5], std::span<const std::uint8_t>(bytes + 6, TLMRecord::kPayloadSize),
                               into);
}

std::optional<GPSLocationData> TLMParser::parseGPSLocationData(const TLMRecord& locationRecord,
                                                               const TLMRecord* statusRecord) const {
    if (locationRecord.sensorID() != rawValue(SensorType::gpsLocation)) return std::nullopt;
    std::optional<GPSLocationData> location = GPSLocationData::from(locationRecord.sensorData());
    if (!location) return std::nullopt;
    if (statusRecord) {
        if (std::optional<GPSStatusData> status = GPSStatusData::from(statusRecord->sensorData())) {
            location->altitudeHigh = status->altitudeHigh;
        }
    }
    return location;
}

}  // namespace veltrana

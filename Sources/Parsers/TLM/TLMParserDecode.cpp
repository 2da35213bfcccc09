// Payload decoding of the TLM reader, apart from the file scanning.
#include "Parsers/TLM/TLMParser.hpp"

namespace veltrana {

std::optional<SensorPayload> TLMParser::parseSensorData(const TLMRecord& record) const {
    return decodeSensorPayload(record.sensorID(), record.recordNumber(), record.sensorData());
}

// Both forms decode exactly the bytes recordBytes names, which is what
// lets a pass take two records with the same bytes for one payload.
std::optional<SensorPayload> TLMParser::parseSensorData(RecordView view) const {
    if (const std::span<const std::uint8_t> bytes = recordBytes(view); !bytes.empty()) {
        return decodeSensorPayload(bytes[0], bytes[1], bytes.subspan(2));
    }
    if (const auto* record = dynamic_cast<const TLMRecord*>(view.object())) return parseSensorData(*record);
    return std::nullopt;
}

bool TLMParser::parseSensorDataInto(RecordView view, SensorPayload& into) const {
    const std::span<const std::uint8_t> bytes = recordBytes(view);
    return !bytes.empty() && decodeSensorPayload(bytes[0], bytes[1], bytes.subspan(2), into);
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

// Payload decoding of the TLM reader, apart from the file scanning.
#include "Parsers/TLM/TLMParser.hpp"


namespace veltrana {

namespace {

// Older radios lay out their receiver status (0x7E) and link counts (0x7F)
// as they do under 0xFE and 0xFF; every other kind reads as in any log.
bool decodeRecordPayload(HeaderGeneration generation, std::uint8_t sensorID, std::uint8_t recordNumber,
                         std::span<const std::uint8_t> payload, SensorPayload& into) {
    if (generation == HeaderGeneration::older) {
        if (sensorID == rawValue(SensorType::standardTelemetry)) return decodeOlderRadioStatus(payload, into);
        if (sensorID == rawValue(SensorType::rxTelemetryAlt) && !holdsOlderRadioLinkCounts(payload)) return false;
    }
    return decodeSensorPayload(sensorID, recordNumber, payload, into);
}

std::optional<SensorPayload> decodedRecordPayload(HeaderGeneration generation, std::uint8_t sensorID,
                                                  std::uint8_t recordNumber, std::span<const std::uint8_t> payload) {
    std::optional<SensorPayload> decoded(std::in_place);
    if (!decodeRecordPayload(generation, sensorID, recordNumber, payload, *decoded)) decoded.reset();
    return decoded;
}

}  // namespace

HeaderGeneration TLMParser::generationOfSession(int sessionNumber) const {
    if (sessionNumber < 1 || static_cast<std::size_t>(sessionNumber) > sessions_.size()) {
        return HeaderGeneration::marked;
    }
    return sessions_[static_cast<std::size_t>(sessionNumber) - 1].mainHeader().generation;
}

std::optional<SensorPayload> TLMParser::parseSensorData(const TLMRecord& record) const {
    return decodedRecordPayload(generationOfSession(record.sessionNumber()), record.sensorID(),
                                record.recordNumber(), record.sensorData());
}

// Both forms decode exactly the bytes recordBytes names (in the session's
// generation), which is what lets a pass take two records of one session
// with the same bytes for one payload.
std::optional<SensorPayload> TLMParser::parseSensorData(RecordView view) const {
    if (const std::span<const std::uint8_t> bytes = recordBytes(view); !bytes.empty()) {
        return decodedRecordPayload(generationOf(view.handle()), bytes[0], bytes[1], bytes.subspan(2));
    }
    if (const auto* record = dynamic_cast<const TLMRecord*>(view.object())) return parseSensorData(*record);
    return std::nullopt;
}

bool TLMParser::parseSensorDataInto(RecordView view, SensorPayload& into) const {
    const std::span<const std::uint8_t> bytes = recordBytes(view);
    return !bytes.empty() &&
           decodeRecordPayload(generationOf(view.handle()), bytes[0], bytes[1], bytes.subspan(2), into);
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

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Core/Payloads/SensorPayload.hpp"
#include "Parsers/TLMX/TLMXAttributes.hpp"
#include "Parsers/TLMX/TLMXRecords.hpp"

namespace veltrana {

// One sensor element of a TLMX document: its kind and time as written, its
// other attributes as text, and the payload rebuilt from them when the
// element was read (nothing when they do not make a complete payload).
struct TLMXSensorRecord {
    std::string type;
    std::string timestamp;
    TLMXAttributes attributes;
    std::optional<SensorPayload> sensorData;

    // Keeps the texts and rebuilds the payload from them at once.
    TLMXSensorRecord(std::string type, std::string timestamp, TLMXAttributes attributes);
};

// One session element of a TLMX document (outside the sessions index).
struct TLMXSession {
    std::string id = "unknown";
    int number = 1;
    std::string modelName = "Unknown";
    std::string modelType;
    std::string bindInfo;
    // The sensor elements with their texts, in document order: filled only
    // by a reader asked to keep them (TLMXParser::keepElementTexts), or by
    // hand. A log is read into compactRecords alone.
    std::vector<TLMXSensorRecord> records;
    // The same records as the adapter serves them; the adapter builds them
    // from `records` when a session comes without them.
    TLMXRecords compactRecords;
};

}  // namespace veltrana

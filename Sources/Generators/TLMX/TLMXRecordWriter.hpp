#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Core/Payloads/SensorPayload.hpp"
#include "Core/Protocols/SensorType.hpp"

namespace veltrana {

// The record lines of the TLMX layout, shared by the TLMX writer and the
// older TLM-only renderer, which differ only in how they write a record's
// time and what they add to a record that does not decode.
struct TLMXRecordWriter {
    TLMXRecordWriter() = delete;

    static constexpr const char* kLineIndent = "      ";

    // The `type` value: the kind's display name in lower case with spaces
    // as underscores ("gps_location", "3-axis_gyro").
    static std::string_view typeValue(SensorType type);

    // A record's bytes as its log holds them.
    struct RecordBytes {
        std::uint8_t sensorID = 0;
        std::uint8_t recordNumber = 0;
        std::span<const std::uint8_t> payload;
    };

    // `time` is the attribute's text exactly as it is to appear. A kind
    // written as its description also gets its bytes, when given, so that
    // reading the file back gives the same record.
    static void appendRecordLine(std::string& out, const SensorPayload& payload, std::string_view time,
                                 std::optional<RecordBytes> bytes = std::nullopt);
    // The line of a record that does not decode; `rawData` (when given) is
    // written as upper-case hex bytes separated by spaces.
    static void appendUnknownLine(std::string& out, std::string_view time, std::uint8_t sensorID,
                                  std::optional<std::span<const std::uint8_t>> rawData = std::nullopt);
};

}  // namespace veltrana

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Parsers/TLMX/TLMXSession.hpp"

namespace veltrana {

// One sensor record of a TLMX log seen as a telemetry record: its kind from
// its type name, 10 ms ticks from its timestamp text, and its position in
// the session (× 20, like the 20-byte records of a .TLM log) as file offset.
class TLMXRecordWrapper final : public TelemetryRecordProtocol {
public:
    // The record at that index (from 0) within its session; the payload
    // rebuilt when the record was read comes along.
    TLMXRecordWrapper(const TLMXSensorRecord& record, std::size_t index);
    TLMXRecordWrapper(TLMXSensorRecord&& record, std::size_t index);

    SensorType sensorType() const override { return sensorType_; }
    std::uint32_t timestamp() const override { return timestamp_; }
    std::uint32_t sessionTimestamp() const override { return timestamp_; }
    std::int64_t fileOffset() const override { return fileOffset_; }
    std::uint8_t sensorID() const override { return rawValue(sensorType_); }
    const std::optional<SensorPayload>& sensorData() const { return sensorData_; }

    // Ticks from a timestamp text: a whole number below 2^32 counts ticks
    // ("1234" is 12.34 s); any other number counts seconds ("12.34", and
    // "1234.0" is 123 400 ticks), truncated toward zero. A number of seconds
    // that gives no tick count in 0 … 2^32 − 1 (negative, huge, infinite,
    // not a number) counts as unreadable, and unreadable text gives 0.
    static std::uint32_t ticksFromText(std::string_view text);

    // The kind a type name stands for, compared lower-cased and without "_";
    // the null sensor for a name of no kind.
    static SensorType mapType(std::string_view type);

private:
    SensorType sensorType_;
    std::uint32_t timestamp_;
    std::int64_t fileOffset_;
    std::optional<SensorPayload> sensorData_;
};

// One TLMX session seen as a telemetry session. The session's id is not kept.
class TLMXSessionWrapper final : public TelemetrySessionProtocol {
public:
    explicit TLMXSessionWrapper(const TLMXSession& session);
    explicit TLMXSessionWrapper(TLMXSession&& session);

    int sessionNumber() const override { return sessionNumber_; }
    std::string modelName() const override { return modelName_; }
    std::string modelType() const override { return modelType_; }
    std::string bindInfo() const override { return bindInfo_; }
    std::int64_t headerOffset() const override { return 0; }
    std::optional<std::int64_t> dataStartOffset() const override { return 0; }
    const std::vector<TLMXRecordWrapper>& records() const { return records_; }

private:
    int sessionNumber_;
    std::string modelName_;
    std::string modelType_;
    std::string bindInfo_;
    std::vector<TLMXRecordWrapper> records_;
};

// A TLMX log seen through the common telemetry interfaces. Built once from
// the reader's sessions and only read afterwards, so any thread may read it
// without locks. Hold it in a std::shared_ptr: the state providers it
// creates keep it alive.
class TLMXAdapter final : public TelemetryParserProtocol {
public:
    // One session wrapper per session, in order. Pass the sessions as an
    // rvalue (TLMXParser::takeSessions) to move the payloads instead of
    // copying them.
    explicit TLMXAdapter(std::vector<TLMXSession> tlmxSessions);

    TLMXAdapter(const TLMXAdapter&) = delete;
    TLMXAdapter& operator=(const TLMXAdapter&) = delete;

    std::vector<const TelemetrySessionProtocol*> sessions() const override;
    // A TLMX file's date is not read: always nothing.
    std::optional<std::string> fileDate() const override { return std::nullopt; }
    // The records of the first session carrying that number (two sessions
    // may share one); empty when none does.
    SessionRecords getSessionRecords(int sessionNumber) const override;
    // The payload of a TLMX record; nothing for a record of another reader.
    std::optional<SensorPayload> parseSensorData(RecordView record) const override;

    const std::vector<TLMXSessionWrapper>& sessionWrappers() const { return sessionWrappers_; }

private:
    std::vector<TLMXSessionWrapper> sessionWrappers_;
};

}  // namespace veltrana

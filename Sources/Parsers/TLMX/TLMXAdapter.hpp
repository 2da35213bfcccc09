#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Parsers/TLMX/TLMXRecords.hpp"
#include "Parsers/TLMX/TLMXSession.hpp"

namespace veltrana {

// How a TLMX record is seen as a telemetry record: its kind from its type
// name, 10 ms ticks from its timestamp text, and its position in the
// session (× 20, like the 20-byte records of a .TLM log) as file offset. The
// records themselves are handles into their session's compact records.
class TLMXRecordWrapper {
public:
    TLMXRecordWrapper() = delete;

    // Ticks from a timestamp text: a whole number below 2^32 counts ticks
    // ("1234" is 12.34 s); any other number counts seconds ("12.34", and
    // "1234.0" is 123 400 ticks), truncated toward zero. A number of seconds
    // that gives no tick count in 0 … 2^32 − 1 (negative, huge, infinite,
    // not a number) counts as unreadable, and unreadable text gives 0.
    static std::uint32_t ticksFromText(std::string_view text) { return TLMXRecords::ticksFromText(text); }

    // The kind a type name stands for, compared lower-cased and without "_";
    // the null sensor for a name of no kind.
    static SensorType mapType(std::string_view type) { return TLMXRecords::kindOfTypeName(type); }
};

// One TLMX session seen as a telemetry session, and the source of its
// records: a record's handle is its index in the session. The session's id
// is not kept.
class TLMXSessionWrapper final : public TelemetrySessionProtocol, public RecordSource {
public:
    // Takes the session's compact records over; a session that comes with
    // element texts only (built by hand) has them made from those.
    explicit TLMXSessionWrapper(TLMXSession&& session);

    int sessionNumber() const override { return sessionNumber_; }
    std::string modelName() const override { return modelName_; }
    std::string modelType() const override { return modelType_; }
    std::string bindInfo() const override { return bindInfo_; }
    std::int64_t headerOffset() const override { return 0; }
    std::optional<std::int64_t> dataStartOffset() const override { return 0; }
    // The session's records in document order.
    SessionRecords records() const { return SessionRecords(this, 0, 1, records_.size()); }
    const TLMXRecords& compactRecords() const { return records_; }

    SensorType sensorType(std::uint64_t handle) const override { return records_.sensorType(handle); }
    std::uint32_t timestamp(std::uint64_t handle) const override { return records_.ticks(handle); }
    std::uint32_t sessionTimestamp(std::uint64_t handle) const override { return records_.ticks(handle); }
    std::int64_t fileOffset(std::uint64_t handle) const override;
    std::uint8_t sensorID(std::uint64_t handle) const override { return records_.sensorID(handle); }
    void sensorTypes(std::uint64_t first, std::uint64_t stride, std::size_t count, SensorType* out) const override;
    void timestamps(std::uint64_t first, std::uint64_t stride, std::size_t count, std::uint32_t* out) const override;
    void sensorIDs(std::uint64_t first, std::uint64_t stride, std::size_t count, std::uint8_t* out) const override;

private:
    int sessionNumber_;
    std::string modelName_;
    std::string modelType_;
    std::string bindInfo_;
    TLMXRecords records_;
};

// A TLMX log seen through the common telemetry interfaces. Built once from
// the reader's sessions and only read afterwards, so any thread may read it
// without locks. Hold it in a std::shared_ptr: the state providers it
// creates keep it alive.
class TLMXAdapter final : public TelemetryParserProtocol {
public:
    // One session wrapper per session, in order, taking each session's
    // records over (TLMXParser::takeSessions hands them without copying).
    // `sourceWritten` is the reader's TLMXParser::sourceWritten().
    explicit TLMXAdapter(std::vector<TLMXSession> tlmxSessions, std::optional<Instant> sourceWritten = std::nullopt);

    TLMXAdapter(const TLMXAdapter&) = delete;
    TLMXAdapter& operator=(const TLMXAdapter&) = delete;

    std::vector<const TelemetrySessionProtocol*> sessions() const override;
    // A TLMX file's date is not read: always nothing.
    std::optional<std::string> fileDate() const override { return std::nullopt; }
    // When the file's source was last written, where the file says; a
    // file written before it said so is dated by its own time, as before.
    std::optional<Instant> sourceWritten() const override { return sourceWritten_; }
    // The records of the first session carrying that number (two sessions
    // may share one); empty when none does.
    SessionRecords getSessionRecords(int sessionNumber) const override;
    // The payload of a TLMX record, made afresh from what the record keeps;
    // nothing for a record of another reader.
    std::optional<SensorPayload> parseSensorData(RecordView record) const override;
    bool parseSensorDataInto(RecordView record, SensorPayload& into) const override;
    // A record written with its log's bytes hands them out as a .TLM
    // reader does; any other record none.
    std::span<const std::uint8_t> recordBytes(RecordView record) const override;

    const std::vector<TLMXSessionWrapper>& sessionWrappers() const { return sessionWrappers_; }

private:
    // The session wrapper a view's source is, when it is one of this log's.
    const TLMXSessionWrapper* sessionOf(RecordView record) const;

    std::vector<TLMXSessionWrapper> sessionWrappers_;
    std::optional<Instant> sourceWritten_;
};

}  // namespace veltrana

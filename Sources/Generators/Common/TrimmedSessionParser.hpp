#pragma once

#include <memory>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"

namespace veltrana {

// A log seen through its per-log time ranges: each session's records are
// those inside the session's start and end times (the flight the pages show
// once a session is trimmed), everything else is the log's own. The writers
// take it in place of the log, so an export of a trimmed session holds the
// trimmed flight and nothing of the ground time cut from it.
class TrimmedSessionParser final : public TelemetryParserProtocol {
public:
    TrimmedSessionParser(std::shared_ptr<TelemetryParserProtocol> log,
                         std::shared_ptr<const ConfigurationManager> ranges);

    // Whether the per-log file gives the session a start or an end time.
    static bool isTrimmed(const ConfigurationManager* ranges, int sessionNumber);

    std::vector<const TelemetrySessionProtocol*> sessions() const override { return log_->sessions(); }
    std::optional<std::string> fileDate() const override { return log_->fileDate(); }
    std::optional<Instant> sourceWritten() const override { return log_->sourceWritten(); }
    SessionRecords getSessionRecords(int sessionNumber) const override;
    std::optional<SensorPayload> parseSensorData(RecordView record) const override {
        return log_->parseSensorData(record);
    }
    bool parseSensorDataInto(RecordView record, SensorPayload& into) const override {
        return log_->parseSensorDataInto(record, into);
    }
    std::span<const std::uint8_t> recordBytes(RecordView record) const override { return log_->recordBytes(record); }
    std::optional<SensorPayload> parseGPSLocation(RecordView location, RecordView status) const override {
        return log_->parseGPSLocation(location, status);
    }
    void keepSessionPayloads(int sessionNumber) override { log_->keepSessionPayloads(sessionNumber); }

private:
    std::shared_ptr<TelemetryParserProtocol> log_;
    std::shared_ptr<const ConfigurationManager> ranges_;
};

}  // namespace veltrana

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Payloads/SensorPayload.hpp"
#include "Parsers/TLM/Session.hpp"
#include "Parsers/TLM/TLMRecord.hpp"

namespace veltrana {

class ConfigurationManager;
class LogFileWindow;

// Reads a Spektrum .TLM log: finds the sessions and cuts every session's
// data area into 20-byte records, reading the file in blocks. Errors carry the domain
// "TLMParser" (DomainError); platform read failures come as FileSystemError.
class TLMParser {
public:
    static constexpr const char* kErrorDomain = "TLMParser";

    explicit TLMParser(std::shared_ptr<OutputLogger> output,
                       std::shared_ptr<ConfigurationManager> configManager = nullptr);

    void parseFile(const std::string& path);

    // The records of one session in file order (a view into `records()`);
    // empty for a number that names no session.
    std::span<const TLMRecord> getRecords(int inSession) const;

    // The record's payload decoded by its kind; a new value on every call.
    std::optional<SensorPayload> parseSensorData(const TLMRecord& record) const;

    // A GPS location completed with the thousands of metres that only a GPS
    // status record carries. Nothing when the location record is not a GPS
    // location; the status record's own kind is not checked.
    std::optional<GPSLocationData> parseGPSLocationData(const TLMRecord& locationRecord,
                                                        const TLMRecord* statusRecord = nullptr) const;

    const std::vector<TLMRecord>& records() const { return records_; }
    const std::vector<Session>& sessions() const { return sessions_; }
    // The size of the file read; its bytes are never held whole (each
    // record keeps its own payload).
    std::uint64_t fileSize() const { return fileSize_; }
    const std::optional<std::string>& fileDate() const { return fileDate_; }
    const std::optional<std::string>& lastParsedFile() const { return lastParsedFile_; }
    std::size_t totalRecordCount() const { return records_.size(); }
    std::size_t sessionCount() const { return sessions_.size(); }
    const std::shared_ptr<OutputLogger>& output() const { return output_; }
    const std::shared_ptr<ConfigurationManager>& configManager() const { return configManager_; }

private:
    void findSessions(LogFileWindow& window, std::vector<std::pair<std::string, LogCategory>>& lines);
    void cutRecords(LogFileWindow& window);
    void log(const std::string& message, LogCategory category) const { output_->log(message, category); }

    std::shared_ptr<OutputLogger> output_;
    std::shared_ptr<ConfigurationManager> configManager_;
    std::vector<TLMRecord> records_;
    std::vector<Session> sessions_;
    // [first, last) index into records_ per session, in session order.
    std::vector<std::pair<std::size_t, std::size_t>> sessionRanges_;
    std::uint64_t fileSize_ = 0;
    std::optional<std::string> fileDate_;
    std::optional<std::string> lastParsedFile_;
};

}  // namespace veltrana

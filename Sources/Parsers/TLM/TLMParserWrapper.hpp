#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Parsers/TLM/TLMParser.hpp"

namespace veltrana {

// A parsed .TLM log seen through the common telemetry interfaces, so that
// analysis, writers and pages treat it like any other log. Decoded payloads
// are cached per record: the many passes over a session (state providers,
// summaries, grid, map) decode each record once.
//
// The reader must be fully parsed before it is wrapped and is never changed
// afterwards. Hold the adapter in a std::shared_ptr: the state providers it
// creates keep it alive.
//
// Thread safety: every operation may be called from several threads at once.
// The payload cache is the one thing that changes after construction; it is
// lock-free for records already decoded, and a record being decoded by one
// thread makes the others wait for that result instead of decoding it again.
class TLMParserWrapper final : public TelemetryParserProtocol {
public:
    // Whether decoded payloads are kept. The application reads sessions
    // again and again in any order and keeps them; the command line passes
    // over each record a few times in order, where decoding again is cheaper
    // than a slot per record (several times the log's size in memory).
    enum class PayloadCaching { perRecord, none };

    explicit TLMParserWrapper(std::shared_ptr<const TLMParser> parser,
                              PayloadCaching caching = PayloadCaching::perRecord);
    ~TLMParserWrapper() override;

    TLMParserWrapper(const TLMParserWrapper&) = delete;
    TLMParserWrapper& operator=(const TLMParserWrapper&) = delete;

    // The wrapped reader itself, for the operations only a TLM log has.
    const std::shared_ptr<const TLMParser>& unwrapParser() const { return parser_; }

    std::vector<const TelemetrySessionProtocol*> sessions() const override;
    std::optional<std::string> fileDate() const override;
    std::vector<const TelemetryRecordProtocol*> getSessionRecords(int sessionNumber) const override;
    // The record's payload, decoded at most once while it decodes: a payload
    // is kept and handed out again; a record that gives nothing (a session
    // start, say) is tried again on every request and never kept. A record
    // of another reader gives nothing. A GPS location decoded here has
    // altitudeHigh 0; TLMParser::parseGPSLocationData gives the full altitude.
    std::optional<SensorPayload> parseSensorData(const TelemetryRecordProtocol& record) const override;
    std::unique_ptr<TelemetryStateProvider> getStateProvider(
        int sessionNumber, double timeBucketSize, const std::optional<ModelParameters>& modelParameters) override;
    std::unique_ptr<TelemetryStateProvider> getColumnOrientedStateProvider(
        int sessionNumber, double timeBucketSize, const std::optional<ModelParameters>& modelParameters) override;

    // How many times the reader was asked to decode a payload, and how many
    // payloads the cache holds.
    struct CacheStatistics {
        std::size_t decodes = 0;
        std::size_t cachedPayloads = 0;
    };
    CacheStatistics cacheStatistics() const;

private:
    class PayloadCache;

    std::shared_ptr<const TLMParser> parser_;
    PayloadCaching caching_;
    std::unique_ptr<PayloadCache> cache_;
};

}  // namespace veltrana

#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Parsers/TLM/TLMParser.hpp"

namespace veltrana {

// A parsed .TLM log seen through the common telemetry interfaces, so that
// analysis, writers and pages treat it like any other log. Decoded payloads
// can be cached per record: the many passes over a session (grid, graph,
// map, point details) then decode each record once.
//
// The reader must be fully parsed before it is wrapped and is never changed
// afterwards. Hold the adapter in a std::shared_ptr: the state providers it
// creates keep it alive.
//
// Thread safety: every operation may be called from several threads at once.
// The payload cache is the one thing that changes after construction; a
// record being decoded by one thread makes the others wait for that result
// instead of decoding it again. Slots released while another thread still
// reads them stay alive until that read ends.
class TLMParserWrapper final : public TelemetryParserProtocol {
public:
    // Which decoded payloads are kept. A slot costs about five times the
    // record's bytes in the file, so keeping every record of a large log
    // costs several times its size in memory.
    //  - perRecord: every payload once decoded, for the adapter's life.
    //  - perSession: only the payloads of the sessions taken with
    //    takeSession(), filled as they are asked for; the application keeps
    //    the session its pages show, whose records they read again and
    //    again, and decodes one-pass work over other sessions afresh.
    //  - none: nothing; the command line passes over each record a few
    //    times in order, where decoding again is cheaper than a slot.
    enum class PayloadCaching { perRecord, perSession, none };

    // `sessionsKept` (perSession only, at least 1) is how many taken
    // sessions keep their slots at once.
    explicit TLMParserWrapper(std::shared_ptr<const TLMParser> parser,
                              PayloadCaching caching = PayloadCaching::perRecord, std::size_t sessionsKept = 1);
    ~TLMParserWrapper() override;

    TLMParserWrapper(const TLMParserWrapper&) = delete;
    TLMParserWrapper& operator=(const TLMParserWrapper&) = delete;

    // The wrapped reader itself, for the operations only a TLM log has.
    const std::shared_ptr<const TLMParser>& unwrapParser() const { return parser_; }

    std::vector<const TelemetrySessionProtocol*> sessions() const override;
    std::optional<std::string> fileDate() const override;
    // Views onto the reader's bytes: no list is built.
    SessionRecords getSessionRecords(int sessionNumber) const override;
    // The record's payload, decoded at most once while it decodes: a payload
    // is kept and handed out again; a record that gives nothing (a session
    // start, say) is tried again on every request and never kept. A record
    // of another reader gives nothing; a copy of one of this log's records
    // (a TLMRecord) is that record. A GPS location decoded here has
    // altitudeHigh 0; TLMParser::parseGPSLocationData gives the full altitude.
    std::optional<SensorPayload> parseSensorData(RecordView record) const override;
    // Without a cache, a record of this log is decoded in place.
    bool parseSensorDataInto(RecordView record, SensorPayload& into) const override;
    std::span<const std::uint8_t> recordBytes(RecordView record) const override;
    // A TLM location keeps the thousands of metres of its altitude in the
    // status record after it.
    std::optional<SensorPayload> parseGPSLocation(RecordView location, RecordView status) const override;
    void keepSessionPayloads(int sessionNumber) override { takeSession(sessionNumber); }

    // perSession: keeps this session's payloads from now on. When more
    // sessions than `sessionsKept` are taken, the slots of the one taken
    // longest ago are released. Taking a kept session again only marks it
    // the newest. Does nothing in the other modes.
    void takeSession(int sessionNumber);

    // How many times the reader was asked to decode a payload, how many
    // payloads the cache holds now, how many slots it has allocated (held
    // or not) and, in perSession mode, the sessions kept, oldest first.
    struct CacheStatistics {
        std::size_t decodes = 0;
        std::size_t cachedPayloads = 0;
        std::size_t allocatedSlots = 0;
        std::vector<int> keptSessions;
    };
    CacheStatistics cacheStatistics() const;

private:
    class PayloadCache;
    class DecodeCounter;

    struct KeptSession {
        int number = 0;
        std::size_t firstRecord = 0;  // position of the session's first record in the log's record order
        std::shared_ptr<PayloadCache> payloads;
    };

    std::shared_ptr<const TLMParser> parser_;
    PayloadCaching caching_;
    std::size_t sessionsKept_;
    std::unique_ptr<DecodeCounter> decodes_;
    std::unique_ptr<PayloadCache> everyRecord_;  // perRecord
    // Whether the numbered session may have its payloads kept, asked
    // without the lock: a pass over many sessions' records (the window's
    // index, its report on several threads) otherwise took the lock for
    // every record and its threads queued on it. A session taken or
    // released meanwhile is at worst decoded afresh or looked up under
    // the lock, either giving the same payload.
    bool mayKeep(int sessionNumber) const;
    // parseSensorDataInto where a cache may be involved, or the record is
    // not of this log.
    bool parseSensorDataIntoOtherwise(RecordView record, SensorPayload& into) const;

    mutable std::mutex keptMutex_;
    std::vector<KeptSession> kept_;  // perSession, oldest taken first
    // The numbers of kept_ (0 in the places it does not fill), written under
    // the lock whenever kept_ changes which sessions it holds.
    std::unique_ptr<std::atomic<int>[]> keptNumbers_;
};

}  // namespace veltrana

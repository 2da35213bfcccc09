#include "Parsers/TLM/TLMParserWrapper.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <new>
#include <typeinfo>

#include "Generators/Common/ColumnOrientedStateProvider.hpp"
#include "Generators/Common/SessionStateProvider.hpp"

namespace veltrana {

// Decoded payloads by record position in the reader's record list. Slots are
// grouped into chunks allocated on first use, so a log of which only one
// session is looked at costs little more than the chunk table.
//
// Each slot moves empty -> busy -> ready (or back to empty when the record
// gives nothing). Whoever moves it to busy decodes; readers of a ready slot
// only read it, with acquire ordering pairing the release that published it.
class TLMParserWrapper::PayloadCache {
public:
    explicit PayloadCache(std::size_t recordCount)
        : chunkCount_((recordCount + kChunkSize - 1) / kChunkSize),
          chunks_(std::make_unique<std::atomic<Chunk*>[]>(chunkCount_)) {
        for (std::size_t i = 0; i < chunkCount_; ++i) chunks_[i].store(nullptr, std::memory_order_relaxed);
    }

    ~PayloadCache() {
        for (std::size_t i = 0; i < chunkCount_; ++i) delete chunks_[i].load(std::memory_order_acquire);
    }

    PayloadCache(const PayloadCache&) = delete;
    PayloadCache& operator=(const PayloadCache&) = delete;

    template <class Decode>
    std::optional<SensorPayload> lookup(std::size_t index, Decode&& decode) {
        Slot& slot = chunkFor(index).slots[index % kChunkSize];
        for (;;) {
            std::uint32_t state = slot.state.load(std::memory_order_acquire);
            if (state == kReady) return *slot.payload();
            if (state == kBusy) {
                slot.state.wait(kBusy, std::memory_order_acquire);
                continue;
            }
            if (!slot.state.compare_exchange_weak(state, kBusy, std::memory_order_acquire,
                                                  std::memory_order_acquire)) {
                continue;
            }
            std::optional<SensorPayload> payload;
            std::uint32_t outcome = kEmpty;
            try {
                payload = decode();
                if (payload) {
                    ::new (static_cast<void*>(slot.storage)) SensorPayload(*payload);
                    outcome = kReady;
                }
            } catch (...) {
                // Leave the slot free for the next request rather than busy forever.
                slot.state.store(kEmpty, std::memory_order_release);
                slot.state.notify_all();
                throw;
            }
            countDecode(index);
            if (outcome == kReady) countCached(index);
            slot.state.store(outcome, std::memory_order_release);
            slot.state.notify_all();
            return payload;
        }
    }

    void countDecode(std::size_t index) {
        stripes_[stripeOf(index)].decodes.fetch_add(1, std::memory_order_relaxed);
    }

    CacheStatistics statistics() const {
        CacheStatistics total;
        for (const Stripe& stripe : stripes_) {
            total.decodes += stripe.decodes.load(std::memory_order_relaxed);
            total.cachedPayloads += stripe.cached.load(std::memory_order_relaxed);
        }
        return total;
    }

private:
    static constexpr std::size_t kChunkSize = 1024;
    static constexpr std::uint32_t kEmpty = 0;
    static constexpr std::uint32_t kBusy = 1;
    static constexpr std::uint32_t kReady = 2;

    struct Slot {
        std::atomic<std::uint32_t> state{kEmpty};
        alignas(SensorPayload) unsigned char storage[sizeof(SensorPayload)];

        SensorPayload* payload() { return std::launder(reinterpret_cast<SensorPayload*>(storage)); }
    };

    struct Chunk {
        std::array<Slot, kChunkSize> slots;

        ~Chunk() {
            for (Slot& slot : slots) {
                if (slot.state.load(std::memory_order_acquire) == kReady) slot.payload()->~SensorPayload();
            }
        }
    };

    // Counters spread over cache lines so that threads decoding different
    // parts of a log do not fight over one.
    struct alignas(64) Stripe {
        std::atomic<std::size_t> decodes{0};
        std::atomic<std::size_t> cached{0};
    };
    static constexpr std::size_t kStripes = 16;
    static std::size_t stripeOf(std::size_t index) { return (index / kChunkSize) % kStripes; }
    void countCached(std::size_t index) { stripes_[stripeOf(index)].cached.fetch_add(1, std::memory_order_relaxed); }

    Chunk& chunkFor(std::size_t index) {
        std::atomic<Chunk*>& entry = chunks_[index / kChunkSize];
        Chunk* chunk = entry.load(std::memory_order_acquire);
        if (chunk) return *chunk;
        // Default-initialised: the payload storage is written before it is
        // ever read, so zeroing 90 kB per chunk would be wasted.
        std::unique_ptr<Chunk> fresh(new Chunk);
        if (entry.compare_exchange_strong(chunk, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
            return *fresh.release();
        }
        return *chunk;  // another thread installed one first
    }

    std::size_t chunkCount_;
    std::unique_ptr<std::atomic<Chunk*>[]> chunks_;
    std::array<Stripe, kStripes> stripes_{};
};

TLMParserWrapper::TLMParserWrapper(std::shared_ptr<const TLMParser> parser, PayloadCaching caching)
    : parser_(std::move(parser)),
      caching_(caching),
      cache_(std::make_unique<PayloadCache>(parser_ && caching_ == PayloadCaching::perRecord ? parser_->records().size()
                                                                                            : 0)) {}

TLMParserWrapper::~TLMParserWrapper() = default;

std::vector<const TelemetrySessionProtocol*> TLMParserWrapper::sessions() const {
    std::vector<const TelemetrySessionProtocol*> result;
    if (!parser_) return result;
    result.reserve(parser_->sessions().size());
    for (const Session& session : parser_->sessions()) result.push_back(&session);
    return result;
}

std::optional<std::string> TLMParserWrapper::fileDate() const {
    if (!parser_) return std::nullopt;
    return parser_->fileDate();
}

std::vector<const TelemetryRecordProtocol*> TLMParserWrapper::getSessionRecords(int sessionNumber) const {
    std::vector<const TelemetryRecordProtocol*> result;
    if (!parser_) return result;
    std::span<const TLMRecord> records = parser_->getRecords(sessionNumber);
    result.reserve(records.size());
    for (const TLMRecord& record : records) result.push_back(&record);
    return result;
}

std::optional<SensorPayload> TLMParserWrapper::parseSensorData(const TelemetryRecordProtocol& record) const {
    if (!parser_ || typeid(record) != typeid(TLMRecord)) return std::nullopt;
    const auto& tlmRecord = static_cast<const TLMRecord&>(record);
    const std::vector<TLMRecord>& records = parser_->records();
    auto decode = [&] { return parser_->parseSensorData(tlmRecord); };
    if (caching_ == PayloadCaching::none) {
        cache_->countDecode(0);
        return decode();
    }

    // Records handed out by getSessionRecords live in the reader's list: the
    // slot is their position there.
    const TLMRecord* first = records.data();
    const TLMRecord* last = first + records.size();
    const TLMRecord* address = &tlmRecord;
    std::less<const TLMRecord*> before;
    if (!before(address, first) && before(address, last)) {
        return cache_->lookup(static_cast<std::size_t>(address - first), decode);
    }

    // A copy of one of this log's records shares the original's slot. The
    // list is in file order, so the offset finds the original; a record that
    // only shares the offset (taken from another file) is decoded but not
    // kept, so it cannot spoil the entry of this log's record.
    auto it = std::lower_bound(records.begin(), records.end(), tlmRecord.fileOffset(),
                               [](const TLMRecord& r, std::int64_t offset) { return r.fileOffset() < offset; });
    if (it != records.end() && it->fileOffset() == tlmRecord.fileOffset() &&
        it->timestamp() == tlmRecord.timestamp() && it->sensorID() == tlmRecord.sensorID() &&
        it->recordNumber() == tlmRecord.recordNumber() && it->sensorData() == tlmRecord.sensorData()) {
        return cache_->lookup(static_cast<std::size_t>(it - records.begin()), decode);
    }
    cache_->countDecode(0);
    return decode();
}

std::unique_ptr<TelemetryStateProvider> TLMParserWrapper::getStateProvider(
    int sessionNumber, double timeBucketSize, const std::optional<ModelParameters>& modelParameters) {
    return std::make_unique<SessionStateProvider>(shared_from_this(), sessionNumber, timeBucketSize,
                                                  modelParameters);
}

std::unique_ptr<TelemetryStateProvider> TLMParserWrapper::getColumnOrientedStateProvider(
    int sessionNumber, double timeBucketSize, const std::optional<ModelParameters>& modelParameters) {
    return std::make_unique<ColumnOrientedStateProvider>(shared_from_this(), sessionNumber, timeBucketSize,
                                                         modelParameters);
}

TLMParserWrapper::CacheStatistics TLMParserWrapper::cacheStatistics() const {
    return cache_->statistics();
}

}  // namespace veltrana

#include "Parsers/TLM/TLMParserWrapper.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <iterator>
#include <span>
#include <new>

namespace veltrana {

namespace {

// Counters spread over cache lines so that threads working on different
// parts of a log do not fight over one.
template <std::size_t Stripes>
class StripedCount {
public:
    void add(std::size_t where) { stripes_[where % Stripes].value.fetch_add(1, std::memory_order_relaxed); }
    std::size_t total() const {
        std::size_t sum = 0;
        for (const Stripe& stripe : stripes_) sum += stripe.value.load(std::memory_order_relaxed);
        return sum;
    }

private:
    struct alignas(64) Stripe {
        std::atomic<std::size_t> value{0};
    };
    std::array<Stripe, Stripes> stripes_{};
};

constexpr std::size_t kSlotChunkSize = 1024;
constexpr std::size_t kCountStripes = 16;

// Stripes of the decode counters a thread owns while it lives. The owner
// counts with a plain load and store: a locked add on every decode would
// wait for all the stores the thread has pending (a report line's text,
// say), which made counting cost as much as decoding. Threads beyond these
// share the last stripe and count with a locked add.
constexpr std::size_t kOwnedStripes = 63;
constexpr std::size_t kSharedStripe = kOwnedStripes;

std::atomic<std::uint64_t> claimedStripes{0};

// The stripe this thread owns, once claimed: a plain word, which a count
// reads without the check for a thread's first use that the claim takes.
constexpr std::size_t kUnclaimed = SIZE_MAX;
constinit thread_local std::size_t claimedIndex = kUnclaimed;

class StripeClaim {
public:
    StripeClaim() {
        constexpr std::uint64_t owned = (std::uint64_t{1} << kOwnedStripes) - 1;
        std::uint64_t claimed = claimedStripes.load(std::memory_order_relaxed);
        for (;;) {
            const std::uint64_t free = ~claimed & owned;
            if (free == 0) return;
            const auto stripe = static_cast<std::size_t>(std::countr_zero(free));
            // Acquire: the counts the stripe's last owner left are seen here.
            if (claimedStripes.compare_exchange_weak(claimed, claimed | (std::uint64_t{1} << stripe),
                                                     std::memory_order_acquire, std::memory_order_relaxed)) {
                index_ = stripe;
                return;
            }
        }
    }
    ~StripeClaim() {
        // Anything this thread still counts goes to the shared stripe.
        claimedIndex = kSharedStripe;
        if (index_ != kSharedStripe) {
            claimedStripes.fetch_and(~(std::uint64_t{1} << index_), std::memory_order_release);
        }
    }
    StripeClaim(const StripeClaim&) = delete;
    StripeClaim& operator=(const StripeClaim&) = delete;

    std::size_t index() const { return index_; }

private:
    std::size_t index_ = kSharedStripe;
};

[[gnu::noinline]] std::size_t claimStripe() {
    thread_local const StripeClaim claim;
    claimedIndex = claim.index();
    return claimedIndex;
}

std::size_t ownStripe() {
    const std::size_t index = claimedIndex;
    return index != kUnclaimed ? index : claimStripe();
}

}  // namespace

class TLMParserWrapper::DecodeCounter {
public:
    void count() {
        const std::size_t index = ownStripe();
        std::atomic<std::size_t>& value = stripes_[index].value;
        if (index == kSharedStripe) {
            value.fetch_add(1, std::memory_order_relaxed);
        } else {
            value.store(value.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        }
    }
    std::size_t total() const {
        std::size_t sum = 0;
        for (const Stripe& stripe : stripes_) sum += stripe.value.load(std::memory_order_relaxed);
        return sum;
    }

private:
    struct alignas(64) Stripe {
        std::atomic<std::size_t> value{0};
    };
    std::array<Stripe, kOwnedStripes + 1> stripes_{};
};

// Decoded payloads by position in a run of records (the whole list, or one
// session's part of it). Slots are grouped into chunks allocated on first
// use, so a run of which only a part is looked at costs little more than
// the chunk table.
//
// Each slot moves empty -> busy -> ready (or back to empty when the record
// gives nothing). Whoever moves it to busy decodes; readers of a ready slot
// only read it, with acquire ordering pairing the release that published it.
class TLMParserWrapper::PayloadCache {
public:
    explicit PayloadCache(std::size_t recordCount)
        : recordCount_(recordCount),
          chunkCount_((recordCount + kSlotChunkSize - 1) / kSlotChunkSize),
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
        Slot& slot = chunkFor(index).slots[index % kSlotChunkSize];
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
            if (outcome == kReady) cached_.add(index / kSlotChunkSize);
            slot.state.store(outcome, std::memory_order_release);
            slot.state.notify_all();
            return payload;
        }
    }

    std::size_t cachedPayloads() const { return cached_.total(); }
    std::size_t allocatedSlots() const { return allocatedSlots_.load(std::memory_order_relaxed); }

private:
    static constexpr std::uint32_t kEmpty = 0;
    static constexpr std::uint32_t kBusy = 1;
    static constexpr std::uint32_t kReady = 2;

    struct Slot {
        std::atomic<std::uint32_t> state{kEmpty};
        alignas(SensorPayload) unsigned char storage[sizeof(SensorPayload)];

        SensorPayload* payload() { return std::launder(reinterpret_cast<SensorPayload*>(storage)); }
    };

    // As many slots as records fall in it: the last chunk of a short
    // session is not padded to the full size.
    struct Chunk {
        // Default-initialised: the payload storage is written before it is
        // ever read, so zeroing it would be wasted.
        explicit Chunk(std::size_t count) : size(count), slots(new Slot[count]) {}
        ~Chunk() {
            for (std::size_t i = 0; i < size; ++i) {
                if (slots[i].state.load(std::memory_order_acquire) == kReady) slots[i].payload()->~SensorPayload();
            }
        }

        std::size_t size;
        std::unique_ptr<Slot[]> slots;
    };

    Chunk& chunkFor(std::size_t index) {
        const std::size_t chunkIndex = index / kSlotChunkSize;
        std::atomic<Chunk*>& entry = chunks_[chunkIndex];
        Chunk* chunk = entry.load(std::memory_order_acquire);
        if (chunk) return *chunk;
        const std::size_t count = std::min(kSlotChunkSize, recordCount_ - chunkIndex * kSlotChunkSize);
        auto fresh = std::make_unique<Chunk>(count);
        if (entry.compare_exchange_strong(chunk, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
            allocatedSlots_.fetch_add(count, std::memory_order_relaxed);
            return *fresh.release();
        }
        return *chunk;  // another thread installed one first
    }

    std::size_t recordCount_;
    std::size_t chunkCount_;
    std::unique_ptr<std::atomic<Chunk*>[]> chunks_;
    StripedCount<kCountStripes> cached_;
    std::atomic<std::size_t> allocatedSlots_{0};
};

TLMParserWrapper::TLMParserWrapper(std::shared_ptr<const TLMParser> parser, PayloadCaching caching,
                                   std::size_t sessionsKept)
    : parser_(std::move(parser)),
      caching_(caching),
      sessionsKept_(std::max<std::size_t>(sessionsKept, 1)),
      decodes_(std::make_unique<DecodeCounter>()) {
    if (parser_ && caching_ == PayloadCaching::perRecord) {
        everyRecord_ = std::make_unique<PayloadCache>(parser_->totalRecordCount());
    }
    keptNumbers_ = std::make_unique<std::atomic<int>[]>(sessionsKept_);
}

bool TLMParserWrapper::mayKeep(int sessionNumber) const {
    for (std::size_t i = 0; i < sessionsKept_; ++i) {
        if (keptNumbers_[i].load(std::memory_order_acquire) == sessionNumber) return true;
    }
    return false;
}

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

SessionRecords TLMParserWrapper::getSessionRecords(int sessionNumber) const {
    if (!parser_) return {};
    return parser_->sessionRecords(sessionNumber);
}

std::optional<SensorPayload> TLMParserWrapper::parseSensorData(RecordView record) const {
    if (!parser_ || !record) return std::nullopt;
    // Another TLM log's record decodes as that log's, but is never kept here.
    const TLMParser* reader =
        record.source() == parser_.get() ? parser_.get() : dynamic_cast<const TLMParser*>(record.source());
    if (!reader && !dynamic_cast<const TLMRecord*>(record.object())) return std::nullopt;
    if (!reader) reader = parser_.get();
    auto decode = [&] {
        decodes_->count();
        return reader->parseSensorData(record);
    };
    // A view of a session whose payloads are not kept decodes without its
    // position being found: a pass over every session asks for each record.
    if (caching_ == PayloadCaching::perSession) {
        const std::optional<int> session = parser_->viewSessionNumber(record);
        if (session && !mayKeep(*session)) return decode();
    }
    const std::optional<TLMParser::Position> position =
        caching_ == PayloadCaching::none ? std::nullopt : parser_->positionOf(record);
    if (!position) return decode();
    if (everyRecord_) return everyRecord_->lookup(position->index, decode);
    if (!mayKeep(position->sessionNumber)) return decode();

    // perSession: the slots of a kept session are held for the length of
    // this lookup, so releasing them meanwhile frees them only afterwards.
    std::shared_ptr<PayloadCache> slots;
    std::size_t firstRecord = 0;
    {
        std::lock_guard lock(keptMutex_);
        for (const KeptSession& kept : kept_) {
            if (kept.number == position->sessionNumber) {
                slots = kept.payloads;
                firstRecord = kept.firstRecord;
                break;
            }
        }
    }
    if (!slots) return decode();
    return slots->lookup(position->index - firstRecord, decode);
}

bool TLMParserWrapper::parseSensorDataInto(RecordView record, SensorPayload& into) const {
    // Nearly every call, in a pass without caching: straight on to the
    // reader, the other cases apart so that this one costs no more.
    if (caching_ == PayloadCaching::none && parser_ && record.source() == parser_.get()) {
        decodes_->count();
        return parser_->parseSensorDataInto(record, into);
    }
    return parseSensorDataIntoOtherwise(record, into);
}

[[gnu::noinline]] bool TLMParserWrapper::parseSensorDataIntoOtherwise(RecordView record, SensorPayload& into) const {
    // In place unless a cache may hold the payload: a record of a session
    // whose payloads are not kept (without caching, parseSensorDataInto
    // went straight on).
    const auto notKept = [&] {
        const std::optional<int> session = parser_->viewSessionNumber(record);
        return session && !mayKeep(*session);
    };
    const bool inPlace =
        parser_ && record.source() == parser_.get() && caching_ == PayloadCaching::perSession && notKept();
    if (!inPlace) return TelemetryParserProtocol::parseSensorDataInto(record, into);
    decodes_->count();
    return parser_->parseSensorDataInto(record, into);
}

std::span<const std::uint8_t> TLMParserWrapper::recordBytes(RecordView record) const {
    if (!parser_) return {};
    return parser_->bytesDecidingPayload(record);
}

void TLMParserWrapper::takeSession(int sessionNumber) {
    if (!parser_ || caching_ != PayloadCaching::perSession) return;
    std::vector<KeptSession> released;
    {
        std::lock_guard lock(keptMutex_);
        auto it = std::find_if(kept_.begin(), kept_.end(),
                               [&](const KeptSession& kept) { return kept.number == sessionNumber; });
        if (it != kept_.end()) {
            std::rotate(it, it + 1, kept_.end());
            return;
        }
        const std::size_t count = parser_->getRecords(sessionNumber).size();
        kept_.push_back({sessionNumber, parser_->firstPositionOf(sessionNumber), std::make_shared<PayloadCache>(count)});
        const std::size_t excess = kept_.size() > sessionsKept_ ? kept_.size() - sessionsKept_ : 0;
        std::move(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(excess), std::back_inserter(released));
        kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(excess));
        for (std::size_t i = 0; i < sessionsKept_; ++i) {
            keptNumbers_[i].store(i < kept_.size() ? kept_[i].number : 0, std::memory_order_release);
        }
    }
    // `released` frees the slots here, outside the lock, unless a lookup
    // still holds them.
}

std::optional<SensorPayload> TLMParserWrapper::parseGPSLocation(RecordView location, RecordView status) const {
    const std::optional<TLMRecord> record = tlmRecordOf(location);
    if (!record) return parseSensorData(location);
    const std::optional<TLMRecord> statusRecord = status ? tlmRecordOf(status) : std::nullopt;
    std::optional<GPSLocationData> joined = parser_->parseGPSLocationData(*record, statusRecord ? &*statusRecord : nullptr);
    if (!joined) return std::nullopt;
    return SensorPayload(*joined);
}

TLMParserWrapper::CacheStatistics TLMParserWrapper::cacheStatistics() const {
    CacheStatistics statistics;
    statistics.decodes = decodes_->total();
    if (everyRecord_) {
        statistics.cachedPayloads = everyRecord_->cachedPayloads();
        statistics.allocatedSlots = everyRecord_->allocatedSlots();
    }
    std::lock_guard lock(keptMutex_);
    for (const KeptSession& kept : kept_) {
        statistics.cachedPayloads += kept.payloads->cachedPayloads();
        statistics.allocatedSlots += kept.payloads->allocatedSlots();
        statistics.keptSessions.push_back(kept.number);
    }
    return statistics;
}

}  // namespace veltrana

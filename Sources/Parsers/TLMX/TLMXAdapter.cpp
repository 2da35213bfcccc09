/*
 * Presents parsed TLMX sessions as telemetry sessions whose records are views made of a source
 * pointer and an index. The adapter moves each session into a wrapper, and that wrapper answers
 * for its records' kinds, times and offsets. To decode a payload or hand out bytes, the adapter
 * goes the other way: sessionOf() finds the wrapper from the view's source, then the view's handle
 * indexes that wrapper's compact records. Nothing changes after construction, so wrapper addresses
 * stay valid as long as the adapter lives.
 */
#include "Parsers/TLMX/TLMXAdapter.hpp"

#include <cstdint>
#include <utility>


namespace veltrana {

namespace {

// A TLMX record's position becomes its offset as if records were the
// 20-byte records of a .TLM log.
constexpr std::int64_t kRecordStride = 20;

}  // namespace

TLMXSessionWrapper::TLMXSessionWrapper(TLMXSession&& session)
    : sessionNumber_(session.number),
      modelName_(std::move(session.modelName)),
      modelType_(std::move(session.modelType)),
      bindInfo_(std::move(session.bindInfo)),
      records_(std::move(session.compactRecords)) {
    // Compact records win: the element texts are converted only when no compact ones came.
    // Appending in document order makes a record's index its handle.
    if (records_.empty() && !session.records.empty()) {
        for (const TLMXSensorRecord& record : session.records) {
            records_.append(record.type, record.timestamp, record.attributes);
        }
        records_.finish();
    }
    // Dropped in either case, so that the texts of sessions already taken over do not pile up
    // while later ones are converted.
    session.records.clear();
}

std::int64_t TLMXSessionWrapper::fileOffset(std::uint64_t handle) const {
    // Handle 3 gives offset 60.
    return static_cast<std::int64_t>(handle) * kRecordStride;
}

void TLMXSessionWrapper::sensorTypes(std::uint64_t first, std::uint64_t stride, std::size_t count,
                                     SensorType* out) const {
    // Entry i of the output belongs to handle first + i * stride: first 10 and stride 5 read
    // handles 10, 15, 20. The caller keeps these below the record count and provides room for
    // count entries.
    for (std::size_t i = 0; i < count; ++i) out[i] = records_.sensorType(first + i * stride);
}

void TLMXSessionWrapper::timestamps(std::uint64_t first, std::uint64_t stride, std::size_t count,
                                    std::uint32_t* out) const {
    for (std::size_t i = 0; i < count; ++i) out[i] = records_.ticks(first + i * stride);
}

void TLMXSessionWrapper::sensorIDs(std::uint64_t first, std::uint64_t stride, std::size_t count,
                                   std::uint8_t* out) const {
    for (std::size_t i = 0; i < count; ++i) out[i] = records_.sensorID(first + i * stride);
}

TLMXAdapter::TLMXAdapter(std::vector<TLMXSession> tlmxSessions, std::optional<Instant> sourceWritten)
    : sourceWritten_(sourceWritten) {
    // Reserved once: a wrapper is the source of its records' views and
    // must never move.
    sessionWrappers_.reserve(tlmxSessions.size());
    for (TLMXSession& session : tlmxSessions) sessionWrappers_.emplace_back(std::move(session));
}

std::vector<const TelemetrySessionProtocol*> TLMXAdapter::sessions() const {
    std::vector<const TelemetrySessionProtocol*> result;
    result.reserve(sessionWrappers_.size());
    // These pointers lead into the adapter's own array and must not outlive it.
    for (const TLMXSessionWrapper& session : sessionWrappers_) result.push_back(&session);
    return result;
}

SessionRecords TLMXAdapter::getSessionRecords(int sessionNumber) const {
    for (const TLMXSessionWrapper& session : sessionWrappers_) {
        if (session.sessionNumber() == sessionNumber) return session.records();
    }
    return {};
}

const TLMXSessionWrapper* TLMXAdapter::sessionOf(RecordView record) const {
    if (sessionWrappers_.empty() || !record) return nullptr;
    // The wrappers lie in one array: the source's place in it, if any, is
    // found from its address and confirmed by comparing the pointers.
    const auto address = reinterpret_cast<std::uintptr_t>(record.source());
    // The record source is a base part inside the wrapper, so both addresses are taken from that
    // same part. Their distance is then a whole number of wrappers for a source of this log: with
    // wrappers of 200 bytes, a source 400 bytes past the first has index 2.
    const auto first = reinterpret_cast<std::uintptr_t>(static_cast<const RecordSource*>(sessionWrappers_.data()));
    if (address < first) return nullptr;
    const std::size_t index = (address - first) / sizeof(TLMXSessionWrapper);
    if (index >= sessionWrappers_.size()) return nullptr;
    const TLMXSessionWrapper& session = sessionWrappers_[index];
    // The division rounds down, so a foreign address within the array's range also yields an
    // index; only equal pointers prove the match.
    return static_cast<const RecordSource*>(&session) == record.source() ? &session : nullptr;
}

std::optional<SensorPayload> TLMXAdapter::parseSensorData(RecordView record) const {
    const TLMXSessionWrapper* session = sessionOf(record);
    // The handle is checked as well as the source, because the compact records are indexed with it
    // directly.
    if (!session || record.handle() >= session->compactRecords().size()) return std::nullopt;
    return session->compactRecords().payload(record.handle());
}

bool TLMXAdapter::parseSensorDataInto(RecordView record, SensorPayload& into) const {
    const TLMXSessionWrapper* session = sessionOf(record);
    // When this check fails, the caller's payload is left untouched.
    if (!session || record.handle() >= session->compactRecords().size()) return false;
    return session->compactRecords().payloadInto(record.handle(), into);
}

std::span<const std::uint8_t> TLMXAdapter::recordBytes(RecordView record) const {
    const TLMXSessionWrapper* session = sessionOf(record);
    if (!session || record.handle() >= session->compactRecords().size()) return {};
    return session->compactRecords().recordBytes(record.handle());
}

}  // namespace veltrana

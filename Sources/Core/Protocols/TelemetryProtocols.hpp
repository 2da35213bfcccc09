#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Payloads/SensorPayload.hpp"
#include "Core/Protocols/ModelParameters.hpp"
#include "Core/Protocols/SensorType.hpp"
#include "Core/Support/IndexIterator.hpp"
#include "Core/Support/Instant.hpp"
#include "Core/Protocols/TelemetryState.hpp"

namespace veltrana {

// One time-stamped record of one sensor. Timestamps are 10 ms ticks.
// Readers that keep a record object per record implement this; readers
// that read records from the log's bytes serve them as a RecordSource.
class TelemetryRecordProtocol {
public:
    virtual ~TelemetryRecordProtocol() = default;
    virtual SensorType sensorType() const = 0;
    virtual std::uint32_t timestamp() const = 0;
    virtual std::uint32_t sessionTimestamp() const = 0;
    virtual std::int64_t fileOffset() const = 0;
    virtual std::uint8_t sensorID() const = 0;
};

// Where records come from: a reader that finds a record's fields from a
// handle of its own choosing (a position in the bytes it holds, say)
// instead of keeping an object per record.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    virtual SensorType sensorType(std::uint64_t handle) const = 0;
    virtual std::uint32_t timestamp(std::uint64_t handle) const = 0;
    virtual std::uint32_t sessionTimestamp(std::uint64_t handle) const = 0;
    virtual std::int64_t fileOffset(std::uint64_t handle) const = 0;
    virtual std::uint8_t sensorID(std::uint64_t handle) const = 0;

    // The kinds (timestamps, sensor bytes) of `count` records whose handles run from
    // `first` by `stride`, into `out`: one call for a run of records, which
    // a pass over millions of records asks for instead of one per record.
    virtual void sensorTypes(std::uint64_t first, std::uint64_t stride, std::size_t count, SensorType* out) const {
        for (std::size_t i = 0; i < count; ++i) out[i] = sensorType(first + i * stride);
    }
    virtual void timestamps(std::uint64_t first, std::uint64_t stride, std::size_t count,
                            std::uint32_t* out) const {
        for (std::size_t i = 0; i < count; ++i) out[i] = timestamp(first + i * stride);
    }
    virtual void sensorIDs(std::uint64_t first, std::uint64_t stride, std::size_t count, std::uint8_t* out) const {
        for (std::size_t i = 0; i < count; ++i) out[i] = sensorID(first + i * stride);
    }
    // The session times of `count` records given by their handles, which
    // need not form a run (one sensor's records, say), into `out`.
    virtual void sessionTimestamps(const std::uint64_t* handles, std::size_t count, std::uint32_t* out) const {
        for (std::size_t i = 0; i < count; ++i) out[i] = sessionTimestamp(handles[i]);
    }
};

// One record as a small value: its source and its handle there. It stays
// valid as long as the reader that handed it out. It is used like a pointer
// to a record (`record->timestamp()`, `*record`), and a default or null
// view is no record at all. A view of a record object (any
// TelemetryRecordProtocol) views that object, which must outlive it.
class RecordView {
public:
    RecordView() = default;
    RecordView(std::nullptr_t) {}
    RecordView(const RecordSource* source, std::uint64_t handle) : source_(source), handle_(handle) {}
    RecordView(const TelemetryRecordProtocol* record)
        : source_(record ? &objects() : nullptr), handle_(reinterpret_cast<std::uintptr_t>(record)) {}
    RecordView(const TelemetryRecordProtocol& record) : RecordView(&record) {}

    SensorType sensorType() const { return source_->sensorType(handle_); }
    std::uint32_t timestamp() const { return source_->timestamp(handle_); }
    std::uint32_t sessionTimestamp() const { return source_->sessionTimestamp(handle_); }
    std::int64_t fileOffset() const { return source_->fileOffset(handle_); }
    std::uint8_t sensorID() const { return source_->sensorID(handle_); }

    const RecordSource* source() const { return source_; }
    std::uint64_t handle() const { return handle_; }
    // The record object viewed, or null when the view is not of an object.
    const TelemetryRecordProtocol* object() const {
        return source_ == &objects() ? reinterpret_cast<const TelemetryRecordProtocol*>(handle_) : nullptr;
    }

    const RecordView* operator->() const { return this; }
    const RecordView& operator*() const { return *this; }
    explicit operator bool() const { return source_ != nullptr; }
    friend bool operator==(const RecordView&, const RecordView&) = default;
    friend bool operator==(const RecordView& view, std::nullptr_t) { return !view; }
    // An order of no meaning beyond keeping views as keys.
    friend auto operator<=>(const RecordView&, const RecordView&) = default;

    // The source of views of record objects: the handle is the object's address.
    static const RecordSource& objects();

private:
    const RecordSource* source_ = nullptr;
    std::uint64_t handle_ = 0;
};

// The records of one session in source order, by value: either a run of a
// source's handles (first, first + stride, ...) or a list of views. Copying
// it is cheap; the views it yields outlive it.
// The session times of the viewed records, into `out` (0 for a null view):
// one call to a source for each stretch of its records, as a pass over a
// list of one sensor's records asks them of every one.
inline void sessionTimestampsOf(std::span<const RecordView> views, std::uint32_t* out) {
    std::array<std::uint64_t, 256> handles;
    std::size_t i = 0;
    while (i < views.size()) {
        const RecordView first = views[i];
        if (!first) {
            out[i++] = 0;
            continue;
        }
        std::size_t n = 0;
        for (; i + n < views.size() && n < handles.size(); ++n) {
            const RecordView view = views[i + n];
            if (!view || view.source() != first.source()) break;
            handles[n] = view.handle();
        }
        first.source()->sessionTimestamps(handles.data(), n, out + i);
        i += n;
    }
}

class SessionRecords {
public:
    using iterator = IndexIterator<SessionRecords, RecordView>;
    using const_iterator = iterator;
    using value_type = RecordView;
    using size_type = std::size_t;

    SessionRecords() = default;
    SessionRecords(const RecordSource* source, std::uint64_t first, std::uint64_t stride, std::size_t count)
        : source_(source), first_(first), stride_(stride), count_(count) {}
    // The records of an array of record objects, which outlive the views.
    template <class Record>
    static SessionRecords of(std::span<const Record> records);
    // A list of views, of records that outlive them.
    SessionRecords(std::vector<RecordView> views)
        : count_(views.size()), views_(std::make_shared<const std::vector<RecordView>>(std::move(views))) {}

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    RecordView operator[](std::size_t i) const {
        if (views_) return (*views_)[i];
        return RecordView(source_, first_ + i * stride_);
    }
    RecordView at(std::size_t i) const {
        if (i >= count_) throw std::out_of_range("SessionRecords::at");
        return (*this)[i];
    }
    // The kinds (timestamps, sensor bytes) of the records from `from` on, as
    // many as `out` holds: one call to the source for a run. A null view's
    // kind is the null sensor's, its timestamp and sensor byte 0.
    void sensorTypes(std::size_t from, std::span<SensorType> out) const {
        readField(from, out, &RecordSource::sensorTypes, &RecordView::sensorType, SensorType::nullSensor);
    }
    void timestamps(std::size_t from, std::span<std::uint32_t> out) const {
        readField(from, out, &RecordSource::timestamps, &RecordView::timestamp, std::uint32_t{0});
    }
    void sensorIDs(std::size_t from, std::span<std::uint8_t> out) const {
        readField(from, out, &RecordSource::sensorIDs, &RecordView::sensorID, std::uint8_t{0});
    }
    RecordView front() const { return (*this)[0]; }
    RecordView back() const { return (*this)[count_ - 1]; }
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, count_); }

private:
    template <class Value>
    void readField(std::size_t from, std::span<Value> out,
                   void (RecordSource::*run)(std::uint64_t, std::uint64_t, std::size_t, Value*) const,
                   Value (RecordView::*one)() const, Value none) const {
        if (out.empty()) return;
        if (!views_) return (source_->*run)(first_ + from * stride_, stride_, out.size(), out.data());
        for (std::size_t i = 0; i < out.size(); ++i) {
            const RecordView view = (*views_)[from + i];
            out[i] = view ? (view.*one)() : none;
        }
    }

    const RecordSource* source_ = nullptr;
    std::uint64_t first_ = 0;
    std::uint64_t stride_ = 1;
    std::size_t count_ = 0;
    std::shared_ptr<const std::vector<RecordView>> views_;
};

template <class Record>
SessionRecords SessionRecords::of(std::span<const Record> records) {
    if (records.empty()) return {};
    // Each element's record object lies at the same place within it, so the
    // handles of the array's records are a run with the element's size as
    // its stride; views of the same objects made one by one equal them.
    const TelemetryRecordProtocol* first = &records.front();
    return SessionRecords(&RecordView::objects(), reinterpret_cast<std::uintptr_t>(first), sizeof(Record),
                          records.size());
}

// One field of a session's records read a block at a time, for a pass that
// goes forward through them asking it of each record: one call to the
// source per block instead of one per record.
template <class Value, void (SessionRecords::*Read)(std::size_t, std::span<Value>) const>
class RecordFieldBlocks {
public:
    // The field of the `i`th record of `records`, which stay the same between calls.
    Value at(const SessionRecords& records, std::size_t i) {
        if (i - start_ >= count_) {
            start_ = i;
            count_ = std::min(kBlock, records.size() - i);
            (records.*Read)(i, std::span<Value>(values_.data(), count_));
        }
        return values_[i - start_];
    }

private:
    static constexpr std::size_t kBlock = 1024;
    std::array<Value, kBlock> values_{};
    std::size_t start_ = 0;
    std::size_t count_ = 0;
};
using RecordKinds = RecordFieldBlocks<SensorType, &SessionRecords::sensorTypes>;
using RecordTimestamps = RecordFieldBlocks<std::uint32_t, &SessionRecords::timestamps>;

// One session (one flight log block) of a log.
class TelemetrySessionProtocol {
public:
    virtual ~TelemetrySessionProtocol() = default;
    virtual int sessionNumber() const = 0;
    virtual std::string modelName() const = 0;
    virtual std::string modelType() const = 0;
    virtual std::string bindInfo() const = 0;
    virtual std::int64_t headerOffset() const = 0;
    virtual std::optional<std::int64_t> dataStartOffset() const = 0;
    // The wall-clock instant the session's ticks count from, where the log
    // says (a FrSky log's rows carry date and time); nothing otherwise.
    virtual std::optional<Instant> baseTime() const { return std::nullopt; }
};

// The telemetry state of one session sampled into time buckets. The state at
// a bucket time T holds the readings as they stood at T (the last reading at
// or before T), never one taken after it.
class TelemetryStateProvider {
public:
    virtual ~TelemetryStateProvider() = default;
    virtual TelemetryState getState(double at) const = 0;
    virtual std::vector<double> getStateTimestamps() const = 0;
    virtual int sessionNumber() const = 0;
    virtual double timeBucketSize() const = 0;
};

// One opened log. Shared by reference: the state providers built over it
// keep it alive, so implementations are always held by std::shared_ptr.
// Records and sessions handed out are owned by the parser and live as long
// as it does.
class TelemetryParserProtocol : public std::enable_shared_from_this<TelemetryParserProtocol> {
public:
    virtual ~TelemetryParserProtocol() = default;

    virtual std::vector<const TelemetrySessionProtocol*> sessions() const = 0;
    virtual std::optional<std::string> fileDate() const = 0;
    // When the log's own source was last written, where the log keeps it (a
    // TLMX file keeps its source's): it dates a track in place of the file's
    // own time. Nothing for a log whose file's time is its date.
    virtual std::optional<Instant> sourceWritten() const { return std::nullopt; }
    // The numbered session's records in source order; empty for an unknown number.
    virtual SessionRecords getSessionRecords(int sessionNumber) const = 0;
    virtual std::optional<SensorPayload> parseSensorData(RecordView record) const = 0;
    // The same payload decoded into `into`, as decodeSensorPayload does for
    // a pass over many records; false, with `into` as it was, where
    // parseSensorData gives nothing.
    virtual bool parseSensorDataInto(RecordView record, SensorPayload& into) const {
        std::optional<SensorPayload> payload = parseSensorData(record);
        if (!payload) return false;
        into = std::move(*payload);
        return true;
    }
    // The bytes a record's payload is decoded from, its kind's among them,
    // when the reader holds them and they alone decide the payload; empty
    // otherwise. Two records with the same bytes decode to the same payload,
    // so a pass may keep what it made of one for the next.
    virtual std::span<const std::uint8_t> recordBytes(RecordView) const { return {}; }
    // A GPS location decoded together with the GPS status at or after it
    // (null when there is none), for a format that keeps part of a position
    // in the status record; any other format decodes the location alone.
    virtual std::optional<SensorPayload> parseGPSLocation(RecordView location, RecordView /*status*/) const {
        return parseSensorData(location);
    }
    // The numbered session is the one shown from now on, its records read
    // again and again: a reader that keeps decoded payloads keeps that
    // session's and lets the one shown before go. Nothing to do by default.
    virtual void keepSessionPayloads(int /*sessionNumber*/) {}
};

}  // namespace veltrana

template <>
struct std::hash<veltrana::RecordView> {
    std::size_t operator()(const veltrana::RecordView& view) const noexcept {
        return std::hash<std::uint64_t>()(view.handle()) ^
               (std::hash<const void*>()(view.source()) * 0x9E3779B97F4A7C15ull);
    }
};

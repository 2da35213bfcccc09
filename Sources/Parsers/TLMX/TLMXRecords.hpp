#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Payloads/SensorPayload.hpp"
#include "Core/Protocols/SensorType.hpp"
#include "Parsers/TLMX/TLMXAttributes.hpp"

namespace veltrana {

// The records of one TLMX session as the reader streams them in, kept the
// way a .TLM log's are: per record its kind and ticks, and what its payload
// is made from when it is asked for. A record written with its log's bytes
// keeps those bytes (sensor byte, record number, 14 payload bytes) and is
// decoded like a .TLM record on every request; a record written as value
// attributes keeps the payload rebuilt from them, which a 14-byte encoding
// could not hold exactly (its numbers are decimal texts); GPS locations and
// statuses, which make up most of a long track, keep only their values, a
// fraction of a whole payload's size. Nothing of the element's texts stays.
//
// Records live in blocks that never move once filled, so a long session
// grows without copying what it holds and without twice its size in memory
// at any moment. Read-only after finish(), and then safe to read from any
// thread.
class TLMXRecords {
public:
    TLMXRecords() = default;
    TLMXRecords(TLMXRecords&&) noexcept = default;
    TLMXRecords& operator=(TLMXRecords&&) noexcept = default;

    // The record of one sensor element, from its type and timestamp texts
    // and its other attributes. False, keeping nothing, when the timestamp
    // gives no time (ticksOf): such a record has no place in its session.
    bool append(std::string_view type, std::string_view timestamp, const TLMXAttributes& attributes);
    // The same at the ticks its timestamp gave.
    void appendAt(std::string_view type, std::uint32_t ticks, const TLMXAttributes& attributes);

    // The record of one sensor element from all its attribute pairs (its
    // type and timestamp among them) at the ticks its timestamp gave, as
    // appendAt() keeps it from the other attributes, which are put in
    // `scratch` when they are needed.
    using AttributePairs = std::span<const std::pair<std::string_view, std::string_view>>;
    void appendAt(std::string_view type, std::uint32_t ticks, AttributePairs element, TLMXAttributes& scratch);
    // A sensor element's attributes besides its type and timestamp, as
    // append() reads them.
    static void otherAttributes(AttributePairs element, TLMXAttributes& into);

    // The record of a GPS location or status element read straight from its
    // attribute pairs, exactly as append() would keep it from the other
    // attributes: the values a long track is made of, without the
    // attributes copied first or a payload built on the way. False, having
    // kept nothing, for any other element, and for one that may carry its
    // log's bytes or keeps a whole payload, or whose timestamp gives no
    // time. The pairs' appendAt() tries it first.
    bool appendGPSValues(std::string_view type, std::string_view timestamp, AttributePairs attributes);
    bool appendGPSValuesAt(std::string_view type, std::uint32_t ticks, AttributePairs attributes);

    // A copy of record `i` of `from`, kept as compactly as it is there: the
    // records of a part of a document read ahead on another thread are
    // handed to their sessions this way.
    void keepCopy(const TLMXRecords& from, std::size_t i);

    // Gives the last block back to the allocator down to what it holds: a
    // log of many short sessions keeps no mostly empty blocks.
    void finish();

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    SensorType sensorType(std::size_t i) const { return entry(i).kind; }
    // The sensor byte written with the record: its kind's, or the byte a
    // .TLM log read it under where that names no kind of its own (an older
    // radio's status, an unknown sensor), kept for the next export.
    std::uint8_t sensorID(std::size_t i) const { return entry(i).id; }
    std::uint32_t ticks(std::size_t i) const { return entry(i).ticks; }
    // The record's payload, made afresh; nothing when its element gave none.
    std::optional<SensorPayload> payload(std::size_t i) const;
    // The same into `into` (see decodeSensorPayload); false, with `into` as
    // it was, where payload() gives nothing.
    bool payloadInto(std::size_t i, SensorPayload& into) const;
    // The bytes a record written with its log's bytes is decoded from: its
    // sensor byte, its record number and its payload, as a .TLM reader hands
    // them out. Empty for any other record.
    std::span<const std::uint8_t> recordBytes(std::size_t i) const;

    // Ticks from a timestamp text: a whole number below 2^32 counts ticks
    // ("1234" is 12.34 s); any other number counts seconds ("12.34", and
    // "1234.0" is 123 400 ticks), truncated toward zero. A number of seconds
    // that gives no tick count in 0 … 2^32 − 1 (negative, huge, infinite,
    // not a number) counts as unreadable, and unreadable text gives 0.
    static std::uint32_t ticksFromText(std::string_view text);
    // The same, with nothing for a text that gives no time.
    static std::optional<std::uint32_t> ticksOf(std::string_view text);
    // The kind a type name stands for, compared lower-cased and without "_";
    // the null sensor for a name of no kind.
    static SensorType kindOfTypeName(std::string_view type);

private:
    // What a type name stands for, for the last few names seen: a session
    // names a handful of kinds a million times, often in turns.
    class TypeNames {
    public:
        struct Named {
            std::string type;
            SensorType kind = SensorType::nullSensor;
            std::optional<SensorPayload> (*rebuild)(const TLMXAttributes&) = nullptr;
        };
        const Named& of(std::string_view type);
        void clear();

    private:
        std::vector<Named> named_;
        std::size_t next_ = 0;
    };
    enum class Form : std::uint8_t { none, bytes, payload, location, status };
    struct Entry {
        std::uint32_t ticks = 0;
        SensorType kind = SensorType::nullSensor;
        Form form = Form::none;
        std::uint8_t id = 0;
        std::uint32_t slot = 0;  // in bytes_ or payloads_, by form
    };
    // Sensor byte, record number and payload: what a .TLM record decodes from.
    using Bytes = std::array<std::uint8_t, 16>;
    // A GPS location's values.
    struct Location {
        double altitudeLow;
        double latitude;
        double longitude;
        double course;
        double HDOP;
        std::uint8_t altitudeHigh;
        std::uint8_t flags;
    };
    // A GPS status's values, its clock text held inline (a status that
    // carries more keeps its whole payload).
    struct Status {
        static constexpr std::size_t kTimeCapacity = 21;
        double speed;
        std::array<char, kTimeCapacity> timeUTC;
        std::uint8_t timeLength;
        std::uint8_t numSats;
        std::uint8_t altitudeHigh;
    };

    // A list in blocks of kBlock elements, each constructed only when it is
    // appended (a block is not cleared first: that would write every byte
    // twice); only the last block is ever shorter, once finished. A list
    // past a couple of megabytes takes further blocks from mappings in
    // large pages: filling memory the process has never touched costs a
    // page fault per small page, and those dominated reading a long track.
    template <class T>
    class Blocks {
    public:
        static constexpr std::size_t kShift = 10;
        static constexpr std::size_t kBlock = std::size_t{1} << kShift;

        Blocks() = default;
        Blocks(Blocks&& other) noexcept;
        Blocks& operator=(Blocks&& other) noexcept;
        ~Blocks() { clear(); }

        std::size_t size() const { return count_; }
        const T& operator[](std::size_t i) const { return blocks_[i >> kShift][i & (kBlock - 1)]; }
        void push_back(T&& value);
        void trim();

    private:
        // Bytes of blocks from the heap before blocks come from mappings,
        // and the size of one mapping.
        static constexpr std::size_t kMappedAfter = std::size_t{2} << 20;
        static constexpr std::size_t kMapping = std::size_t{4} << 20;

        static T* allocate(std::size_t count);
        static void release(T* block);
        T* newBlock();
        void clear();

        std::vector<T*> blocks_;
        std::size_t count_ = 0;
        std::size_t lastCapacity_ = 0;
        std::size_t heapBlocks_ = 0;  // the first blocks, from the heap; the others lie in mappings_
        std::vector<std::pair<void*, std::size_t>> mappings_;
        std::size_t mappingUsed_ = 0;  // bytes of the last mapping given to blocks
    };

    const Entry& entry(std::size_t i) const { return entries_[i]; }
    // `kind` may be a bare sensor byte: the record then reads as the kind a
    // .TLM log gives that byte, and keeps the byte as its id.
    void push(std::uint32_t ticks, SensorType kind, Form form, std::size_t slot);
    // Keeps a payload rebuilt from value attributes in the smallest form that gives it back.
    void keep(std::uint32_t ticks, SensorType kind, SensorPayload&& payload);

    Blocks<Entry> entries_;
    Blocks<Bytes> bytes_;
    Blocks<SensorPayload> payloads_;
    Blocks<Location> locations_;
    Blocks<Status> statuses_;
    std::size_t count_ = 0;
    TypeNames typeNames_;
};

}  // namespace veltrana

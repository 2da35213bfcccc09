/*
 * Stores the records of a TLMX session as small fixed-size entries, with payloads kept apart in
 * typed lists and reached by slot. An append resolves the type name through a small cache, then
 * picks the cheapest form that still gives the payload back: the log's own bytes, a compact GPS
 * value, a whole payload, or none. push() writes the entry last, once its slot exists. Reading
 * goes the other way: the entry's form selects the list, and bytes are decoded on demand. finish()
 * trims the lists and ends appending, so it belongs after the last append.
 */
#include "Parsers/TLMX/TLMXRecords.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "Core/Support/LargePages.hpp"
#include "Parsers/TLMX/TLMXReconstructor.hpp"
#include "Parsers/TLMX/TLMXText.hpp"

namespace veltrana {

// Gives raw, aligned storage for `count` elements without constructing them; push_back() and
// trim() build each element in place. Storage from here must go back through release().
template <class T>
T* TLMXRecords::Blocks<T>::allocate(std::size_t count) {
    return static_cast<T*>(::operator new(count * sizeof(T), std::align_val_t(alignof(T))));
}

// Frees storage only, so the elements must already be destroyed or moved out and destroyed. The
// alignment passed has to match the one used in allocate().
template <class T>
void TLMXRecords::Blocks<T>::release(T* block) {
    ::operator delete(block, std::align_val_t(alignof(T)));
}

// Takes over the blocks and resets every member of `other`, counters included, so that a clear()
// of the source finds nothing to destroy and the elements keep a single owner.
template <class T>
TLMXRecords::Blocks<T>::Blocks(Blocks&& other) noexcept
    : blocks_(std::exchange(other.blocks_, {})), count_(std::exchange(other.count_, 0)),
      lastCapacity_(std::exchange(other.lastCapacity_, 0)), heapBlocks_(std::exchange(other.heapBlocks_, 0)),
      mappings_(std::exchange(other.mappings_, {})), mappingUsed_(std::exchange(other.mappingUsed_, 0)) {}

template <class T>
TLMXRecords::Blocks<T>& TLMXRecords::Blocks<T>::operator=(Blocks&& other) noexcept {
    // Without this test a self-assignment would destroy its own elements in clear() before taking
    // them over.
    if (this != &other) {
        clear();
        blocks_ = std::exchange(other.blocks_, {});
        count_ = std::exchange(other.count_, 0);
        lastCapacity_ = std::exchange(other.lastCapacity_, 0);
        heapBlocks_ = std::exchange(other.heapBlocks_, 0);
        mappings_ = std::exchange(other.mappings_, {});
        mappingUsed_ = std::exchange(other.mappingUsed_, 0);
    }
    return *this;
}

// Destroys the elements, then gives the storage back and resets to the empty state, after which
// the list can be filled anew.
template <class T>
void TLMXRecords::Blocks<T>::clear() {
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        // All blocks but the last are full. With 2 * kBlock + 5 elements the third block (b = 2)
        // holds 5, and just those are destroyed; the rest of it was never constructed.
        const std::size_t held = b + 1 < blocks_.size() ? kBlock : count_ - b * kBlock;
        for (std::size_t i = 0; i < held; ++i) blocks_[b][i].~T();
        // Heap blocks come first in blocks_, since newBlock() never returns to the heap once a
        // mapping exists. Later blocks lie inside a mapping and must not be passed to release().
        if (b < heapBlocks_) release(blocks_[b]);
    }
    // Has to follow the destructor loop, because the elements of mapped blocks live in this
    // memory.
    for (const auto& [mapping, bytes] : mappings_) unmapLargePages(mapping, bytes);
    blocks_.clear();
    mappings_.clear();
    count_ = 0;
    lastCapacity_ = 0;
    heapBlocks_ = 0;
    mappingUsed_ = 0;
}

// Takes blocks from the heap until one more would bring them above kMappedAfter bytes, then carves
// them out of large mappings. A short list thus never costs a whole mapping.
template <class T>
T* TLMXRecords::Blocks<T>::newBlock() {
    constexpr std::size_t bytes = kBlock * sizeof(T);
    if (mappings_.empty() && (heapBlocks_ + 1) * bytes <= kMappedAfter) {
        T* block = allocate(kBlock);
        ++heapBlocks_;
        return block;
    }
    // A block is never split over two mappings: when the rest of the current one is too small, it
    // stays unused and a new mapping begins at offset 0. The max() makes room for at least one
    // block even where a block is larger than kMapping.
    if (mappings_.empty() || mappingUsed_ + bytes > mappings_.back().second) {
        const std::size_t size = largePagesFor(std::max(kMapping, bytes));
        // Reserving first means emplace_back() cannot fail for want of memory after the mapping is
        // made, which would lose the mapping.
        mappings_.reserve(mappings_.size() + 1);
        mappings_.emplace_back(mapLargePages(size), size);
        mappingUsed_ = 0;
    }
    T* block = reinterpret_cast<T*>(static_cast<char*>(mappings_.back().first) + mappingUsed_);
    mappingUsed_ += bytes;
    return block;
}

// Elements are not moved by later appends, as growth adds blocks instead of reallocating them;
// only trim() moves those of the last block.
template <class T>
void TLMXRecords::Blocks<T>::push_back(T&& value) {
    // The mask equals count_ % kBlock only while kBlock is a power of two. A result of 0 means
    // that there is no block yet or that the last one is full.
    const std::size_t at = count_ & (kBlock - 1);
    if (at == 0) {
        // The room for the pointer is made before the block, so that a failed growth of blocks_
        // cannot leak a block just allocated.
        blocks_.reserve(blocks_.size() + 1);
        blocks_.push_back(newBlock());
        lastCapacity_ = kBlock;
    } else if (at == lastCapacity_) {
        // lastCapacity_ is kBlock while a block is being filled, which `at` never reaches, so this
        // happens only after trim() has lowered it to the used count.
        throw std::logic_error("TLMXRecords: appending after finish()");
    }
    // The element is counted only after its constructor succeeds, so clear() never destroys one
    // that was not built.
    new (blocks_.back() + at) T(std::move(value));
    ++count_;
}

// Moves the elements of a partly filled last heap block into one of exact size. Pointers and
// references into that block end here. An empty list and a full last block are left alone.
template <class T>
void TLMXRecords::Blocks<T>::trim() {
    const std::size_t used = count_ & (kBlock - 1);
    if (blocks_.empty() || used == 0 || used == lastCapacity_) return;
    // A block in a mapping stays as it is: its mapping is given back whole.
    if (blocks_.size() > heapBlocks_) {
        // Lowering the capacity alone gives no memory back, but it makes a later push_back() into
        // this block throw, as for a trimmed heap block.
        lastCapacity_ = used;
        return;
    }
    T* shorter = allocate(used);
    T* old = blocks_.back();
    for (std::size_t i = 0; i < used; ++i) {
        new (shorter + i) T(std::move(old[i]));
        old[i].~T();
    }
    release(old);
    blocks_.back() = shorter;
    lastCapacity_ = used;
}

// The lists a session's records are kept in.
template class TLMXRecords::Blocks<TLMXRecords::Entry>;
// The member templates are defined in this source file, so other source files can link only to the
// instantiations named here. A list of another element type needs a line of its own.
template class TLMXRecords::Blocks<TLMXRecords::Bytes>;
template class TLMXRecords::Blocks<SensorPayload>;
template class TLMXRecords::Blocks<TLMXRecords::Location>;
template class TLMXRecords::Blocks<TLMXRecords::Status>;

namespace {

void readInto(GPSLocationData& location, const auto& kept) {
    location.altitudeLow = kept.altitudeLow;
    location.altitudeHigh = kept.altitudeHigh;
    location.latitude = kept.latitude;
    location.longitude = kept.longitude;
    location.course = kept.course;
    location.HDOP = kept.HDOP;
    location.flags = kept.flags;
}

void readInto(GPSStatusData& status, const auto& kept) {
    status.speed = kept.speed;
    // assign() can reuse the buffer the string already has, and the explicit length is needed
    // because the kept text has no terminator to go by.
    status.timeUTC.assign(kept.timeUTC.data(), kept.timeLength);
    status.numSats = kept.numSats;
    status.altitudeHigh = kept.altitudeHigh;
    // The compact form holds neither of these. `status` may be a reused payload, so values left
    // from an earlier record have to be cleared.
    status.distance.reset();
    status.utcDay.reset();
}

// `into` as a payload of kind T (kept as it is when it already is one, so
// that its text keeps its buffer), with the kept values.
template <class T, class Kept>
void fill(SensorPayload& into, const Kept& kept) {
    T* payload = std::get_if<T>(&into);
    if (!payload) payload = &into.emplace<T>();
    readInto(*payload, kept);
}

}  // namespace

// False means that nothing was stored, either because the timestamp does not read or because the
// element is not one the compact forms take.
bool TLMXRecords::appendGPSValues(std::string_view type, std::string_view timestamp, AttributePairs attributes) {
    const std::optional<std::uint32_t> ticks = ticksOf(timestamp);
    return ticks && appendGPSValuesAt(type, *ticks, attributes);
}

// True means the record is stored, even if without a payload; false means nothing was stored and
// the caller has to take the general way. Every return of false therefore comes before the first
// push.
bool TLMXRecords::appendGPSValuesAt(std::string_view type, std::uint32_t ticks, AttributePairs attributes) {
    const TypeNames::Named& named = typeNames_.of(type);
    const bool location = TLMXReconstructor::rebuildsGPSLocation(named.rebuild);
    if (named.kind == SensorType::nullSensor || (!location && !TLMXReconstructor::rebuildsGPSStatus(named.rebuild))) {
        return false;
    }
    // The values the compact forms hold, found in one pass over the
    // attributes (an element names each attribute once). An element
    // carrying more than the rules read (its log's bytes, or a value the
    // compact form does not hold) is kept as its payload.
    constexpr std::string_view kLocationValues[] = {"latitude", "longitude", "altitudeLow", "course", "HDOP", "flags"};
    // The position of a name in these two tables is the number given to read() below: 3 is course
    // for a location but altitudeHigh for a status. Reordering a table means renumbering its
    // reads.
    constexpr std::string_view kStatusValues[] = {"timeUTC", "numSats", "speed", "altitudeHigh"};
    const std::span<const std::string_view> wanted =
        location ? std::span<const std::string_view>(kLocationValues) : std::span<const std::string_view>(kStatusValues);
    // Sized by the longer table; a status uses the first four places.
    std::optional<std::string_view> values[std::size(kLocationValues)];
    for (const auto& [name, value] : attributes) {
        bool taken = false;
        for (std::size_t w = 0; w < wanted.size(); ++w) {
            if (name == wanted[w]) {
                // Should a name occur twice after all, the first value stands.
                if (!values[w]) values[w] = value;
                taken = true;
                break;
            }
        }
        // A rule's attribute that is not in the table does not force the general way; it is passed
        // over here.
        if (taken || name == "type" || name == "timestamp" || TLMXReconstructor::isRuleAttribute(named.kind, name)) {
            continue;
        }
        // These would change the payload in ways the compact form cannot show, so the element is
        // handed back whole. Other unknown names are ignored and the loop goes on.
        if (name == "rawData" || TLMXReconstructor::readsBeyondRules(named.kind, name)) return false;
    }
    // A value as the rebuilding rules read a number of its field's type:
    // false, leaving `into` as it was, when it is missing or does not read.
    auto read = [&](std::size_t w, auto& into) {
        if (!values[w]) return false;
        // The type of the destination picks the parser: double fields take a floating-point
        // number, the others a whole number within 0 to 255, so the narrowing cast below loses
        // nothing.
        if constexpr (std::is_same_v<std::remove_reference_t<decltype(into)>, double>) {
            const std::optional<double> value = tlmx::parseCDouble(*values[w]);
            if (value) into = *value;
            return value.has_value();
        } else {
            const std::optional<std::int64_t> value = tlmx::parseDecimalInteger(*values[w], 0, UINT8_MAX);
            if (value) into = static_cast<std::uint8_t>(*value);
            return value.has_value();
        }
    };
    // The rules of reconstructGPSLocation and reconstructGPSStatus: a
    // required value that is missing or does not read leaves no payload;
    // any other stays 0 then (altitudeHigh of a location, never written, too).
    if (location) {
        Location kept{};
        if (!read(0, kept.latitude) || !read(1, kept.longitude)) {
            // The record still counts and keeps its time and kind; the slot 0 means nothing with
            // Form::none.
            push(ticks, named.kind, Form::none, 0);
            return true;
        }
        read(2, kept.altitudeLow);
        read(3, kept.course);
        read(4, kept.HDOP);
        read(5, kept.flags);
        locations_.push_back(std::move(kept));
        push(ticks, named.kind, Form::location, locations_.size() - 1);
        return true;
    }
    const std::optional<std::string_view> time = values[0];
    // A text too long for the fixed array is not cut. The element goes back to the caller, whose
    // general way keeps it as a full payload.
    if (time && time->size() > Status::kTimeCapacity) return false;
    Status kept{};
    if (!time || !read(1, kept.numSats)) {
        push(ticks, named.kind, Form::none, 0);
        return true;
    }
    std::copy(time->begin(), time->end(), kept.timeUTC.begin());
    kept.timeLength = static_cast<std::uint8_t>(time->size());
    read(2, kept.speed);
    read(3, kept.altitudeHigh);
    statuses_.push_back(std::move(kept));
    push(ticks, named.kind, Form::status, statuses_.size() - 1);
    return true;
}

// Chooses the list for a finished payload. The GPS forms are tried by converting there and back
// and comparing, so a field they do not hold sends the record to payloads_ without a list of such
// fields here.
void TLMXRecords::keep(std::uint32_t ticks, SensorType kind, SensorPayload&& payload) {
    // The compact forms only where they give the very payload back.
    if (const auto* location = std::get_if<GPSLocationData>(&payload)) {
        const Location kept{location->altitudeLow, location->latitude, location->longitude,
                            location->course,      location->HDOP,     location->altitudeHigh, location->flags};
        GPSLocationData back;
        readInto(back, kept);
        if (back == *location) {
            locations_.push_back(Location(kept));
            return push(ticks, kind, Form::location, locations_.size() - 1);
        }
    }
    if (const auto* status = std::get_if<GPSStatusData>(&payload)) {
        // Checked before the copy, which would otherwise run past the end of the fixed array.
        if (status->timeUTC.size() <= Status::kTimeCapacity) {
            Status kept{status->speed, {}, static_cast<std::uint8_t>(status->timeUTC.size()), status->numSats,
                        status->altitudeHigh};
            std::copy(status->timeUTC.begin(), status->timeUTC.end(), kept.timeUTC.begin());
            GPSStatusData back;
            // readInto() leaves distance and utcDay empty, so a status that has either does not
            // match and falls through to the full payload.
            readInto(back, kept);
            if (back == *status) {
                statuses_.push_back(std::move(kept));
                return push(ticks, kind, Form::status, statuses_.size() - 1);
            }
        }
    }
    payloads_.push_back(std::move(payload));
    push(ticks, kind, Form::payload, payloads_.size() - 1);
}

// Writes the entry that makes a stored value reachable. Callers append the value first and pass
// size() - 1 as its slot.
void TLMXRecords::push(std::uint32_t ticks, SensorType kind, Form form, std::size_t slot) {
    // Handles and slots are 32-bit: a session of four billion records is
    // far beyond any file this reader is given.
    if (slot > UINT32_MAX || count_ == std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("TLMX session has too many records");
    }
    // The raw id is kept beside the type derived from it, so that keepCopy() can hand on the very
    // id, known kind or not.
    const std::uint8_t id = rawValue(kind);
    entries_.push_back(Entry{ticks, recordSensorType(id), form, id, static_cast<std::uint32_t>(slot)});
    ++count_;
}

// The result tells only whether the timestamp reads. An element without a usable payload is still
// recorded, and true is returned.
bool TLMXRecords::append(std::string_view type, std::string_view timestamp, const TLMXAttributes& attributes) {
    const std::optional<std::uint32_t> ticks = ticksOf(timestamp);
    if (ticks) appendAt(type, *ticks, attributes);
    return ticks.has_value();
}

void TLMXRecords::appendAt(std::string_view type, std::uint32_t ticks, const TLMXAttributes& attributes) {
    // A log's record written with its own bytes: its sensor byte is its
    // kind, and its payload is decoded from the bytes when asked for.
    if (const auto carried = TLMXReconstructor::carriedRecord(type, attributes)) {
        const auto kind = static_cast<SensorType>(carried->sensorID);
        // The record bytes decide alone: when their record number does not read, the value
        // attributes are not tried instead.
        if (!carried->recordNumberReads) return push(ticks, kind, Form::none, 0);
        if (carried->olderLayout) {
            // Its bytes alone would decode as a newer radio's record: keep
            // the payload its layout gives instead (older logs only).
            std::optional<SensorPayload> payload =
                decodeOlderRadioRecord(carried->sensorID, carried->recordNumber, carried->payload);
            if (!payload) return push(ticks, kind, Form::none, 0);
            payloads_.push_back(std::move(*payload));
            return push(ticks, kind, Form::payload, payloads_.size() - 1);
        }
        // Layout of the kept bytes: sensor byte at 0, record number at 1, the 14 payload bytes at
        // 2 to 15. payload(), payloadInto() and their subspan(2) rely on it.
        Bytes bytes{};
        bytes[0] = carried->sensorID;
        bytes[1] = carried->recordNumber;
        std::copy(carried->payload.begin(), carried->payload.end(), bytes.begin() + 2);
        bytes_.push_back(std::move(bytes));
        return push(ticks, kind, Form::bytes, bytes_.size() - 1);
    }
    const TypeNames::Named& named = typeNames_.of(type);
    // A copy, because the id found below belongs to this record and must not alter the cached
    // entry for the type name.
    SensorType kind = named.kind;
    // A record of no known kind keeps the sensor id written beside it
    // ("0x7C" or a decimal byte) through a round trip.
    if (kind == SensorType::nullSensor) {
        if (const std::optional<std::uint8_t> id = TLMXReconstructor::sensorID(attributes)) {
            kind = static_cast<SensorType>(*id);
        }
    }
    // A type name without a rebuilder leaves a record with its time and kind but no payload.
    std::optional<SensorPayload> payload = named.rebuild ? named.rebuild(attributes) : std::nullopt;
    if (!payload) return push(ticks, kind, Form::none, 0);
    keep(ticks, kind, std::move(*payload));
}

void TLMXRecords::appendAt(std::string_view type, std::uint32_t ticks, AttributePairs element,
                           TLMXAttributes& scratch) {
    // False guarantees that nothing was stored, so going on below cannot record the element twice.
    if (appendGPSValuesAt(type, ticks, element)) return;
    otherAttributes(element, scratch);
    appendAt(type, ticks, scratch);
}

// Empties `into` first, so one scratch object can serve element after element. The two names left
// out are handed to appendAt() as arguments of their own.
void TLMXRecords::otherAttributes(AttributePairs element, TLMXAttributes& into) {
    into.clear();
    for (const auto& [name, value] : element) {
        if (name != "type" && name != "timestamp") into.add(name, value);
    }
}

namespace {

// Appends a copy of `from`'s element at `slot` to `into`; where it went.
template <class List>
std::size_t copied(List& into, const List& from, std::size_t slot) {
    into.push_back(typename std::remove_cvref_t<decltype(from[slot])>(from[slot]));
    return into.size() - 1;
}

}  // namespace

// Copies the stored form as it is, without decoding. The slot must be taken anew, since it counts
// within one session's list: slot 7 there may become slot 0 here.
void TLMXRecords::keepCopy(const TLMXRecords& from, std::size_t i) {
    const Entry& e = from.entry(i);
    std::size_t slot = 0;
    switch (e.form) {
        case Form::none: break;
        case Form::bytes: slot = copied(bytes_, from.bytes_, e.slot); break;
        case Form::payload: slot = copied(payloads_, from.payloads_, e.slot); break;
        case Form::location: slot = copied(locations_, from.locations_, e.slot); break;
        case Form::status: slot = copied(statuses_, from.statuses_, e.slot); break;
    }
    push(e.ticks, static_cast<SensorType>(e.id), e.form, slot);
}

// Remembers what recent type names resolve to, compared exactly as written, so two spellings of
// one kind take two places. The reference returned holds only until the next call, which may
// overwrite or move the entry.
const TLMXRecords::TypeNames::Named& TLMXRecords::TypeNames::of(std::string_view type) {
    for (const Named& named : named_) {
        if (named.type == type) return named;
    }
    constexpr std::size_t kRemembered = 8;
    Named named{std::string(type), kindOfTypeName(type), TLMXReconstructor::rebuilderFor(type)};
    if (named_.size() < kRemembered) return named_.emplace_back(std::move(named));
    // With eight names held, the ninth new one replaces place 0, the tenth place 1, and so on
    // round.
    Named& slot = named_[next_];
    next_ = (next_ + 1) % kRemembered;
    slot = std::move(named);
    return slot;
}

void TLMXRecords::TypeNames::clear() {
    named_.clear();
    named_.shrink_to_fit();
    next_ = 0;
}

// Moves elements of the last blocks, so spans from recordBytes() and other references taken
// earlier must not be used afterwards. Reading by index works as before.
void TLMXRecords::finish() {
    entries_.trim();
    bytes_.trim();
    payloads_.trim();
    locations_.trim();
    statuses_.trim();
    typeNames_.clear();
}

// Returns a payload of its own, decoded, copied or rebuilt from the compact form; nothing for a
// record kept with Form::none.
std::optional<SensorPayload> TLMXRecords::payload(std::size_t i) const {
    const Entry& e = entry(i);
    switch (e.form) {
        case Form::bytes: {
            const Bytes& bytes = bytes_[e.slot];
            return decodeSensorPayload(bytes[0], bytes[1], std::span<const std::uint8_t>(bytes).subspan(2));
        }
        case Form::payload: return payloads_[e.slot];
        case Form::location:
        case Form::status: {
            SensorPayload payload;
            payloadInto(i, payload);
            return payload;
        }
        case Form::none: break;
    }
    return std::nullopt;
}

// The same result written into the caller's object, which lets a loop over many records reuse its
// buffers. A record of Form::none gives false and leaves `into` untouched.
bool TLMXRecords::payloadInto(std::size_t i, SensorPayload& into) const {
    const Entry& e = entry(i);
    switch (e.form) {
        case Form::bytes: {
            const Bytes& bytes = bytes_[e.slot];
            return decodeSensorPayload(bytes[0], bytes[1], std::span<const std::uint8_t>(bytes).subspan(2), into);
        }
        case Form::payload: into = payloads_[e.slot]; return true;
        case Form::location: fill<GPSLocationData>(into, locations_[e.slot]); return true;
        case Form::status: fill<GPSStatusData>(into, statuses_[e.slot]); return true;
        case Form::none: break;
    }
    return false;
}

// The 16 bytes as kept, or an empty span for a record held in another form. The span points into
// the list and does not own the bytes.
std::span<const std::uint8_t> TLMXRecords::recordBytes(std::size_t i) const {
    const Entry& e = entry(i);
    if (e.form != Form::bytes) return {};
    return bytes_[e.slot];
}

std::optional<std::uint32_t> TLMXRecords::ticksOf(std::string_view text) {
    // Whole numbers are tried first and are ticks already: "1250" is 1250 ticks, while "12.5" is
    // seconds and also gives 1250. In the other order "1250" would become 125000.
    if (auto ticks = tlmx::parseDecimalInteger(text, 0, UINT32_MAX)) return static_cast<std::uint32_t>(*ticks);
    if (auto seconds = tlmx::parseCDouble(text)) {
        const double ticks = *seconds * 100.0;
        // Only tick counts a 32-bit timestamp can hold are converted.
        if (std::isfinite(ticks) && ticks > -1.0 && ticks < 4294967296.0) {
            return static_cast<std::uint32_t>(std::trunc(ticks));
        }
    }
    return std::nullopt;
}

// Text that does not read gives 0, the same as a real time of 0; ticksOf() tells the two apart.
std::uint32_t TLMXRecords::ticksFromText(std::string_view text) { return ticksOf(text).value_or(0); }

// Ignores ASCII case and underscores, so "GPS_Loc" becomes "gpsloc" and gives gpsLocation. Other
// characters stay, so "gps-loc" matches nothing and gives nullSensor.
SensorType TLMXRecords::kindOfTypeName(std::string_view type) {
    std::string name;
    name.reserve(type.size());
    for (char c : type) {
        if (c == '_') continue;
        name.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    struct Entry {
        std::string_view name;
        SensorType kind;
    };
    // Names here must be lower-case and free of underscores, or the normalised name can never
    // equal them.
    static constexpr Entry kNames[] = {
        {"esc", SensorType::esc},
        {"varioaltimeter", SensorType::variometer},
        {"vario", SensorType::variometer},
        {"variometer", SensorType::variometer},
        {"rxtelemetry", SensorType::rxTelemetry},
        {"rxtelem", SensorType::rxTelemetry},
        {"accelerometer", SensorType::accelerometer},
        {"accel", SensorType::accelerometer},
        {"3axisgyro", SensorType::gyro3Axis},
        {"gyro3axis", SensorType::gyro3Axis},
        {"gyro", SensorType::gyro3Axis},
        {"standardtelemetry", SensorType::standardTelemetry},
        {"standardtelem", SensorType::standardTelemetry},
        {"stdtelem", SensorType::standardTelemetry},
        {"radioinput", SensorType::radioInput},
        {"textgenerator", SensorType::textGen},
        {"textgen", SensorType::textGen},
        {"flightcontrollerstatus", SensorType::flightCtrlStatus},
        {"flightctrlstatus", SensorType::flightCtrlStatus},
        {"smartbattery", SensorType::smartBattery},
        {"smartbatt", SensorType::smartBattery},
        {"gpsloc", SensorType::gpsLocation},
        {"gpslocation", SensorType::gpsLocation},
        {"gpsstats", SensorType::gpsStatus},
        {"gpsstatus", SensorType::gpsStatus},
    };
    for (const Entry& entry : kNames) {
        if (entry.name == name) return entry.kind;
    }
    return SensorType::nullSensor;
}

}  // namespace veltrana

// Payload decoding of the TLM reader, apart from the file scanning.
#include "Parsers/TLM/TLMParser.hpp"

#include <algorithm>
#include <array>
#include <cstring>


namespace veltrana {

namespace {

// Older radios lay out their receiver status (0x7E) as they do under 0xFE.
// Their link record (0x7F, and 0xFF) often repeats, in its first twelve
// bytes, the payload of the record of another kind just before it (a GPS
// location, an accelerometer or status reading); only its receiver voltage
// is then its own. Every other kind reads as in any log.
bool decodeRecordPayload(HeaderGeneration generation, std::uint8_t sensorID, std::uint8_t recordNumber,
                         std::span<const std::uint8_t> payload, bool repeatsAnotherRecord, SensorPayload& into) {
    if (generation == HeaderGeneration::older) {
        return decodeOlderRadioRecord(sensorID, recordNumber, payload,
                                      repeatsAnotherRecord ? OlderRadioLinkCounts::repeated
                                                           : OlderRadioLinkCounts::own,
                                      into);
    }
    return decodeSensorPayload(sensorID, recordNumber, payload, into);
}

std::optional<SensorPayload> decodedRecordPayload(HeaderGeneration generation, std::uint8_t sensorID,
                                                  std::uint8_t recordNumber, std::span<const std::uint8_t> payload,
                                                  bool repeatsAnotherRecord) {
    std::optional<SensorPayload> decoded(std::in_place);
    if (!decodeRecordPayload(generation, sensorID, recordNumber, payload, repeatsAnotherRecord, *decoded)) {
        decoded.reset();
    }
    return decoded;
}

// A GPS location's payload holds its latitude and longitude in four BCD
// bytes each, the lowest digits first. Now and then an older radio's link
// record copies a fix the log holds no record of (POST_124 at 7:48.62 and
// 12:19.31: 13571 and 17411 frames lost after a run of 0): its degrees and
// whole minutes still match those of a fix beside it. Counts that matched
// would need the third receiver's and the combined count to spell a fix's
// degrees and minutes at once; a fix of zeros is no position.
bool holdsPositionNear(const std::uint8_t* counts, const std::uint8_t* location) {
    constexpr std::size_t kLatitude = 2, kLongitude = 6, kBytes = 4, kDegreesAndMinutes = 2;
    auto zero = [](const std::uint8_t* bytes) {
        return std::all_of(bytes, bytes + kBytes, [](std::uint8_t b) { return b == 0; });
    };
    if (zero(location + kLatitude) && zero(location + kLongitude)) return false;
    auto sameDegreesAndMinutes = [&](std::size_t at) {
        const std::size_t from = at + kBytes - kDegreesAndMinutes;
        return std::equal(counts + from, counts + at + kBytes, location + from);
    };
    return sameDegreesAndMinutes(kLatitude) && sameDegreesAndMinutes(kLongitude);
}

// Whether twelve bytes are the same, read as a word and a half.
bool sameTwelve(const std::uint8_t* a, const std::uint8_t* b) {
    std::uint64_t a8 = 0, b8 = 0;
    std::uint32_t a4 = 0, b4 = 0;
    std::memcpy(&a8, a, sizeof a8);
    std::memcpy(&b8, b, sizeof b8);
    std::memcpy(&a4, a + sizeof a8, sizeof a4);
    std::memcpy(&b4, b + sizeof b8, sizeof b4);
    return a8 == b8 && a4 == b4;
}

bool twelveZeros(const std::uint8_t* bytes) {
    std::uint64_t low = 0;
    std::uint32_t high = 0;
    std::memcpy(&low, bytes, sizeof low);
    std::memcpy(&high, bytes + sizeof low, sizeof high);
    return (low | high) == 0;
}

}  // namespace

bool TLMParser::repeatsAnotherRecord(const std::uint8_t* record, std::uint64_t offset, std::uint64_t first,
                                     std::uint64_t end, HeldBytes::Lane lane) const {
    // The twelve bytes repeated.
    const std::uint8_t* counts = record + 6;
    // Counts of nothing lost are a reading, whatever else is zero.
    if (twelveZeros(counts)) return false;
    auto repeats = [&](const std::uint8_t* other) {
        if (isLinkRecordByte(other[4]) || other[4] == rawValue(SensorType::sessionStart)) return false;
        return sameTwelve(counts, other + 6) ||
               (other[4] == rawValue(SensorType::gpsLocation) && holdsPositionNear(counts, other + 6));
    };
    // The repeated record stands right before it in nearly every case of the
    // shared logs, and always within the twelve records before it. Now and
    // then the radio writes the copy first and the record it copies a few
    // records later (POST_124: a GPS location three records on), or copies
    // a fix it never logged; read as counts, either would jump by tens of
    // thousands.
    constexpr std::uint64_t kLookAround = 12;
    // The records around are read through one pointer where they lie in one
    // piece of the bytes, as they nearly always do, else each on its own;
    // either way the record's own bytes stay good (see HeldBytes::at).
    const std::uint64_t low = std::max(first, offset - std::min(offset, kLookAround * TLMRecord::kSize));
    const std::uint64_t high = std::min(end, offset + (kLookAround + 1) * TLMRecord::kSize);
    const std::uint8_t* const around = heldAt(low, lane);
    const bool together = heldReachFrom(low) >= high - low;
    const auto neighbour = [&](std::uint64_t at) { return together ? around + (at - low) : heldAt(at, lane); };
    for (std::uint64_t k = 1; k <= kLookAround && offset >= first + k * TLMRecord::kSize; ++k) {
        if (repeats(neighbour(offset - k * TLMRecord::kSize))) return true;
    }
    // Ahead, only a GPS location: a status written after a link record may
    // itself repeat that record's counts (POST_153, POST_517_1).
    for (std::uint64_t k = 1; k <= kLookAround && offset + (k + 1) * TLMRecord::kSize <= end; ++k) {
        const std::uint8_t* later = neighbour(offset + k * TLMRecord::kSize);
        if (later[4] == rawValue(SensorType::gpsLocation) && repeats(later)) return true;
    }
    return false;
}

unsigned TLMParser::linkVerdict(std::uint64_t handle) const {
    const Area* area = areaOf(sessionIndexOf(handle));
    if (!area) return 0;
    const Findings& findings = findings_[static_cast<std::size_t>(area - areas_.get())];
    // Judged already for all but a session's first link record asked for.
    if (!findings.linksReady.load(std::memory_order_acquire)) return verdictOnceJudged(handle, *area);
    return verdictIn(findings, *area, handle);
}

unsigned TLMParser::verdictIn(const Findings& findings, const Area& area, std::uint64_t handle) {
    if (!findings.linkVerdicts) return 0;
    const std::uint64_t k = ((handle & TLMRecord::kOffsetMask) - area.start()) / TLMRecord::kSize;
    const std::uint64_t word = findings.linkVerdicts[k / kVerdictsPerWord];
    return static_cast<unsigned>(word >> (k % kVerdictsPerWord * kVerdictBits)) & (kRepeats | kStray);
}

unsigned TLMParser::verdictOnceJudged(std::uint64_t handle, const Area& area) const {
    Findings& findings = findings_[static_cast<std::size_t>(&area - areas_.get())];
    judgeLinkRecords(sessionIndexOf(handle), area, findings);
    return verdictIn(findings, area, handle);
}

// The session's link records in file order, decoded as any decode reads
// them, judged once, in one walk, by whichever thread first asks.
void TLMParser::judgeLinkRecords(std::size_t sessionIndex, const Area& area, Findings& findings) const {
    std::call_once(findings.linksJudged, [&] {
        const HeaderGeneration generation = sessions_[sessionIndex].generation();
        const bool older = generation == HeaderGeneration::older;
        // Judged the first time a link record of the session is decoded, in
        // the midst of a pass, whose records stay at hand.
        constexpr HeldBytes::Lane kNested = HeldBytes::Lane::nested;
        const std::uint64_t first = area.start();
        const std::size_t count = recordCountOf(area);
        const std::uint64_t end = first + count * TLMRecord::kSize;
        std::unique_ptr<std::uint64_t[]> verdicts;
        const auto mark = [&](std::size_t k, unsigned verdict) {
            if (!verdicts) {
                verdicts = std::make_unique<std::uint64_t[]>((count + kVerdictsPerWord - 1) / kVerdictsPerWord);
            }
            verdicts[k / kVerdictsPerWord] |= std::uint64_t{verdict} << (k % kVerdictsPerWord * kVerdictBits);
        };
        // The link records first, from one look at each record's kind; then
        // each of them, a sixth of the records or so, read in full.
        std::vector<std::size_t> places;
        walk(first, TLMRecord::kSize, count, TLMRecord::kSize, kNested, [&](std::size_t k, const std::uint8_t* p) {
            if (isLinkRecordByte(p[4])) places.push_back(k);
        });
        std::vector<LinkCounts> counts;
        counts.reserve(places.size());
        // Whether each record's counts were those of the one before it,
        // found as they were read: the judge then need not compare them.
        std::vector<std::uint8_t> sameAsBefore;
        sameAsBefore.reserve(places.size());
        SensorPayload payload;
        // A link record written again unchanged, as most are, reads as the
        // one before it: its kind byte, number and payload, and whether it
        // repeats another record, decide its counts.
        constexpr std::size_t kDeciding = 2 + TLMRecord::kPayloadSize;
        std::array<std::uint8_t, kDeciding> lastBytes{};
        bool lastRead = false, lastRepeats = false;
        std::optional<LinkCounts> lastCounts;
        // Places of the records that decode to counts, in place of those
        // looked at.
        std::size_t decoded = 0;
        for (std::size_t j = 0; j < places.size(); ++j) {
            const std::size_t k = places[j];
            const std::uint64_t offset = first + k * TLMRecord::kSize;
            const std::uint8_t* p = heldAt(offset, kNested);
            const bool repeats = older && repeatsAnotherRecord(p, offset, first, end, kNested);
            if (repeats) mark(k, kRepeats);
            const bool readNow =
                !lastRead || repeats != lastRepeats || std::memcmp(p + 4, lastBytes.data(), kDeciding) != 0;
            if (readNow) {
                std::memcpy(lastBytes.data(), p + 4, kDeciding);
                lastRead = true;
                lastRepeats = repeats;
                lastCounts.reset();
                if (decodeRecordPayload(generation, p[4], p[5], {p + 6, TLMRecord::kPayloadSize}, repeats, payload)) {
                    if (const auto* link = std::get_if<RXTelemetryData>(&payload)) lastCounts = linkCountsOf(*link);
                }
            }
            if (lastCounts) {
                places[decoded++] = k;
                counts.push_back(*lastCounts);
                // Counts not read again are those of the link record just
                // before, which gave them too.
                sameAsBefore.push_back(!readNow);
            }
        }
        const std::vector<std::uint8_t> strays = strayLinkCountMarks(counts, sameAsBefore);
        for (std::size_t i = 0; i < strays.size(); ++i) {
            if (strays[i]) mark(places[i], kStray);
        }
        findings.linkVerdicts = std::move(verdicts);
        findings.linksReady.store(true, std::memory_order_release);
    });
}

void TLMParser::dropStrayCounts(unsigned verdict, SensorPayload& payload) {
    if (!(verdict & kStray)) return;
    if (auto* link = std::get_if<RXTelemetryData>(&payload)) link->dropCounts();
}

std::optional<std::uint64_t> TLMParser::handleOfOwnRecord(const TLMRecord& record) const {
    const int number = record.sessionNumber();
    if (number < 1 || static_cast<std::size_t>(number) > sessions_.size() || record.fileOffset() < 0) return std::nullopt;
    const Area* area = areaOf(static_cast<std::size_t>(number) - 1);
    if (!area) return std::nullopt;
    const std::uint64_t start = area->start();
    const std::optional<std::uint64_t> held = heldOffsetOf(static_cast<std::uint64_t>(record.fileOffset()));
    if (!held) return std::nullopt;
    const std::uint64_t offset = *held;
    if (offset < start || (offset - start) % TLMRecord::kSize != 0 ||
        (offset - start) / TLMRecord::kSize >= recordCountOf(*area)) {
        return std::nullopt;
    }
    const std::uint64_t handle = area->firstHandle + (offset - start);
    const std::uint8_t* bytes = at(handle);
    if (bytes[4] != record.sensorID() || !std::equal(record.sensorData().begin(), record.sensorData().end(), bytes + 6)) {
        return std::nullopt;
    }
    return handle;
}

HeaderGeneration TLMParser::generationOfSession(int sessionNumber) const {
    if (sessionNumber < 1 || static_cast<std::size_t>(sessionNumber) > sessions_.size()) {
        return HeaderGeneration::marked;
    }
    return sessions_[static_cast<std::size_t>(sessionNumber) - 1].generation();
}

std::optional<SensorPayload> TLMParser::parseSensorData(const TLMRecord& record) const {
    const std::optional<std::uint64_t> own = handleOfOwnRecord(record);
    const unsigned verdict = own ? verdictOf(*own, record.sensorID()) : 0;
    std::optional<SensorPayload> decoded =
        decodedRecordPayload(generationOfSession(record.sessionNumber()), record.sensorID(), record.recordNumber(),
                             record.sensorData(), (verdict & kRepeats) != 0);
    if (decoded) dropStrayCounts(verdict, *decoded);
    return decoded;
}

// Both forms decode the bytes recordBytes names, in the session's generation;
// an older radio's link record also by the record before it.
std::optional<SensorPayload> TLMParser::parseSensorData(RecordView view) const {
    if (const std::span<const std::uint8_t> bytes = recordBytes(view); !bytes.empty()) {
        const unsigned verdict = verdictOf(view.handle(), bytes[0]);
        std::optional<SensorPayload> decoded = decodedRecordPayload(generationOf(view.handle()), bytes[0], bytes[1],
                                                                    bytes.subspan(2), (verdict & kRepeats) != 0);
        if (decoded) dropStrayCounts(verdict, *decoded);
        return decoded;
    }
    if (const auto* record = dynamic_cast<const TLMRecord*>(view.object())) return parseSensorData(*record);
    return std::nullopt;
}

[[gnu::noinline]] bool TLMParser::parseJudgedInto(std::uint64_t handle, const std::uint8_t* record, SensorPayload& into) const {
    const unsigned verdict = verdictOf(handle, record[4]);
    if (!decodeRecordPayload(generationOf(handle), record[4], record[5], {record + 6, TLMRecord::kPayloadSize},
                             (verdict & kRepeats) != 0, into)) {
        return false;
    }
    dropStrayCounts(verdict, into);
    return true;
}

std::optional<GPSLocationData> TLMParser::parseGPSLocationData(const TLMRecord& locationRecord,
                                                               const TLMRecord* statusRecord) const {
    if (locationRecord.sensorID() != rawValue(SensorType::gpsLocation)) return std::nullopt;
    std::optional<GPSLocationData> location = GPSLocationData::from(locationRecord.sensorData());
    if (!location) return std::nullopt;
    if (statusRecord) {
        if (std::optional<GPSStatusData> status = GPSStatusData::from(statusRecord->sensorData())) {
            location->altitudeHigh = status->altitudeHigh;
        }
    }
    return location;
}

}  // namespace veltrana

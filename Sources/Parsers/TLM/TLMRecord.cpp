/*
 * Builds record values from raw log bytes and turns clock ticks into text. from() checks the
 * bounds and passes on to fromBytes(), which checks nothing. A new record has session number 0 and
 * session time 0 until the setters fill them, and formattedTime() reads that session time.
 */
#include "Parsers/TLM/TLMRecord.hpp"

#include <cstring>

#include "Core/Support/Format.hpp"

namespace veltrana {

static_assert(sizeof(TLMRecord) == 40, "a record is handed out by value: it stays small");

TLMRecord::TLMRecord(std::uint32_t timestamp, std::uint8_t sensorID, std::uint8_t recordNumber,
                     const std::array<std::uint8_t, kPayloadSize>& sensorData, std::int64_t fileOffset)
    : packed_(static_cast<std::uint64_t>(fileOffset) & kOffsetMask),
      timestamp_(timestamp),
      sensorID_(sensorID),
      recordNumber_(recordNumber),
      sensorData_(sensorData) {}

std::optional<TLMRecord> TLMRecord::from(std::span<const std::uint8_t> data, std::int64_t offset) {
    // The sign is tested first because the cast would turn a negative offset into a huge one. With
    // 50 bytes, offset 30 still gives a record and 31 gives none.
    if (offset < 0 || static_cast<std::uint64_t>(offset) + kSize > data.size()) return std::nullopt;
    return fromBytes(data.data() + offset, offset);
}

TLMRecord TLMRecord::fromBytes(const std::uint8_t* p, std::int64_t fileOffset) {
    std::array<std::uint8_t, kPayloadSize> payload;
    std::memcpy(payload.data(), p + 6, kPayloadSize);
    return TLMRecord(ticksAt(p), p[4], p[5], payload, fileOffset);
}

void TLMRecord::setSessionNumber(int number) {
    // Negative numbers become 0 and larger ones keep their low 24 bits, so 16777216 also becomes
    // 0.
    std::uint64_t n = number < 0 ? 0 : static_cast<std::uint64_t>(number) & 0xFFFFFF;
    packed_ = (packed_ & kOffsetMask) | (n << kOffsetBits);
}

SensorType TLMRecord::sensorType() const {
    return recordSensorType(sensorID_);
}

std::string TLMRecord::formattedTime() const { return formatTimestamp(sessionTimestamp_); }

std::string formatTimestamp(std::uint32_t ticks) {
    unsigned s = ticks / 100;
    unsigned cs = ticks % 100;
    // 6150 ticks give "1:01.50"; 360000 give "1:00:00.00".
    if (s < 3600) return cformat("%u:%02u.%02u", (s % 3600) / 60, s % 60, cs);
    return cformat("%u:%02u:%02u.%02u", s / 3600, (s % 3600) / 60, s % 60, cs);
}

}  // namespace veltrana

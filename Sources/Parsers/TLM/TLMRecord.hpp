#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Core/Protocols/TelemetryProtocols.hpp"

namespace veltrana {

// One 20-byte data record of a .TLM file as a value: the reader makes one
// from the bytes it holds when it is asked for, and keeps none. The 14-byte
// payload is inline, and the file offset and session number share one word.
class TLMRecord final : public TelemetryRecordProtocol {
public:
    static constexpr std::size_t kSize = 20;
    static constexpr std::size_t kPayloadSize = 14;

    TLMRecord() = default;
    TLMRecord(std::uint32_t timestamp, std::uint8_t sensorID, std::uint8_t recordNumber,
              const std::array<std::uint8_t, kPayloadSize>& sensorData, std::int64_t fileOffset);

    // The record at the offset, or nothing when fewer than 20 bytes remain.
    static std::optional<TLMRecord> from(std::span<const std::uint8_t> data, std::int64_t offset);
    // The record whose 20 bytes start at `bytes`, found at `fileOffset` in its file.
    static TLMRecord fromBytes(const std::uint8_t* bytes, std::int64_t fileOffset);
    // The clock reading of the record whose bytes start at `bytes`: its
    // first four bytes, little-endian.
    static std::uint32_t ticksAt(const std::uint8_t* bytes) {
        return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
               (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    }

    std::uint32_t timestamp() const override { return timestamp_; }
    std::uint8_t sensorID() const override { return sensorID_; }
    std::uint8_t recordNumber() const { return recordNumber_; }
    const std::array<std::uint8_t, kPayloadSize>& sensorData() const { return sensorData_; }
    std::int64_t fileOffset() const override { return static_cast<std::int64_t>(packed_ & kOffsetMask); }
    int sessionNumber() const { return static_cast<int>(packed_ >> kOffsetBits); }
    std::uint32_t sessionTimestamp() const override { return sessionTimestamp_; }

    void setSessionNumber(int number);
    void setTimestamp(std::uint32_t ticks) { timestamp_ = ticks; }
    void setSessionTimestamp(std::uint32_t ticks) { sessionTimestamp_ = ticks; }

    SensorType sensorType() const override;
    double timeSeconds() const { return timestamp_ / 100.0; }
    double sessionTimeSeconds() const { return sessionTimestamp_ / 100.0; }
    std::string formattedTime() const;

    // Limits of the packed word: offsets below 1 TiB, session numbers below 2^24.
    static constexpr unsigned kOffsetBits = 40;
    static constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;
    static constexpr int kMaxSessionNumber = (1 << 24) - 1;

private:
    std::uint64_t packed_ = 0;  // file offset (low 40 bits) | session number (high 24 bits)
    std::uint32_t timestamp_ = 0;
    std::uint32_t sessionTimestamp_ = 0;
    std::uint8_t sensorID_ = 0;
    std::uint8_t recordNumber_ = 0;
    std::array<std::uint8_t, kPayloadSize> sensorData_{};
};

// Ticks of 10 ms as "m:ss.cc", or "h:mm:ss.cc" from one hour on.
std::string formatTimestamp(std::uint32_t ticks);

}  // namespace veltrana

#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "Core/Payloads/InlineList.hpp"

namespace veltrana::payload {

// Every payload holds 14 bytes; multi-byte values inside it are big-endian.
inline constexpr std::size_t kPayloadSize = 14;

inline bool isComplete(std::span<const std::uint8_t> bytes) { return bytes.size() >= kPayloadSize; }

inline std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

inline std::int16_t s16(std::span<const std::uint8_t> b, std::size_t at) { return static_cast<std::int16_t>(u16(b, at)); }

inline std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
           (static_cast<std::uint32_t>(b[at + 2]) << 8) | static_cast<std::uint32_t>(b[at + 3]);
}

inline std::int8_t s8(std::span<const std::uint8_t> b, std::size_t at) { return static_cast<std::int8_t>(b[at]); }

// The first 14 bytes, kept as they are.
inline ByteList rawBytes(std::span<const std::uint8_t> b) {
    ByteList list;
    list.assign(b.first(kPayloadSize));
    return list;
}

// The bytes as two upper-case hexadecimal digits each, joined by single spaces.
std::string hexBytes(std::span<const std::uint8_t> bytes);
// The same text appended to `out`, for descriptions written per record.
void appendHexBytes(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace veltrana::payload

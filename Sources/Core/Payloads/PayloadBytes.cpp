/*
 * Writes bytes as hexadecimal text, either appended to the caller's string or returned as a new
 * one built by that same append.
 */
#include "Core/Payloads/PayloadBytes.hpp"

#include "Core/Support/DecimalText.hpp"

namespace veltrana::payload {

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    appendHexBytes(out, bytes);
    return out;
}

void appendHexBytes(std::string& out, std::span<const std::uint8_t> bytes) {
    TextTail tail(out, bytes.size() * 3);
    tail.hexBytes(bytes.data(), bytes.size());
}

}  // namespace veltrana::payload

#include "Core/Payloads/PayloadBytes.hpp"

namespace veltrana::payload {

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    appendHexBytes(out, bytes);
    return out;
}

void appendHexBytes(std::string& out, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Written in place: one growth of the buffer for the whole text.
    const std::size_t start = out.size();
    out.resize(start + bytes.size() * 3 - 1);
    char* p = out.data() + start;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) *p++ = ' ';
        *p++ = kDigits[bytes[i] >> 4];
        *p++ = kDigits[bytes[i] & 0x0F];
    }
}

}  // namespace veltrana::payload

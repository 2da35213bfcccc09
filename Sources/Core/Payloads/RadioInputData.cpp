#include "Core/Payloads/RadioInputData.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/Format.hpp"

namespace veltrana {

std::optional<RadioInputData> RadioInputData::fromRecord1(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    RadioInputData d;
    for (std::size_t i = 0; i < kChannelCount; ++i) d.channels.push_back(payload::u16(b, 2 * i));
    return d;
}

std::string RadioInputData::description() const {
    std::string out;
    out.reserve(96);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        cformatAppend(out, i ? ", Ch%zu=%u" : "Ch%zu=%u", i + 1, static_cast<unsigned>(channels[i]));
    }
    return out;
}

}  // namespace veltrana

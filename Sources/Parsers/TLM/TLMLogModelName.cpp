#include "Parsers/TLM/TLMLogModelName.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <span>

#include "Parsers/TLM/Session.hpp"

namespace veltrana {

std::optional<std::string> tlmLogModelName(const std::string& path) {
    std::array<std::uint8_t, MainHeader::kSize> block{};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()))) return std::nullopt;
    const std::span<const std::uint8_t> bytes(block);
    // The reader's own rules: at the start of a file a main header of either
    // generation may stand.
    const std::optional<MainHeader> header = MainHeader::from(bytes, 0);
    if (!header || header->modelName.empty() || header->modelName == "Unknown") return std::nullopt;
    return header->modelName;
}

}  // namespace veltrana

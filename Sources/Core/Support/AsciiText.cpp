/*
 * Lowercases a copy byte by byte, so length and byte offsets stay unchanged.
 */
#include "Core/Support/AsciiText.hpp"

namespace veltrana {

std::string asciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace veltrana

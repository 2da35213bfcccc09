// The parameter registry decoder on arbitrary text.

#include <exception>
#include <string_view>

#include "Core/Metadata/ParameterMetadata.hpp"
#include "FuzzSupport.hpp"

using namespace veltrana;

// Hands the raw input bytes to parseParameterRegistry as text and discards the result; a
// std::exception counts as an ordinary refusal of the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)parseParameterRegistry(text);
    } catch (const std::exception&) {
    }
    return 0;
}

#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace veltrana::test {

// A 14-byte payload from its bytes; missing bytes are 0.
inline std::array<std::uint8_t, 14> payload(std::initializer_list<int> bytes) {
    std::array<std::uint8_t, 14> p{};
    std::size_t i = 0;
    for (int b : bytes) p[i++] = static_cast<std::uint8_t>(b);
    return p;
}

}  // namespace veltrana::test

#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltrana {

// A 128-bit universally unique identifier. Only random (version 4) ones are
// made here: graph sets and graph parameters take one as their identity.
struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    // A fresh version-4 identifier from the operating system's random source.
    static UUID random();

    // Canonical text: 36 characters, 8-4-4-4-12 hexadecimal digits in upper
    // case separated by hyphens.
    std::string uuidString() const;

    bool operator==(const UUID&) const = default;
};

// Shorthand for UUID::random().uuidString().
std::string randomUUIDString();

// True for a text in the canonical form above (upper case only).
bool isCanonicalUUIDString(std::string_view text);

}  // namespace veltrana

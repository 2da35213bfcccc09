#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace veltrana {

// Which altitude source flight detection uses. The stored texts are "auto",
// "barometer" and "gps"; `auto` is a C++ keyword, so that case is spelt
// `automatic` in code.
enum class AltitudeSensorChoice : std::uint8_t { automatic, barometer, gps };

inline constexpr std::array<AltitudeSensorChoice, 3> allAltitudeSensorChoices{
    AltitudeSensorChoice::automatic, AltitudeSensorChoice::barometer, AltitudeSensorChoice::gps};

// The stored text: "auto", "barometer" or "gps".
std::string_view rawValue(AltitudeSensorChoice choice);

// The case whose stored text equals the text exactly (case included), else nothing.
std::optional<AltitudeSensorChoice> altitudeSensorChoiceFromRawValue(std::string_view text);

// The text shown to the user for the choice.
std::string_view description(AltitudeSensorChoice choice);

}  // namespace veltrana

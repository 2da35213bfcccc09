#pragma once

#include <optional>
#include <string>

#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana::config {

// One session's entry of "sessionControl", keyed in the document by the
// session number in decimal.
struct SessionControl {
    bool sessionEnable = true;
    bool outputEnable = true;
    std::optional<std::string> startTime;        // "%d:%02d.%02d" or with an hour field
    std::optional<std::string> endTime;
    std::optional<std::string> flightDetection;  // "undefined", "true" or "false"
    std::optional<bool> gpxOutputEnable;

    // Both enables are required; the other keys may be missing or null.
    static SessionControl decode(const JsonNode& node);
    // The present keys in declaration order; absent ones are left out.
    OrderedJson encode() const;

    bool operator==(const SessionControl&) const = default;
};

}  // namespace veltrana::config

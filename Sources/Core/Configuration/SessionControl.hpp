#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana::config {

// A time on the session's record clock as the per-log file keeps it: minutes
// (not limited to 59), two-digit seconds and two-digit hundredths, "1:15.23".
std::string sessionTimeString(std::uint32_t hundredths);
// Seconds on the record clock as its hundredths, truncated toward zero; a
// time that lies on a hundredth but reads a hair below it in binary (73.84
// is 7383.99… hundredths) counts as that hundredth. Nothing for a time that
// is no number, negative or beyond 32 bits.
std::optional<std::uint32_t> sessionHundredths(double seconds);

// One flight of a session as flight detection found it, its takeoff and
// landing as session time texts: kept so that a reopened log shows the same
// flight, its times and its length, without another detection run.
struct StoredFlight {
    std::string takeoff;
    std::string landing;

    bool operator==(const StoredFlight&) const = default;
};

// One session's entry of "sessionControl", keyed in the document by the
// session number in decimal.
struct SessionControl {
    bool sessionEnable = true;
    bool outputEnable = true;
    std::optional<std::string> startTime;        // "%d:%02d.%02d" or with an hour field
    std::optional<std::string> endTime;
    std::optional<std::string> flightDetection;  // "undefined", "true" or "false"
    std::optional<bool> gpxOutputEnable;
    // "flights": the detected flights, in order; absent until detection
    // finds one. An element that is not a pair of time texts is passed over:
    // it cannot make the rest of the file unreadable.
    std::optional<std::vector<StoredFlight>> flights;

    // Both enables are required; the other keys may be missing or null.
    static SessionControl decode(const JsonNode& node);
    // The present keys in declaration order; absent ones are left out.
    OrderedJson encode() const;

    // The entry of a session the per-log file does not know yet, as the
    // template writes every session's: enabled and written, no time range,
    // not yet judged, no GPX. Whoever adds a session's entry (the template,
    // flight detection, an edit in the window) adds this one, so that a
    // session a grown log brought is converted like the ones before it.
    static OrderedJson newEntry();

    bool operator==(const SessionControl&) const = default;
};

}  // namespace veltrana::config

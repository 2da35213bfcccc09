#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Core/Payloads/StandardTelemetryData.hpp"

namespace veltrana::frsky {

// How the values of a link column read, told by its title: radios name a
// sensor and its unit in brackets, and the two kinds of link write their
// signals differently.
enum class LinkScale : std::uint8_t {
    // A title that tells nothing: each value by its sign, as a TLM status
    // byte reads (a level in dBm below 0, a percentage above).
    bySign,
    // A level in dBm: Crossfire and ELRS receivers' antennas and the
    // downlink (1RSS, 2RSS, TRSS), which radios title in "dB" and older
    // firmware writes as the level's magnitude (59 for -59 dBm; link
    // quality falls as it rises). The weakest is the most negative.
    dBmLevel,
    // A FrSky receiver's RSSI in dB ("RSSI(dB)", "RSSI"): higher is stronger.
    dB,
    // A percentage ("(%)").
    percent,
};

// The scale of the link column a title names.
LinkScale linkScaleOfTitle(std::string_view title);

// The unit a scale's values are in; none for values read by their sign.
std::optional<SignalUnit> unitOfScale(LinkScale scale);

// A value of a column of that scale as the signal it is: a level in dBm
// always negative (its magnitude turned into the level), anything else as
// written.
inline double signalOfScale(double value, LinkScale scale) {
    return scale == LinkScale::dBmLevel ? -std::fabs(value) : value;
}

// The scales of a log's signal columns: its first and second signal
// (rssi_primary, rssi_secondary) and the downlink's level (downlink_rssi).
struct LinkScales {
    LinkScale primary = LinkScale::bySign;
    LinkScale secondary = LinkScale::bySign;
    LinkScale downlink = LinkScale::bySign;
    bool operator==(const LinkScales&) const = default;
};

}  // namespace veltrana::frsky

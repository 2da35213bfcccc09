#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "synth/SyntheticFlight.hpp"

namespace veltrana::synth {

// What an older radio writes: a status record and a link record in turn,
// one a frame of 22 ms at its clock of about 273 ticks a second.
inline constexpr double kOlderTicksPerSecond = 273.0;

// How a radio fills its link records: counters of its two receivers
// (0xFFFF for the ports without one), twelve zeros (nothing counted), or
// the first twelve bytes of the status record before, repeated.
enum class OlderLinkShape { counters, zeros, repeated };

struct OlderRadioKinds {
    std::uint8_t status = 0xFE;
    std::uint8_t link = 0xFF;
    OlderLinkShape shape = OlderLinkShape::counters;
};

// Makes `session` an older radio's, the how-manyth of its log (`index`
// picks its kinds, 0xFE/0xFF or 0x7E/0x7F, and the shape of its link
// records, so that a few sessions show them all): a helicopter's headers
// naming the status sensor (0x7E only) and its temperature and current
// sensors, in the older layout.
OlderRadioKinds beginOlderRadioSession(SynthSession& session, std::size_t index);

// The step to the next record: six ticks a frame, wavering by a tick or
// two, now and then a frame or two gone by without a record.
std::uint32_t olderRadioStep(SynthRandom& random);

// RPM (0xFFFF without the sensor), pack voltage in hundredths of a volt,
// temperature in whole degrees Fahrenheit (0x7FFF without the sensor).
Payload encodeOlderRadioStatus(std::optional<double> rpm, double volts, std::optional<double> celsius);

struct OlderLinkCounts {
    std::uint16_t lost1 = 0;
    std::uint16_t lost2 = 0;
    std::uint16_t fades = 0;
    std::uint16_t holds = 0;
};
// A link record of the shape, `before` the status record's payload before
// it, with the receiver's voltage.
Payload encodeOlderRadioLink(OlderLinkShape shape, const OlderLinkCounts& counts, const Payload& before,
                             double receiverVolts);

}  // namespace veltrana::synth

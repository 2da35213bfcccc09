/*
 * Supplies what sets an older radio's log apart: the session's header settings, the uneven time
 * steps between records, and the payloads of its two record kinds. A caller sets up the session
 * first and uses the returned kinds for the sensor IDs and link shape of its records. Payload
 * words are stored high byte first, unlike the record timestamps.
 */
#include "synth/SyntheticOlderRadio.hpp"

#include <algorithm>
#include <cmath>

namespace veltrana::synth {

namespace {

void putOlderWord(Payload& p, std::size_t at, std::uint16_t v) {
    p[at] = static_cast<std::uint8_t>(v >> 8);
    p[at + 1] = static_cast<std::uint8_t>(v);
}

// Rounds, then clamps. Stopping at 0xFFFE keeps a huge reading from turning into 0xFFFF, the mark
// for a missing value; negative readings become 0.
std::uint16_t olderWord(double v) { return static_cast<std::uint16_t>(std::clamp<long long>(std::llround(v), 0, 0xFFFE)); }

}  // namespace

OlderRadioKinds beginOlderRadioSession(SynthSession& session, std::size_t index) {
    session.olderRadio = true;
    session.modelTypeCode = 1;
    session.bindByte = static_cast<std::uint8_t>(1 + index % 4);
    session.supplemental.clear();
    const bool highKinds = index % 2 == 0;
    OlderRadioKinds kinds;
    kinds.status = highKinds ? 0xFE : 0x7E;
    kinds.link = highKinds ? 0xFF : 0x7F;
    // Pairs of kinds alternate by 2 and shapes by 3, so six sessions in a row cover each
    // combination. Index 1 gives 0x7E/0x7F with zeros, index 2 gives 0xFE/0xFF with repeated.
    kinds.shape = static_cast<OlderLinkShape>(index % 3);
    for (const std::uint8_t sensor : {std::uint8_t{0x7E}, std::uint8_t{0x01}, std::uint8_t{0x02}}) {
        if (sensor == 0x7E && highKinds) continue;
        SynthSupplemental block;
        block.byte4 = block.sensorID = sensor;
        session.supplemental.push_back(block);
    }
    return kinds;
}

std::uint32_t olderRadioStep(SynthRandom& random) {
    // The limits are cumulative, so their order matters: 1% of steps span three frames, 4% two,
    // and 40% fall through to the plain six ticks.
    const double u = random.uniform();
    if (u < 0.01) return 18 + static_cast<std::uint32_t>(random.next() % 2);
    if (u < 0.05) return 11 + static_cast<std::uint32_t>(random.next() % 3);
    if (u < 0.10) return (random.next() & 1) ? 4 : 8;
    if (u < 0.35) return 5;
    if (u < 0.60) return 7;
    return 6;
}

Payload encodeOlderRadioStatus(std::optional<double> rpm, double volts, std::optional<double> celsius) {
    Payload p{};
    putOlderWord(p, 0, rpm ? olderWord(*rpm) : 0xFFFF);
    // 11.1 V becomes 1110, stored as 04 56.
    putOlderWord(p, 2, olderWord(volts * 100.0));
    putOlderWord(p, 4, celsius ? olderWord(*celsius * 9.0 / 5.0 + 32.0) : 0x7FFF);
    return p;
}

Payload encodeOlderRadioLink(OlderLinkShape shape, const OlderLinkCounts& counts, const Payload& before,
                             double receiverVolts) {
    Payload p{};
    switch (shape) {
        case OlderLinkShape::counters:
            putOlderWord(p, 0, counts.lost1);
            putOlderWord(p, 2, 0xFFFF);
            putOlderWord(p, 4, counts.lost2);
            putOlderWord(p, 6, 0xFFFF);
            putOlderWord(p, 8, counts.fades);
            putOlderWord(p, 10, counts.holds);
            break;
        case OlderLinkShape::zeros: break;
        case OlderLinkShape::repeated: std::copy_n(before.begin(), 12, p.begin()); break;
    }
    // Written after the switch for all shapes; the repeated copy stops at byte 11, so the voltage
    // is the link record's own.
    putOlderWord(p, 12, olderWord(receiverVolts * 100.0));
    return p;
}

}  // namespace veltrana::synth

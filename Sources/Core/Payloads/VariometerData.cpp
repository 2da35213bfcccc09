/*
 * Decodes an altitude and six altitude changes from a payload and writes them as one line of text
 * in feet. Decoding refuses an incomplete payload and otherwise keeps the raw integers as they
 * came. Scaling and the check for an unmeasured reading wait until the description is written, so
 * a record can hold readings that have no value.
 */
#include "Core/Payloads/VariometerData.hpp"
#include "Core/Payloads/RawReadings.hpp"

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Payloads/ReadingText.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {
std::optional<VariometerData> VariometerData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    VariometerData d;
    // The seven signed 16-bit values lie back to back, two bytes each, so the last one takes bytes
    // 12 and 13.
    d.altitude = payload::s16(b, 0);
    d.deltaAltitude_0250ms = payload::s16(b, 2);
    d.deltaAltitude_0500ms = payload::s16(b, 4);
    d.deltaAltitude_1000ms = payload::s16(b, 6);
    d.deltaAltitude_1500ms = payload::s16(b, 8);
    d.deltaAltitude_2000ms = payload::s16(b, 10);
    d.deltaAltitude_3000ms = payload::s16(b, 12);
    return d;
}

namespace {
// Tenths of a metre, written in feet.
struct TenthsOfMetreInFeet {
    // A raw 100 stands for 10 m, about 32.8 ft.
    static constexpr double kDivisor = 10.0;
    static constexpr double kFactor = kFeetPerMetre;
};
using AltitudeTexts = ReadingTexts<1, TenthsOfMetreInFeet>;
using RateTexts = ReadingTexts<2, TenthsOfMetreInFeet>;

// As writeReading writes it, from the kept texts.
template <class Texts, std::size_t Most, std::size_t N>
[[gnu::always_inline]] inline void writeFeet(TailStretch<Most>& out, std::int16_t raw, const char (&unit)[N]) {
    // The check needs the raw value, before any scaling, and returning here also leaves the unit
    // off, so the text reads "n/a" and not "n/aft".
    if (!isMeasured(raw)) {
        out.text("n/a");
        return;
    }
    Texts::write(out, raw);
    out.text(unit);
}
}  // namespace

void VariometerData::writeDescription(TextTail& tail) const {
    // Seven numbers and 75 characters of labels: room is opened once.
    TailStretch<7 * kStretchNumberRoom + 80> out(tail);
    out.text("Altitude: ");
    writeFeet<AltitudeTexts>(out, altitude, "ft");
    out.text(", Rate: 0.25s=");
    // The rates pass an empty unit because the one at the end of the line serves all six; it is
    // written even if each of them is "n/a".
    writeFeet<RateTexts>(out, deltaAltitude_0250ms, "");
    out.text(", 0.50s=");
    writeFeet<RateTexts>(out, deltaAltitude_0500ms, "");
    out.text(", 1.00s=");
    writeFeet<RateTexts>(out, deltaAltitude_1000ms, "");
    out.text(", 1.50s=");
    writeFeet<RateTexts>(out, deltaAltitude_1500ms, "");
    out.text(", 2.00s=");
    writeFeet<RateTexts>(out, deltaAltitude_2000ms, "");
    out.text(", 3.00s=");
    writeFeet<RateTexts>(out, deltaAltitude_3000ms, "");
    out.text(" ft/sec");
}

}  // namespace veltrana

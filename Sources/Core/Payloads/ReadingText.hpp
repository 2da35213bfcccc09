#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

#include "Core/Payloads/RawReadings.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {

// A raw payload field in a record description: divided by `divisor` (the
// field's unit step, 100 for hundredths) and times `factor` (a change of
// unit), with `Decimals` decimals and its unit, or "n/a" when the sensor
// sent its "no reading" marker, so the report and the record dump never
// show 655.35 V or 3276.7 °C.
template <int Decimals, class Raw>
void writeReading(TextTail& tail, Raw raw, double divisor, std::string_view unit = {}, double factor = 1.0) {
    if (!isMeasured(raw)) {
        tail.text("n/a");
        return;
    }
    tail.fixed<Decimals>(raw / divisor * factor);
    tail.text(unit);
}

// The same into a stretch, where a line's readings are written with room
// opened once: the unit a literal, so that it is copied without a call.
template <int Decimals, std::size_t Most, class Raw, std::size_t N>
[[gnu::always_inline]] inline void writeReading(TailStretch<Most>& out, Raw raw, double divisor,
                                                const char (&unit)[N], double factor = 1.0) {
    if (!isMeasured(raw)) {
        out.text("n/a");
        return;
    }
    out.template fixed<Decimals>(raw / divisor * factor);
    out.text(unit);
}

// A reading sent in steps of 10^-Decimals of its unit (hundredths of a
// volt, tenths of a degree), written as its digits with the point put in:
// the same text as writeReading<Decimals>(raw, 10^Decimals, unit).
template <int Decimals, std::size_t Most, class Raw, std::size_t N>
[[gnu::always_inline]] inline void writeSteps(TailStretch<Most>& out, Raw raw, const char (&unit)[N]) {
    static_assert(sizeof(Raw) <= 2, "a raw field of up to 16 bits");
    if (!isMeasured(raw)) {
        out.text("n/a");
        return;
    }
    out.template scaledInteger<Decimals>(raw);
    out.text(unit);
}

// The same for a whole number as sent.
template <class Raw>
void writeCount(TextTail& tail, Raw raw, std::string_view unit = {}) {
    if (!isMeasured(raw)) {
        tail.text("n/a");
        return;
    }
    if constexpr (std::is_signed_v<Raw>) {
        tail.integer(raw);
    } else {
        tail.unsignedInteger(raw);
    }
    tail.text(unit);
}

}  // namespace veltrana

#pragma once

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

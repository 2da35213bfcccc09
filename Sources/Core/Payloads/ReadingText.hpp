#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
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

// The text writeReading gives each value of a signed 16-bit field in a
// change of unit (`Scale::kDivisor`, `Scale::kFactor`), made the first time
// the value comes and kept for the process: a variometer's records repeat
// a few dozen values millions of times, and copying a kept text costs a
// fraction of the multiplications and rounding that make it. Shared by the
// threads writing a report: a text is made whole before its length is
// published, and two threads making one text make the same.
template <int Decimals, class Scale>
class ReadingTexts {
public:
    template <std::size_t Most>
    [[gnu::always_inline]] static void write(TailStretch<Most>& out, std::int16_t raw) {
        // At most "-3276800.0000": the text and its length fit the entry.
        static_assert(kTextRoom <= kStretchNumberRoom && Decimals >= 0 && Decimals <= 4 &&
                      Scale::kFactor / Scale::kDivisor <= 100.0);
        const Entry& entry = entries_[static_cast<std::uint16_t>(raw)];
        std::uint64_t high = entry.high.load(std::memory_order_acquire);
        if (high == 0) [[unlikely]] high = make(raw);
        const std::uint64_t words[2] = {entry.low.load(std::memory_order_relaxed), high};
        out.template copyShort<kTextRoom>(reinterpret_cast<const char*>(words), high >> 56);
    }

private:
    // Fifteen characters and the length in the last byte, which is never
    // zero for a made text.
    static constexpr std::size_t kTextRoom = 16;
    struct Entry {
        std::atomic<std::uint64_t> low{0};
        std::atomic<std::uint64_t> high{0};
    };

    [[gnu::noinline]] static std::uint64_t make(std::int16_t raw) {
        std::string text;
        {
            TextTail tail(text, 0);
            TailStretch<kStretchNumberRoom> out(tail);
            out.template fixed<Decimals>(raw / Scale::kDivisor * Scale::kFactor);
        }
        char bytes[kTextRoom] = {};
        std::memcpy(bytes, text.data(), text.size());
        bytes[kTextRoom - 1] = static_cast<char>(text.size());
        std::uint64_t low, high;
        std::memcpy(&low, bytes, 8);
        std::memcpy(&high, bytes + 8, 8);
        Entry& entry = entries_[static_cast<std::uint16_t>(raw)];
        entry.low.store(low, std::memory_order_relaxed);
        entry.high.store(high, std::memory_order_release);
        return high;
    }

    static inline std::array<Entry, 65536> entries_{};
};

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

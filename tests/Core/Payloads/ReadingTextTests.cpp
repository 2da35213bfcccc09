/*
 * Checks that the faster routes for writing readings as text produce the same characters as
 * writing straight to a TextTail. The reference text comes from writeReading or fixed on the tail;
 * the text under test goes through a TailStretch with writeSteps or ReadingTexts. The 16-bit range
 * is compared in full, a few texts are spelled out, and the last test makes the texts on several
 * threads at once.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Core/Payloads/RawReadings.hpp"
#include "Core/Payloads/ReadingText.hpp"
#include "Core/Support/DecimalText.hpp"

using namespace veltrana;

namespace {

// A scale for ReadingTexts: the raw value is divided by kDivisor, then multiplied by kFactor, so
// raw 100 becomes 10.0 times kFeetPerMetre.
struct TenthsInFeet {
    static constexpr double kDivisor = 10.0;
    static constexpr double kFactor = kFeetPerMetre;
};
struct HundredthsTimesNine {
    static constexpr double kDivisor = 100.0;
    static constexpr double kFactor = 9.0;
};

// Runs write on a tail over an empty string and returns the result. The inner block ends the
// tail's life before the string is returned.
template <class Write>
std::string written(Write&& write) {
    std::string out;
    {
        TextTail tail(out, 0);
        write(tail);
    }
    return out;
}

// Every value of a 16-bit field, markers included, through the stretch's
// writers and the tail's: a description moved onto a stretch, or onto kept
// texts, keeps its text.
template <class Raw>
void expectEveryRawAlike() {
    // The counter is wider than Raw on purpose: a 16-bit one could never exceed its own maximum,
    // and the loop would not end.
    for (std::int32_t wide = std::numeric_limits<Raw>::min(); wide <= std::numeric_limits<Raw>::max(); ++wide) {
        const auto raw = static_cast<Raw>(wide);
        const std::string byTail = written([&](TextTail& tail) {
            writeReading<2>(tail, raw, 100.0, "V");
            tail.text(",");
            writeReading<1>(tail, raw, 10.0, "°C");
        });
        const std::string byStretch = written([&](TextTail& tail) {
            TailStretch<2 * kStretchNumberRoom + 8> out(tail);
            writeSteps<2>(out, raw, "V");
            out.text(",");
            writeSteps<1>(out, raw, "°C");
        });
        ASSERT_EQ(byStretch, byTail) << wide;
        if constexpr (std::is_signed_v<Raw>) {
            // Markers are left out because ReadingTexts writes a plain number for whatever raw
            // value it is given, as the thread test does with -32768.
            if (!isMeasured(raw)) continue;
            const std::string byTexts = written([&](TextTail& tail) {
                TailStretch<4 * kStretchNumberRoom + 16> out(tail);
                ReadingTexts<2, TenthsInFeet>::write(out, raw);
                out.text(",");
                ReadingTexts<1, TenthsInFeet>::write(out, raw);
                out.text("ft");
            });
            const std::string expected = written([&](TextTail& tail) {
                writeReading<2>(tail, raw, 10.0, {}, kFeetPerMetre);
                tail.text(",");
                writeReading<1>(tail, raw, 10.0, "ft", kFeetPerMetre);
            });
            ASSERT_EQ(byTexts, expected) << wide;
        }
    }
}

}  // namespace

TEST(ReadingText, StretchWritersGiveTheTailsTextForEverySixteenBitValue) {
    expectEveryRawAlike<std::uint16_t>();
    expectEveryRawAlike<std::int16_t>();
}

TEST(ReadingText, StepsOfMarkersAndReadings) {
    struct Case {
        std::uint16_t raw;
        const char* text;
    };
    // 65533 shows that values above 0x8000 can still be readings. The markers give "n/a" without
    // the unit.
    const Case cases[] = {{0, "0.00V"}, {1, "0.01V"}, {1234, "12.34V"}, {65533, "655.33V"},
                          {0xFFFF, "n/a"},  {0x7FFF, "n/a"}, {0x8000, "n/a"}};
    for (const Case& c : cases) {
        const std::string text = written([&](TextTail& tail) {
            TailStretch<kStretchNumberRoom + 4> out(tail);
            writeSteps<2>(out, c.raw, "V");
        });
        EXPECT_EQ(text, c.text) << c.raw;
    }
}

// Texts made by one thread and read by others, or made by several at once,
// are the texts every one of them would have made.
TEST(ReadingText, KeptTextsAreTheSameOnEveryThread) {
    auto texts = [] {
        std::string all;
        TextTail tail(all, 0);
        for (int raw = -32768; raw <= 32767; raw += 7) {
            TailStretch<kStretchNumberRoom + 1> out(tail);
            ReadingTexts<3, HundredthsTimesNine>::write(out, static_cast<std::int16_t>(raw));
            out.character(' ');
        }
        // Unlike in written, the tail is still alive at the return, so it is closed first.
        tail.close();
        return all;
    };
    std::string expected;
    {
        TextTail tail(expected, 0);
        for (int raw = -32768; raw <= 32767; raw += 7) {
            tail.fixed<3>(raw / 100.0 * 9.0);
            tail.character(' ');
        }
    }
    // The threads run before this thread calls texts(), so they are the first here to need this
    // scale's texts. The vector has its full size beforehand and each thread assigns only its own
    // element, with i captured by value; the joins come before any element is read.
    std::vector<std::string> made(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < made.size(); ++i) threads.emplace_back([&, i] { made[i] = texts(); });
    for (std::thread& thread : threads) thread.join();
    for (const std::string& text : made) EXPECT_EQ(text, expected);
    EXPECT_EQ(texts(), expected);
}

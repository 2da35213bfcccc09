#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Core/Payloads/RawReadings.hpp"
#include "Core/Payloads/ReadingText.hpp"
#include "Core/Support/DecimalText.hpp"

using namespace veltrana;

namespace {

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
// writers and the tail's: a description moved onto a stretch keeps its text.
template <class Raw>
void expectEveryRawAlike() {
    for (std::int32_t wide = std::numeric_limits<Raw>::min(); wide <= std::numeric_limits<Raw>::max(); ++wide) {
        const auto raw = static_cast<Raw>(wide);
        const std::string byTail = written([&](TextTail& tail) {
            writeReading<2>(tail, raw, 100.0, "V");
            tail.text(",");
            writeReading<1>(tail, raw, 10.0, "°C");
            tail.text(",");
            writeReading<2>(tail, raw, 10.0, {}, kFeetPerMetre);
            tail.text(",");
            writeReading<1>(tail, raw, 10.0, "ft", kFeetPerMetre);
        });
        const std::string byStretch = written([&](TextTail& tail) {
            TailStretch<4 * kStretchNumberRoom + 16> out(tail);
            writeSteps<2>(out, raw, "V");
            out.text(",");
            writeSteps<1>(out, raw, "°C");
            out.text(",");
            writeReading<2>(out, raw, 10.0, "", kFeetPerMetre);
            out.text(",");
            writeReading<1>(out, raw, 10.0, "ft", kFeetPerMetre);
        });
        ASSERT_EQ(byStretch, byTail) << wide;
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

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>

#include "Renderers/DataLineText.hpp"

using namespace veltrana;
using veltrana::report::LastDescription;

namespace {

std::array<std::uint8_t, LastDescription::kKeyBytes> recordBytes(std::uint8_t first) {
    std::array<std::uint8_t, LastDescription::kKeyBytes> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

// Looks at `bytes` as the data lines do: true when the record repeats the
// last one kept, which it then is.
bool lookAt(LastDescription& last, std::span<const std::uint8_t> bytes, std::string_view description) {
    if (!last.looks()) return false;
    const bool repeated = last.repeats(bytes);
    if (!repeated) last.remember(bytes, description);
    return repeated;
}

}  // namespace

// A kind whose records stop repeating is passed over for a stretch; the
// record kept before it must not be taken for a later one of equal bytes,
// since the payload was decoded anew for every record passed over.
TEST(LastDescription, AKindPassedOverForgetsItsLastRecordAndIsWatchedAgain) {
    LastDescription last;
    const auto kept = recordBytes(0);
    EXPECT_FALSE(lookAt(last, kept, "kept"));
    EXPECT_TRUE(lookAt(last, kept, "kept"));
    EXPECT_EQ(last.description(), "kept");

    // The rest of the first watch differs from one another, which is not
    // yet a watch without a repeat; the whole second watch is, and the
    // stretch passed over begins after its last record.
    std::uint8_t next = 16;
    for (unsigned i = 2; i < 2 * LastDescription::kWatched; ++i, next += 16) {
        EXPECT_FALSE(lookAt(last, recordBytes(next), "other")) << i;
    }
    const auto lastKept = recordBytes(static_cast<std::uint8_t>(next - 16));
    EXPECT_TRUE(last.isOf(lastKept));
    for (unsigned i = 0; i < LastDescription::kPassedOver; ++i) EXPECT_FALSE(last.looks()) << i;

    // Watched again: even the bytes kept last are decoded anew.
    ASSERT_TRUE(last.looks());
    EXPECT_FALSE(last.isOf(lastKept));
    EXPECT_FALSE(last.isOf(kept));
}

// Repeats within each watch keep a kind looked at.
TEST(LastDescription, AKindThatRepeatsIsAlwaysLookedAt) {
    LastDescription last;
    for (unsigned i = 0; i < 10 * LastDescription::kWatched; ++i) {
        const auto bytes = recordBytes(static_cast<std::uint8_t>(i / 4));
        EXPECT_EQ(lookAt(last, bytes, "line"), i % 4 != 0) << i;
    }
}

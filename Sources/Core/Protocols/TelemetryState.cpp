/*
 * Turns raw fix codes into enum cases, reaches channels by number and yields a position only when
 * its parts are present and usable. Channel reads and writes share one table of member pointers,
 * so their numbering cannot diverge. Out-of-range numbers are refused before any cast or indexing.
 */
#include "Core/Protocols/TelemetryState.hpp"

#include <array>
#include <type_traits>

namespace veltrana {
namespace {

using ChannelMember = std::optional<std::int64_t> TelemetryState::*;

// Entry n - 1 must stay channel n: channel(12) reads index 11.
constexpr std::array<ChannelMember, 12> kChannels{
    &TelemetryState::channel1, &TelemetryState::channel2,  &TelemetryState::channel3,
    &TelemetryState::channel4, &TelemetryState::channel5,  &TelemetryState::channel6,
    &TelemetryState::channel7, &TelemetryState::channel8,  &TelemetryState::channel9,
    &TelemetryState::channel10, &TelemetryState::channel11, &TelemetryState::channel12,
};

// The session provider copies one state per bucket; a heap member would turn
// every copy into allocations.
static_assert(std::is_trivially_copyable_v<TelemetryState>);

}  // namespace

std::optional<GPSFixType> gpsFixTypeFromRaw(std::int64_t raw) {
    // Tested before the cast, which would wrap 256 to 0 in the 8-bit enum and report noFix.
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<GPSFixType>(raw);
}

bool TelemetryState::gpsValid() const {
    return gpsNumSatellites && *gpsNumSatellites >= 1 && absoluteTime.has_value();
}

std::optional<GPSPosition> TelemetryState::validGPSLocation() const {
    if (!gpsValid() || !latitude || !longitude || !altitude) return std::nullopt;
    // == compares -0.0 equal to 0.0, which is what is wanted here.
    if (*latitude == 0.0 || *longitude == 0.0) return std::nullopt;
    return GPSPosition{*latitude, *longitude, *altitude};
}

std::optional<std::int64_t> TelemetryState::channel(int n) const {
    if (n < 1 || n > 12) return std::nullopt;
    return this->*kChannels[static_cast<std::size_t>(n - 1)];
}

// An absent value clears the channel.
void TelemetryState::setChannel(int n, std::optional<std::int64_t> value) {
    if (n < 1 || n > 12) return;
    this->*kChannels[static_cast<std::size_t>(n - 1)] = value;
}

}  // namespace veltrana

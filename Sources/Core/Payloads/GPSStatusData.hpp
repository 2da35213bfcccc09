#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Core/Payloads/PayloadField.hpp"
#include "Core/Payloads/SensorData.hpp"
#include "Core/Support/Instant.hpp"

namespace veltrana {

// GPS status: ground speed, UTC time, satellites and the thousands part of
// the GPS altitude, all sent as BCD digits.
struct GPSStatusData final : PayloadRecord {
    static constexpr SensorType kKind = SensorType::gpsStatus;

    double speed = 0.0;           // knots
    std::string timeUTC;          // "hh:mm:ss.cc"
    std::uint8_t numSats = 0;
    std::uint8_t altitudeHigh = 0;
    std::optional<double> distance;  // metres; never in a TLM payload
    // The UTC day of timeUTC (days since 1970-01-01), where the log says it
    // (a row's date); never in a TLM payload, whose clock has no date.
    std::optional<std::int32_t> utcDay;

    // Sets timeUTC and utcDay to the instant's; a time that is no finite
    // number leaves both empty.
    void setClock(Instant instant);

    // Whether the record is a reading at all: a clock that no day shows
    // (hour 44, minute 75) means the payload was garbled on its way, and
    // its speed, satellites and altitude are as made up as its time. A
    // status without a clock (FrSky) is read as it is.
    bool isReading() const;
    // Seconds into the UTC day of the clock ("hh:mm:ss" with hundredths);
    // none without a clock or for a time no day has.
    std::optional<double> secondOfDay() const;

    static std::optional<GPSStatusData> from(std::span<const std::uint8_t> payload);
    // Sets every field from a complete payload (at least 14 bytes), as
    // from() does: lets a payload be decoded where it is kept.
    void readFrom(std::span<const std::uint8_t> payload);
    static std::span<const PayloadField> fields();

    SensorType sensorType() const override { return kKind; }
    void writeDescription(TextTail& tail) const override;
    // Two statuses without a speed (NaN) are equal in it.
    bool operator==(const GPSStatusData& other) const;
};

}  // namespace veltrana

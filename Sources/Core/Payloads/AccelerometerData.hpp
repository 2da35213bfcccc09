#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Core/Payloads/PayloadField.hpp"
#include "Core/Payloads/SensorData.hpp"

namespace veltrana {

// Accelerometer: current, maximum and minimum accelerations in hundredths of g.
struct AccelerometerData final : PayloadRecord {
    static constexpr SensorType kKind = SensorType::accelerometer;

    std::int16_t gForceX = 0;
    std::int16_t gForceY = 0;
    std::int16_t gForceZ = 0;
    std::int16_t maxGForceX = 0;
    std::int16_t maxGForceY = 0;
    std::int16_t maxGForceZ = 0;
    std::int16_t minGForceZ = 0;

    // Nothing when fewer than 14 bytes are given; bytes past the 14th are ignored.
    static std::optional<AccelerometerData> from(std::span<const std::uint8_t> payload);

    // Whether the record can be an acceleration at all: its peaks in order
    // (the peaks of X and Y are magnitudes, the least Z no more than the
    // greatest) and each axis within its own peaks, give or take the
    // kPeakLag by which the sensor's peaks trail its readings. Other
    // devices write records of this kind too (readings held for hundreds of
    // records, a "least Z" 15 g above the axis): such a record is no
    // reading, and nothing of it is shown or summed.
    bool isReading() const;
    // Hundredths of g: the sensor's peaks seen trailing the axis by up to 0.37 g.
    static constexpr int kPeakLag = 50;
    static std::span<const PayloadField> fields();

    SensorType sensorType() const override { return kKind; }
    void writeDescription(TextTail& tail) const override;
    bool operator==(const AccelerometerData&) const = default;
};

}  // namespace veltrana

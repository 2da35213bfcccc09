#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Core/Configuration/AltitudeSensorChoice.hpp"
#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana::config {

// "flightDetection": every key at every depth is optional; the defaults of
// absent settings belong to the configuration manager, not to this record.
struct FlightDetection {
    struct AltitudeDetection {
        struct AltitudeTakeoffDetection {
            std::optional<double> takeoffThresholdFeet;
            std::optional<std::int64_t> rollingAverageSamples;

            static AltitudeTakeoffDetection decode(const JsonNode& node);
            OrderedJson encode() const;
            bool operator==(const AltitudeTakeoffDetection&) const = default;
        };

        struct AltitudeLandingDetection {
            std::optional<double> landingSigmaMultiplier;

            static AltitudeLandingDetection decode(const JsonNode& node);
            OrderedJson encode() const;
            bool operator==(const AltitudeLandingDetection&) const = default;
        };

        std::optional<bool> enabled;
        std::optional<AltitudeTakeoffDetection> takeoffDetection;
        std::optional<AltitudeLandingDetection> landingDetection;

        static AltitudeDetection decode(const JsonNode& node);
        OrderedJson encode() const;
        bool operator==(const AltitudeDetection&) const = default;
    };

    struct ESCDetection {
        // Thresholds are fractions of the ESC maximum current (0.2 = 20 %).
        struct ESCTakeoffDetection {
            std::optional<double> currentThresholdPercent;
            std::optional<double> minDurationSeconds;
            std::optional<double> upperThresholdPercent;
            std::optional<double> upperMinDurationSeconds;
            std::optional<std::int64_t> rollingAverageSamples;
            std::optional<double> gapToleranceSeconds;

            static ESCTakeoffDetection decode(const JsonNode& node);
            OrderedJson encode() const;
            bool operator==(const ESCTakeoffDetection&) const = default;
        };

        std::optional<bool> enabled;
        std::optional<ESCTakeoffDetection> takeoffDetection;

        static ESCDetection decode(const JsonNode& node);
        OrderedJson encode() const;
        bool operator==(const ESCDetection&) const = default;
    };

    struct AutoTimeRange {
        std::optional<bool> enabled;
        std::optional<double> paddingSeconds;

        static AutoTimeRange decode(const JsonNode& node);
        OrderedJson encode() const;
        bool operator==(const AutoTimeRange&) const = default;
    };

    std::optional<AltitudeDetection> altitude;
    std::optional<ESCDetection> esc;
    std::optional<AltitudeSensorChoice> altitudeSensor;
    std::optional<AutoTimeRange> autoTimeRange;

    // Each object decodes its keys in declaration order; null counts as absent.
    // The first faulty value throws DecodingError: the per-log file then
    // drops the whole section, and the command line says so.
    static FlightDetection decode(const JsonNode& node);
    // The same reading with another answer to a fault: a faulty value (or
    // an object, or the section itself, given as something else) reads as
    // absent and is listed in `faults`, so that only the settings it held
    // fall back on their defaults. For the window's settings levels.
    static FlightDetection decodeKeepingFaults(const JsonNode& node, std::vector<DecodingFailure>& faults);
    // Present keys in declaration order, never null.
    OrderedJson encode() const;

    bool operator==(const FlightDetection&) const = default;
};

}  // namespace veltrana::config

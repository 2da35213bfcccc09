#pragma once

#include "model/setup/SetupJson.hpp"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace veltrana::app {

// Rates and expo of one switch position, in whole percent.
struct RatePosition {
    int id = 0;  // switch position, from 0
    std::int64_t rateHigh = 100;
    std::int64_t rateLow = 100;
    std::int64_t expoHigh = 0;
    std::int64_t expoLow = 0;

    bool operator==(const RatePosition&) const = default;
};

struct DrExpoAxis {
    QString id;  // "drexpo_<index>"
    int index = 0;
    std::int64_t analogId = 0;
    QString axisName;
    std::int64_t conditionId = 0;
    QString conditionName;
    bool isActive = false;
    std::vector<RatePosition> positions;     // the positions worth showing
    std::vector<RatePosition> allPositions;  // always ten

    bool operator==(const DrExpoAxis&) const = default;
};

struct ThrCurveSlot {
    int id = 0;
    int flightModeIndex = 0;
    std::int64_t points = 0;
    std::int64_t curveMode = 0;
    std::vector<std::int64_t> xValues;
    std::vector<std::int64_t> yValues;
    bool isCustom = false;  // on, and bent away from the straight line somewhere

    bool operator==(const ThrCurveSlot&) const = default;
};

struct ThrCurveInfo {
    QString id = QStringLiteral("throttle");
    std::int64_t conditionId = 0;
    QString conditionName;
    std::vector<ThrCurveSlot> curves;

    bool operator==(const ThrCurveInfo&) const = default;
};

namespace RatesExpoExtractor {

// One axis per element of "CPCache"/"DrExpo", empty objects included.
std::vector<DrExpoAxis> extractAxes(const SetupJson& rawJSON);
// The axes with an input, in order.
std::vector<DrExpoAxis> extractActiveAxes(const SetupJson& rawJSON);
// Present only when "CPCache"/"ThrCurve" is an object.
std::optional<ThrCurveInfo> extractThrCurve(const SetupJson& rawJSON);

}  // namespace RatesExpoExtractor

}  // namespace veltrana::app

/*
 * Turns the dual-rate, expo and throttle-curve branches of a setup's JSON tree into structs ready
 * to show, with names already resolved. Each entry point looks under "CPCache" and returns an
 * empty result when its branch is not found. Axes are padded to a fixed number of positions, then
 * a shorter list is cut for display; the active axes are a filter over the full list. Throttle
 * slots are read with the mix curve reader and then judged for bending. No state is kept between
 * calls.
 */
#include "model/setup/RatesExpoExtractor.hpp"

#include "model/setup/MixExtractor.hpp"
#include "model/setup/SetupLookups.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace veltrana::app {

using namespace json_reads;

namespace {

constexpr int positionsPerAxis = 10;

QString axisNameOf(std::int64_t analogId)
{
    // The three stick ids get the bare axis name here, where the general lookup would say "Aileron
    // Stick", and 0 reads "Unused" instead of "None". Other ids fall through to that lookup, so
    // 100 gives "Aux Stick".
    switch (analogId) {
    case 97: return QStringLiteral("Aileron");
    case 98: return QStringLiteral("Elevator");
    case 99: return QStringLiteral("Rudder");
    case 0: return QStringLiteral("Unused");
    default: return ServoSourceLookup::name(analogId);
    }
}

QString conditionNameOf(std::int64_t conditionId)
{
    return conditionId == 0 ? QStringLiteral("None") : ServoSourceLookup::conditionName(conditionId);
}

std::int64_t elementOr(const std::vector<std::int64_t>& values, int index, std::int64_t fallback)
{
    // Arrays in the file may be shorter than ten, so a missing tail takes the fallback: with
    // values {80, 90}, index 1 gives 90 and index 2 the fallback.
    return static_cast<std::size_t>(index) < values.size() ? values[static_cast<std::size_t>(index)] : fallback;
}

// Must agree with the fallbacks in axisFrom: a position filled in only from them has to count as
// untouched, or every axis would show all ten.
bool isDefault(const RatePosition& position)
{
    return position.rateHigh == 100 && position.rateLow == 100 && position.expoHigh == 0 && position.expoLow == 0;
}

DrExpoAxis axisFrom(const SetupJson& element, int index)
{
    DrExpoAxis axis;
    axis.id = QStringLiteral("drexpo_%1").arg(index);
    axis.index = index;
    axis.analogId = integerMember(element, "AnalogId").value_or(0);
    axis.conditionId = integerMember(element, "ConditionId").value_or(0);
    axis.axisName = axisNameOf(axis.analogId);
    axis.conditionName = conditionNameOf(axis.conditionId);
    axis.isActive = axis.analogId != 0;

    const auto rateHigh = integerArrayMember(element, "DualRateHigh");
    const auto rateLow = integerArrayMember(element, "DualRateLow");
    const auto expoHigh = integerArrayMember(element, "ExpoHigh");
    const auto expoLow = integerArrayMember(element, "ExpoLow");
    int lastSet = -1;
    for (int p = 0; p < positionsPerAxis; ++p) {
        RatePosition position{p, elementOr(rateHigh, p, 100), elementOr(rateLow, p, 100), elementOr(expoHigh, p, 0),
                              elementOr(expoLow, p, 0)};
        // Remembers the last changed position, not the number of changed ones. If only position 2
        // differs, lastSet is 2 and positions 0, 1 and 2 are shown, so no gap appears in the
        // numbering.
        if (!isDefault(position)) lastSet = p;
        axis.allPositions.push_back(position);
    }
    // An inactive axis with nothing changed matches neither branch and keeps an empty list.
    if (lastSet >= 0) {
        axis.positions.assign(axis.allPositions.begin(), axis.allPositions.begin() + lastSet + 1);
    } else if (axis.isActive) {
        // An untouched axis still shows the positions of a three-way switch.
        axis.positions.assign(axis.allPositions.begin(), axis.allPositions.begin() + 3);
    }
    return axis;
}

bool bendsAway(const ThrCurveSlot& slot)
{
    // Ruling out points below 2 first also keeps a negative count from becoming a huge unsigned
    // number in the minimum below.
    if (slot.curveMode == 0 || slot.points < 2) return false;
    // Reads no further than the shortest of the three: 5 points with 3 x values and 5 y values
    // compares 3 pairs.
    const std::size_t n = std::min({static_cast<std::uint64_t>(slot.points),
                                    static_cast<std::uint64_t>(slot.xValues.size()),
                                    static_cast<std::uint64_t>(slot.yValues.size())});
    for (std::size_t j = 0; j < n; ++j) {
        const std::int64_t x = slot.xValues[j];
        const std::int64_t y = slot.yValues[j];
        // Unsigned difference: file values may lie anywhere in the 64-bit range.
        const std::uint64_t difference = x > y ? static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(y)
                                               : static_cast<std::uint64_t>(y) - static_cast<std::uint64_t>(x);
        // A difference of 1 still counts as straight: x 100 with y 101 passes, x 100 with y 102 is
        // a bend.
        if (difference >= 2) return true;
    }
    return false;
}

}  // namespace

namespace RatesExpoExtractor {

std::vector<DrExpoAxis> extractAxes(const SetupJson& rawJSON)
{
    std::vector<DrExpoAxis> axes;
    const SetupJson* cpCache = objectMember(rawJSON, "CPCache");
    const SetupJson* elements = cpCache ? objectArrayMember(*cpCache, "DrExpo") : nullptr;
    if (!elements) return axes;
    int index = 0;
    // The index counts every element, so an axis id follows its place in the file.
    for (const SetupJson& element : *elements) axes.push_back(axisFrom(element, index++));
    return axes;
}

std::vector<DrExpoAxis> extractActiveAxes(const SetupJson& rawJSON)
{
    std::vector<DrExpoAxis> axes = extractAxes(rawJSON);
    // Filtering comes after numbering: if elements 0 and 2 are active, they keep the ids
    // "drexpo_0" and "drexpo_2".
    std::erase_if(axes, [](const DrExpoAxis& axis) { return !axis.isActive; });
    return axes;
}

std::optional<ThrCurveInfo> extractThrCurve(const SetupJson& rawJSON)
{
    const SetupJson* cpCache = objectMember(rawJSON, "CPCache");
    const SetupJson* throttle = cpCache ? objectMember(*cpCache, "ThrCurve") : nullptr;
    if (!throttle) return std::nullopt;

    ThrCurveInfo info;
    info.conditionId = integerMember(*throttle, "ConditionId").value_or(0);
    info.conditionName = conditionNameOf(info.conditionId);
    if (const SetupJson* curves = objectArrayMember(*throttle, "Curve")) {
        int index = 0;
        for (const SetupJson& curveObject : *curves) {
            MixCurve curve = readMixCurve(curveObject, index);
            ThrCurveSlot slot;
            slot.id = index;
            slot.flightModeIndex = index;
            slot.points = curve.points;
            slot.curveMode = curve.curveMode;
            slot.xValues = std::move(curve.xValues);
            slot.yValues = std::move(curve.yValues);
            // Needs the mode, the points and both value lists in the slot already, so it comes
            // after the moves.
            slot.isCustom = bendsAway(slot);
            info.curves.push_back(std::move(slot));
            ++index;
        }
    }
    return info;
}

}  // namespace RatesExpoExtractor

}  // namespace veltrana::app

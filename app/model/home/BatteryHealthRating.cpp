/*
 * Grades a pack by picking resistance limits for its capacity and comparing the resistance per
 * cell against them, strictest first. The resulting level then selects the label and the colour.
 */
#include "model/home/BatteryHealthRating.hpp"

namespace veltrana::app {
namespace {

// Inclusive upper limits in milliohms per cell, rising from excellent to aging.
struct ResistanceLimits {
    double excellent;
    double good;
    double aging;
};

struct CapacityBracket {
    int capacityUpToMAh;  // inclusive
    ResistanceLimits limits;
};

// Must stay in ascending capacity, since the lookup takes the first bracket that fits. A 1300 mAh
// pack falls in the 2000 bracket, where 25.0 milliohms is still good and 25.1 is aging.
constexpr CapacityBracket kBrackets[] = {
    {650, {30.0, 60.0, 100.0}},  {1150, {20.0, 40.0, 70.0}}, {2000, {12.0, 25.0, 45.0}},
    {2800, {8.0, 18.0, 35.0}},   {4500, {6.0, 15.0, 30.0}},  {6500, {5.0, 12.0, 25.0}},
};
constexpr ResistanceLimits kAboveLastBracket{4.0, 10.0, 20.0};

const ResistanceLimits& limitsFor(int capacityMAh)
{
    for (const CapacityBracket& bracket : kBrackets) {
        if (capacityMAh <= bracket.capacityUpToMAh) return bracket.limits;
    }
    return kAboveLastBracket;
}

}  // namespace

BatteryHealthRating BatteryHealthRating::rate(double esrPerCell, int capacityMAh)
{
    const ResistanceLimits& limits = limitsFor(capacityMAh);
    // Every comparison is false for NaN, which therefore falls through to worn out.
    if (esrPerCell <= limits.excellent) return excellent;
    if (esrPerCell <= limits.good) return good;
    if (esrPerCell <= limits.aging) return aging;
    return wornOut;
}

QString BatteryHealthRating::text() const
{
    switch (level_) {
    case excellent: return QStringLiteral("Excellent");
    case good: return QStringLiteral("Good");
    case aging: return QStringLiteral("Aging");
    case wornOut: return QStringLiteral("Worn Out");
    }
    // Reached only when the level holds a value outside the enum.
    return {};
}

HomeColor BatteryHealthRating::color() const
{
    switch (level_) {
    case excellent: return HomeColor::green;
    case good: return HomeColor::primary;
    case aging: return HomeColor::orange;
    case wornOut: return HomeColor::red;
    }
    return HomeColor::primary;
}

}  // namespace veltrana::app

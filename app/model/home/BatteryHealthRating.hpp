#pragma once

#include <QString>

#include "model/home/HomeColor.hpp"

namespace veltrana::app {

// A flight battery's grade from its internal resistance per cell and its
// rated capacity; larger packs are held to lower resistance limits.
class BatteryHealthRating {
public:
    enum Level { excellent, good, aging, wornOut };

    constexpr BatteryHealthRating(Level level) : level_(level) {}

    // esrPerCell in milliohms, capacityMAh in milliampere-hours. A capacity
    // of 650 or less (zero and negative ones too) takes the smallest pack's
    // limits; a resistance that is not a number is rated worn out.
    static BatteryHealthRating rate(double esrPerCell, int capacityMAh);

    Level level() const { return level_; }
    QString text() const;
    HomeColor color() const;

    bool operator==(const BatteryHealthRating&) const = default;

private:
    Level level_;
};

}  // namespace veltrana::app

/*
 * Works out a pack's C-rate from its cell count, resistance and capacity, and redoes that one step
 * on a finished result when the capacity changes, leaving the other figures as they were.
 */
#include "Analyzers/BatteryHealthResult.hpp"

namespace veltrana {

CRateFigures computeCRate(int cellCount, std::optional<double> packResistanceOhms,
                          std::optional<std::int64_t> capacityMAh) {
    CRateFigures figures;
    if (!capacityMAh) return figures;
    if (*capacityMAh > 0 && packResistanceOhms && *packResistanceOhms > 0.0) {
        const double capacityAh = static_cast<double>(*capacityMAh) / 1000.0;
        // The current that drops 0.7 V per cell, over the capacity in Ah: 6 cells at 0.02 ohm give
        // 4.2 / 0.02 = 210 A, or 42 for 5000 mAh.
        figures.trueCRate = static_cast<double>(cellCount) * 0.7 / *packResistanceOhms / capacityAh;
        figures.capacitySourceDescription = "User-entered (" + std::to_string(*capacityMAh) + " mAh)";
    } else {
        figures.capacitySourceDescription = "ESR not available";
    }
    return figures;
}

BatteryHealthResult BatteryHealthResult::withRecalculatedCRate(std::optional<std::int64_t> capacityMAh) const {
    BatteryHealthResult copy = *this;
    std::optional<double> resistanceOhms;
    if (packResistanceMilliOhms) resistanceOhms = *packResistanceMilliOhms / 1000.0;
    CRateFigures figures = computeCRate(cellCount, resistanceOhms, capacityMAh);
    copy.trueCRate = figures.trueCRate;
    copy.capacitySourceDescription = figures.capacitySourceDescription;
    return copy;
}

}  // namespace veltrana

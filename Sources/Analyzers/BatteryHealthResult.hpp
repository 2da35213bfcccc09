#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace veltrana {

// The battery figures of one flown session. Voltages are pack volts, currents
// amperes, resistances milliohms. When `isEstimated` is set the ESC measured
// no current: charge, energy, power and current figures are 0 (the sustained
// peak absent) and the resistance, if any, comes from voltage dips.
//
// The four resistance fields are present or absent together.
struct BatteryHealthResult {
    int cellCount = 1;
    double totalChargeConsumedMAh = 0.0;
    double totalEnergyConsumedWh = 0.0;
    double averagePowerW = 0.0;
    double peakPowerW = 0.0;
    std::optional<double> packResistanceMilliOhms;
    std::optional<double> esrPerCellMilliOhms;
    std::optional<double> esrRSquared;
    std::optional<int> esrDataPointCount;
    // The discharge rate, in multiples of the capacity, at which the pack's
    // resistance drops 0.7 V per cell.
    std::optional<double> trueCRate;
    std::optional<std::string> capacitySourceDescription;
    double voltageMin = 0.0;
    double voltageMax = 0.0;
    double voltageAverage = 0.0;
    std::optional<double> voltageResting;
    std::optional<double> voltageEnd;
    double voltagePerCellMin = 0.0;
    double voltagePerCellAverage = 0.0;
    double currentMin = 0.0;
    double currentMax = 0.0;
    double currentAverage = 0.0;
    std::optional<double> currentPeakSustained;
    double flightDurationSeconds = 0.0;
    int dataPointCount = 0;
    int invalidDataPointCount = 0;
    bool isEstimated = false;

    // A copy whose C-rate and capacity description follow the given capacity
    // (mAh): both absent without a capacity; "ESR not available" when the
    // capacity is not above 0 or no positive pack resistance is known.
    BatteryHealthResult withRecalculatedCRate(std::optional<std::int64_t> capacityMAh) const;

    bool operator==(const BatteryHealthResult&) const = default;
};

// The C-rate and description for a pack of `cellCount` cells with the given
// resistance (ohms) and capacity; shared by the analysis and the
// recalculation so the two can never disagree.
struct CRateFigures {
    std::optional<double> trueCRate;
    std::optional<std::string> capacitySourceDescription;
};
CRateFigures computeCRate(int cellCount, std::optional<double> packResistanceOhms,
                          std::optional<std::int64_t> capacityMAh);

}  // namespace veltrana

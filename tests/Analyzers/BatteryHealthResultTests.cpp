/*
 * Checks how withRecalculatedCRate derives a new result from a measured one and a user-entered
 * capacity. A shared helper builds a six-cell measurement, each test adjusts it and recalculates,
 * and the returned copy is compared with the starting object. The rate comes from cell count, pack
 * resistance and capacity, so the tests vary the last two and require the other figures to pass
 * through unchanged.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Analyzers/BatteryHealthResult.hpp"

using namespace veltrana;

namespace {

// The pack and per-cell figures agree with each other: 30 mOhm over 6 cells is 5 mOhm, and 21 V
// over 6 cells is 3.5 V.
BatteryHealthResult measuredSixCellResult() {
    BatteryHealthResult r;
    r.cellCount = 6;
    r.totalChargeConsumedMAh = 1500.0;
    r.totalEnergyConsumedWh = 33.3;
    r.averagePowerW = 250.0;
    r.peakPowerW = 1200.0;
    r.packResistanceMilliOhms = 30.0;
    r.esrPerCellMilliOhms = 5.0;
    r.esrRSquared = 0.9;
    r.esrDataPointCount = 400;
    r.trueCRate = 1.0;
    // Together with the rate of 1.0 this is a leftover value, so a copy that kept either old field
    // would fail the comparisons below.
    r.capacitySourceDescription = "stale";
    r.voltageMin = 21.0;
    r.voltageMax = 25.0;
    r.voltageAverage = 23.0;
    r.voltageResting = 25.1;
    r.voltageEnd = 22.0;
    r.voltagePerCellMin = 3.5;
    r.voltagePerCellAverage = 23.0 / 6;
    r.currentMin = 1.0;
    r.currentMax = 80.0;
    r.currentAverage = 20.0;
    r.currentPeakSustained = 60.0;
    r.flightDurationSeconds = 300.0;
    r.dataPointCount = 400;
    r.invalidDataPointCount = 3;
    return r;
}

}  // namespace

TEST(BatteryHealthResult, RecalculatedCRateFollowsTheCapacity) {
    struct Case {
        const char* name;
        std::optional<double> packMilliOhms;
        std::optional<std::int64_t> capacity;
        std::optional<double> cRate;
        std::optional<std::string> description;
    };
    // Worked rate: 6 * 0.7 / 0.030 is 140, and 140 / 2.2 Ah is about 63.6. A capacity that cannot
    // give a rate still gets a description; removing the capacity clears both fields.
    const Case cases[] = {
        {"6 cells, 30 mOhm, 2200 mAh", 30.0, 2200, 6 * 0.7 / 0.030 / 2.2, "User-entered (2200 mAh)"},
        {"capacity 0 with a known resistance", 30.0, 0, std::nullopt, "ESR not available"},
        {"negative capacity", 30.0, -5, std::nullopt, "ESR not available"},
        {"capacity without a resistance", std::nullopt, 2200, std::nullopt, "ESR not available"},
        {"zero resistance", 0.0, 2200, std::nullopt, "ESR not available"},
        {"capacity removed", 30.0, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatteryHealthResult original = measuredSixCellResult();
        original.packResistanceMilliOhms = c.packMilliOhms;
        const BatteryHealthResult copy = original.withRecalculatedCRate(c.capacity);
        // Must be an ASSERT, because the dereference below needs both optionals to hold a value.
        ASSERT_EQ(copy.trueCRate.has_value(), c.cRate.has_value());
        if (c.cRate) {
            EXPECT_NEAR(*copy.trueCRate, *c.cRate, 1e-9);
        }
        EXPECT_EQ(copy.capacitySourceDescription, c.description);

        // Nothing but the two C-rate fields changes.
        BatteryHealthResult expected = original;
        // Takes over the two recalculated fields, already checked above, so the whole-object
        // comparison covers the remaining ones.
        expected.trueCRate = copy.trueCRate;
        expected.capacitySourceDescription = copy.capacitySourceDescription;
        EXPECT_EQ(copy, expected);
    }
}

TEST(BatteryHealthResult, TheWorkedExampleGivesAbout63point6C) {
    BatteryHealthResult r = measuredSixCellResult().withRecalculatedCRate(2200);
    ASSERT_TRUE(r.trueCRate);
    EXPECT_NEAR(*r.trueCRate, 63.6, 0.05);
}

TEST(BatteryHealthResult, AnEstimatedResultKeepsItsVoltageFiguresAndDipResistance) {
    BatteryHealthResult r = measuredSixCellResult();
    r.isEstimated = true;
    r.totalChargeConsumedMAh = r.totalEnergyConsumedWh = r.averagePowerW = r.peakPowerW = 0.0;
    r.currentMin = r.currentMax = r.currentAverage = 0.0;
    r.currentPeakSustained.reset();
    // The zeroed fit quality must not block the rate: the 30 mOhm pack resistance is still set, so
    // 140 / 5.0 gives 28.
    r.esrRSquared = 0.0;
    const BatteryHealthResult copy = r.withRecalculatedCRate(5000);
    EXPECT_TRUE(copy.isEstimated);
    EXPECT_EQ(copy.voltageMin, r.voltageMin);
    EXPECT_EQ(copy.esrRSquared, 0.0);
    EXPECT_EQ(copy.capacitySourceDescription, std::optional<std::string>("User-entered (5000 mAh)"));
    EXPECT_NEAR(*copy.trueCRate, 6 * 0.7 / 0.030 / 5.0, 1e-9);
}

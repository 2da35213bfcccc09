/*
 * Checks the battery health sheet as the list of items built from one result. The tests start from
 * a fully measured result, change or clear single fields, and flatten the items to text lines, so
 * that order, rounding and missing rows can be compared as plain strings. Origin texts are not
 * part of those lines and have a test that reads the items directly. The span format is tested on
 * its own at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "model/home/BatteryHealthSheet.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

BatteryHealthResult sheetMeasuredResult()
{
    BatteryHealthResult r;
    r.cellCount = 4;
    r.voltageMax = 16.8;
    r.voltageMin = 14.2;
    r.voltagePerCellMin = 3.55;
    r.voltageAverage = 15.5;
    r.voltagePerCellAverage = 3.875;
    r.voltageResting = 16.7;
    r.voltageEnd = 15.2;
    r.dataPointCount = 1200;
    r.flightDurationSeconds = 125.9;
    r.totalEnergyConsumedWh = 21.456;
    r.totalChargeConsumedMAh = 1450.4;
    r.averagePowerW = 310.26;
    r.peakPowerW = 880.0;
    r.currentMin = 0.5;
    r.currentAverage = 20.04;
    r.currentMax = 60.0;
    r.currentPeakSustained = 45.0;
    r.packResistanceMilliOhms = 30.0;
    r.esrPerCellMilliOhms = 7.5;
    r.esrRSquared = 0.8;
    r.esrDataPointCount = 400;
    r.trueCRate = 31.25;
    r.capacitySourceDescription = "Model parameters: 2200 mAh";
    return r;
}

// The items as "kind:title=value" lines, for comparing whole sheets.
std::vector<std::string> sheetLines(const BatteryHealthResult& r, std::optional<int> enteredCells = std::nullopt)
{
    std::vector<std::string> lines;
    for (const BatterySheetItem& item : batteryHealthSheetItems(r, enteredCells)) {
        // The prefixes keep kinds apart that could carry the same title. A kind without a case
        // here adds no line, so a new kind needs one before whole-sheet comparisons can notice it.
        switch (item.kind) {
        case BatterySheetItem::voltageOnlyBanner: lines.push_back("banner:" + item.title.toStdString()); break;
        case BatterySheetItem::sectionHeader: lines.push_back("# " + item.title.toStdString()); break;
        case BatterySheetItem::row: lines.push_back(item.title.toStdString() + "=" + item.value.toStdString()); break;
        case BatterySheetItem::divider: lines.push_back("---"); break;
        case BatterySheetItem::note: lines.push_back("note:" + item.title.toStdString()); break;
        case BatterySheetItem::replacementText: lines.push_back("text:" + item.title.toStdString()); break;
        }
    }
    return lines;
}

}  // namespace

TEST(BatteryHealthSheet, MeasuredResultShowsEverySection)
{
    // The order of the lines matters as much as their text. The end-of-flight figure per cell has
    // no field of its own in the result: 15.2 V over 4 cells gives 3.80. The values 3.875 and
    // 31.25 are exact ties in binary and are expected as 3.88 and 31.2, so a change of the
    // rounding method shows up here.
    const std::vector<std::string> expected = {
        "# Pack Configuration",
        "Cell Count (measured)=4S",
        "Max Pack Voltage=16.80 V",
        "Per-Cell Max=4.20 V",
        "Data Points=1200",
        "Powered Time (ESC current)=2:06",
        "---",
        "# Energy Consumption",
        "Energy Consumed=21.46 Wh",
        "Charge Consumed=1450 mAh",
        "Average Power=310.3 W",
        "Peak Power=880.0 W",
        "---",
        "# Voltage",
        "Min=14.20 V  (3.55 V/cell)",
        "Average=15.50 V  (3.88 V/cell)",
        "Max=16.80 V",
        "Resting (pre-throttle)=16.70 V",
        "End-of-Flight=15.20 V  (3.80 V/cell)",
        "---",
        "# Current",
        "Min=0.5 A",
        "Average=20.0 A",
        "Max=60.0 A",
        "Peak Sustained=45.0 A",
        "---",
        "# Internal Resistance (ESR)",
        "Pack Resistance=30.0 m\u03A9",
        "ESR per Cell=7.5 m\u03A9",
        "Regression R\u00B2=0.800",
        "Regression Points=400",
        "---",
        "# True C-Rate",
        "note:What the pack can deliver before sagging 0.7 V per cell, computed from its resistance; not the rate "
        "flown, which is the current above divided by the capacity.",
        "True C-Rate=31.2C",
        "Capacity Source=Model parameters: 2200 mAh",
    };
    EXPECT_EQ(sheetLines(sheetMeasuredResult()), expected);
    EXPECT_EQ(batteryHealthSheetTitle(3), QStringLiteral("Battery Health \u2014 Session 3"));
}

// The energy and current fields stay filled in here, so their sections must vanish because of
// isEstimated and not for lack of data. The C-rate gains a tilde: 8.44 becomes ~8.4C.
TEST(BatteryHealthSheet, EstimatedResultHasBannerAndNoEnergyOrCurrent)
{
    BatteryHealthResult r = sheetMeasuredResult();
    r.isEstimated = true;
    r.esrDataPointCount = 12;
    r.trueCRate = 8.44;
    const std::vector<std::string> lines = sheetLines(r);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "banner:Voltage-only analysis");
    EXPECT_EQ(lines[1], "---");
    EXPECT_EQ(lines[2], "# Pack Configuration");
    const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_FALSE(has("# Energy Consumption"));
    EXPECT_FALSE(has("# Current"));
    EXPECT_FALSE(has("Regression R\u00B2=0.800"));
    EXPECT_TRUE(has("True C-Rate=~8.4C"));
    // In an estimated result esrDataPointCount is shown as the number of voltage dips, here 12,
    // and the note on the method has to follow that row directly.
    const auto dip = std::find(lines.begin(), lines.end(), "Voltage Dip Samples=12");
    ASSERT_NE(dip, lines.end());
    EXPECT_EQ(*(dip + 1), "note:Estimated from voltage dip depth and assumed peak current.");
}

// One result is changed step by step and keeps its earlier changes, so the blocks depend on their
// order. The per-cell resistance set for the threshold checks, for example, is still in force when
// the fit and the pack resistance are cleared later.
TEST(BatteryHealthSheet, OptionalRowsAndWarnings)
{
    const std::string lowFit =
        "note:Low R\u00B2 \u2014 ESR estimate may be unreliable. Noisy data or insufficient load variation.";
    const std::string highEsr = "note:High ESR \u2014 battery may be degraded or connections have high resistance.";
    const auto count = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::count(lines.begin(), lines.end(), line);
    };

    BatteryHealthResult r = sheetMeasuredResult();
    r.invalidDataPointCount = 1;
    r.voltageResting.reset();
    r.currentPeakSustained.reset();
    std::vector<std::string> lines = sheetLines(r);
    // Clearing the resting voltage or the sustained peak removes that one row; the Current section
    // itself stays.
    EXPECT_EQ(count(lines, "Invalid Points Skipped=1"), 1);
    EXPECT_EQ(count(lines, "Resting (pre-throttle)=16.70 V"), 0);
    EXPECT_EQ(count(lines, "# Current"), 1);
    EXPECT_EQ(count(lines, "Peak Sustained=45.0 A"), 0);

    // Thresholds are strict and use the unrounded values; fit warning first.
    r.esrRSquared = 0.3;
    r.esrPerCellMilliOhms = 10.0;
    lines = sheetLines(r);
    EXPECT_EQ(count(lines, lowFit) + count(lines, highEsr), 0);
    r.esrRSquared = 0.29;
    // 10.04 is shown as 10.0, the same text as the value that gave no warning, yet it must warn.
    r.esrPerCellMilliOhms = 10.04;
    lines = sheetLines(r);
    EXPECT_EQ(count(lines, "ESR per Cell=10.0 m\u03A9"), 1);
    const auto fit = std::find(lines.begin(), lines.end(), lowFit);
    const auto esr = std::find(lines.begin(), lines.end(), highEsr);
    ASSERT_NE(fit, lines.end());
    ASSERT_NE(esr, lines.end());
    EXPECT_LT(fit, esr);

    // Not estimated and no fit: only the two resistance rows (and the warning).
    r.esrRSquared.reset();
    lines = sheetLines(r);
    EXPECT_EQ(count(lines, "Regression Points=400"), 0);
    // The per-cell value is still 10.04, so the resistance warning does not depend on a fit being
    // present.
    EXPECT_EQ(count(lines, highEsr), 1);

    // One resistance figure missing: the replacement text and no warning.
    r.packResistanceMilliOhms.reset();
    lines = sheetLines(r);
    EXPECT_EQ(count(lines, "text:Insufficient data for ESR estimation"), 1);
    // The per-cell figure is still above 10, but without the pack figure the section gives way to
    // its replacement text, and the warning goes with it.
    EXPECT_EQ(count(lines, highEsr), 0);

    // No C-rate: the replacement text even with a description; the sheet ends there.
    r.trueCRate.reset();
    lines = sheetLines(r);
    EXPECT_EQ(lines.back(), "text:Requires battery capacity setting and valid ESR data");
    r.trueCRate = 5.0;
    r.capacitySourceDescription.reset();
    lines = sheetLines(r);
    // A C-rate without a capacity description stands alone as the last row, with no empty source
    // row after it.
    EXPECT_EQ(lines.back(), "True C-Rate=5.0C");
}

TEST(BatteryHealthSheet, AnEnteredCellCountThatDiffersFromTheMeasuredOneIsWarnedAbout)
{
    const BatteryHealthResult r = sheetMeasuredResult();  // 4S measured
    const std::string warning =
        "note:The model parameters give 6 cells, but the measured voltages fit 4S. The figures below use 4 cells; "
        "check the cell count entered for the model.";
    struct Case {
        std::optional<int> entered;
        bool warned;
    };
    // An entered count of 0 is handled like no entry at all, and a count equal to the measured one
    // is no contradiction.
    for (const Case& k : {Case{6, true}, Case{4, false}, Case{std::nullopt, false}, Case{0, false}}) {
        const std::vector<std::string> lines = sheetLines(r, k.entered);
        // The search uses a fragment, so an unwanted warning is found even if its numbers differ
        // from the full text above.
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& line) { return line.find("model parameters give") != std::string::npos; });
        EXPECT_EQ(found != lines.end(), k.warned) << k.entered.value_or(-1);
        if (k.warned) {
            EXPECT_EQ(*found, warning);
            EXPECT_EQ(*(found - 1), "Cell Count (measured)=4S");  // right under the count it questions
        }
    }
}

TEST(BatteryHealthSheet, EveryFigureSaysWhereItComesFrom)
{
    // Each row of a measured result carries its origin; the ones a pilot
    // reads as contradictions say why they differ.
    std::map<QString, QString> details;
    for (const BatterySheetItem& item : batteryHealthSheetItems(sheetMeasuredResult())) {
        // These rows are exempt from the rule that a row explains its origin. A new row on the
        // sheet fails here until it has a detail text.
        if (item.kind != BatterySheetItem::row || item.title == "Capacity Source" ||
            item.title.startsWith("Regression"))
            continue;
        EXPECT_FALSE(item.detail.isEmpty()) << item.title.toStdString();
        details[item.title] = item.detail;
    }
    // The detail shows the division behind the count: 16.80 V / 4.2 V gives 4 cells.
    EXPECT_TRUE(details["Cell Count (measured)"].contains("16.80 V divided by 4.2 V per full cell"));
    EXPECT_TRUE(details["Resting (pre-throttle)"].contains("before the flight"));
    EXPECT_TRUE(details["True C-Rate"].startsWith("Computed, not measured"));
    EXPECT_TRUE(details["True C-Rate"].contains("4 cells"));
}

// Rounding comes before splitting: 125.9 s becomes 126 s, so 2:06, and 59.99 s carries over to
// 1:00. Values that are not finite give a dash, as does 1e19, which exceeds a signed 64-bit
// integer. 9.2e18 still fits one: it is 2555555555555555 hours and 2000 seconds, so the tail is
// 33:20.
TEST(BatteryHealthSheet, DurationFormat)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // The sheet writes a span as every page does: rounded, hours folded.
    const Case cases[] = {{125.9, "2:06"},      {59.99, "1:00"},         {3725, "1:02:05"},
                          {0.0, "0:00"},        {NAN, "\u2014"},         {INFINITY, "\u2014"},
                          {1e19, "\u2014"},     {9.2e18, "2555555555555555:33:20"}};
    for (const Case& c : cases) EXPECT_EQ(formatBatteryDuration(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

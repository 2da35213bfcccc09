#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "Analyzers/BatteryHealthResult.hpp"
#include "Analyzers/FlightDetectionResult.hpp"
#include "model/home/HomeColor.hpp"

namespace veltrana::app {

// One element of the battery sheet's scrolling content, top to bottom.
struct BatterySheetItem {
    enum Kind {
        voltageOnlyBanner,  // title = headline, value = explanation
        sectionHeader,      // title
        row,                // title = label, value
        divider,
        note,               // symbol + title in `color`
        replacementText,    // title, secondary colour
    };
    Kind kind = row;
    // Braced defaults let a sheet name only the fields it sets without
    // g++ warning about the others.
    QString title{};
    QString value{};
    QString symbol{};
    HomeColor color = HomeColor::primary;
    // Where a row's figure comes from (what was measured over which part of
    // the log, or how it was computed): the row's tooltip.
    QString detail{};

    bool operator==(const BatterySheetItem&) const = default;
};

// "Battery Health — Session 3".
QString batteryHealthSheetTitle(long long sessionNumber);
// Minutes and two-digit seconds of the whole seconds ("2:05", "62:05"); "—"
// when the seconds are not finite or do not fit a 64-bit count.
QString formatBatteryDuration(double seconds);
// The detected flight time of a verdict as the sessions table and the sheet
// both show it: "5:05", or "33:26 in 3 flights" when there were several;
// empty without a flight.
QString detectedFlightText(const FlightDetectionResult& verdict);

// Every section, row, note and divider the sheet shows for the result.
// `enteredCellCount` is the model parameters' cell count, when one is set:
// a count that differs from the measured one gets a warning. `verdict` is
// the session's flight verdict, when detection ran: its flight time stands
// beside the powered time the battery figures cover.
std::vector<BatterySheetItem> batteryHealthSheetItems(const BatteryHealthResult& result,
                                                      std::optional<int> enteredCellCount = std::nullopt,
                                                      const FlightDetectionResult* verdict = nullptr);

}  // namespace veltrana::app

#pragma once

#include <QString>

#include <optional>

#include "Core/Payloads/PayloadFields.hpp"

namespace veltrana::app {

// Display texts of the session summaries and grid column names. Pure.

// "gps_altitude" → "GPS Altitude": pieces between "_" (empty ones dropped),
// the abbreviations gps/esc/rx/tx in capitals, other pieces capitalised.
// The two signal bytes of the standard telemetry are titled by what they
// hold ("Signal A", "Signal B"), whatever their stored names say.
QString formatSystemName(const QString& name);

// Whole numbers below a million without decimals, everything else with up
// to three decimals and no trailing zeros ("2.5", "3.142", "1000000").
QString formatSummaryValue(double value);

}  // namespace veltrana::app

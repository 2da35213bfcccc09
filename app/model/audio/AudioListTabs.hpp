#pragma once

#include "model/audio/AudioTableModel.hpp"

#include <QString>

#include <vector>

namespace veltrana::app {

class ISPMDocument;

// Touch switch reports ("TouchReports").
struct TouchReportEntry {
    int index = 0;  // position in the section, from 1
    bool enabled = false;
    QString speechText;

    bool operator==(const TouchReportEntry&) const = default;
};

std::vector<TouchReportEntry> parseTouchReports(const ISPMDocument& document);
// "#" (30, centred), "Enabled" (60, centred), "Speech Text".
AudioColumnSet<TouchReportEntry> touchReportColumns();

// Stepping reports ("SteppingReports").
struct SteppingEntry {
    int index = 0;  // position in the section, from 1
    bool enabled = false;
    QString inputName;
    QString speechText;

    bool operator==(const SteppingEntry&) const = default;
};

std::vector<SteppingEntry> parseSteppingReports(const ISPMDocument& document);
// "#", "Enabled", "Input" (120), "Speech Text".
AudioColumnSet<SteppingEntry> steppingColumns();

// Custom reports ("CustomReports"): announcements repeated at an interval.
struct CustomReportEntry {
    bool enabled = false;
    QString switchName;
    std::int64_t frequency = 0;  // seconds
    QString speechText;

    bool operator==(const CustomReportEntry&) const = default;
};

std::vector<CustomReportEntry> parseCustomReports(const ISPMDocument& document);
// "#" (row number), "Enabled", "Switch" (100), "Repeat" (50, "<n>s"),
// "Speech Text".
AudioColumnSet<CustomReportEntry> customReportColumns();

}  // namespace veltrana::app

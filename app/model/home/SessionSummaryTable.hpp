#pragma once

#include <QSet>
#include <QString>

#include <cstdint>
#include <vector>

#include "model/session/SessionDataSummary.hpp"

namespace veltrana::app {

// What the session data summary table shows, worked out without widgets:
// the counts, the visible rows for the sensors a page has opened, and every
// cell's text. Both pages that show the table draw these rows.

// The configuration names of the sensors a page shows opened. Each page keeps
// its own set; entries are never cleaned up, so a sensor stays open in any
// session that has a sensor of that name.
using ExpandedSensors = QSet<QString>;

// Opens a closed sensor and closes an open one; a sensor without parameters
// ignores the toggle. Whether the set changed.
bool toggleExpandedSensor(ExpandedSensors& expanded, const SensorSummary& sensor);

// "0x7F, 0xFF": every byte in list order, two upper-case hex digits each.
QString sensorIDsText(const std::vector<std::uint8_t>& sensorIDs);

// Placeholder parameters count like the others.
int summaryParameterCount(const SessionDataSummary& summary);

// The three counts of the counts row, in plain digits.
struct SummaryCountsTexts {
    QString records;     // "%1 records"
    QString sensors;     // "%1 sensors"
    QString parameters;  // "%1 parameters"
    bool operator==(const SummaryCountsTexts&) const = default;
};
SummaryCountsTexts summaryCountsTexts(const SessionDataSummary& summary);

// A value cell: the em dash stands for an absent value and is drawn in the
// secondary colour.
struct SummaryValueCell {
    QString text;
    bool absent = false;
    bool operator==(const SummaryValueCell&) const = default;
};

struct SummaryTableRow {
    enum class Kind { sensor, parameterHeader, parameter };
    Kind kind = Kind::sensor;
    int sensorIndex = 0;      // into the summary's sensors
    int parameterIndex = -1;  // into that sensor's parameters (parameter rows)

    // Sensor rows.
    bool open = false;
    bool canOpen = false;  // only sensors with parameters open
    QString sensorName;
    QString configName;
    QString sensorIDs;
    QString records;
    QString parameterCount;

    // Parameter rows.
    QString internalName;
    QString systemName;
    QString userName;
    SummaryValueCell updates;
    SummaryValueCell minimum;
    SummaryValueCell maximum;
};

// Every sensor in list order, each followed (only while it is open) by the
// parameter header and its parameter rows. A closed sensor costs one row.
std::vector<SummaryTableRow> summaryTableRows(const SessionDataSummary& summary, const ExpandedSensors& expanded);

}  // namespace veltrana::app

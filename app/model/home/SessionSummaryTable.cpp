/*
 * Turns a session's data summary into the texts and rows of the summary table. summaryTableRows
 * walks the sensors and looks up each one's configuration name in the expanded set, which
 * toggleExpandedSensor edits; the row builders fill in only the fields of their own kind of row.
 * The rows are a snapshot, so they have to be built again after a toggle.
 */
#include "model/home/SessionSummaryTable.hpp"

#include <QStringList>

namespace veltrana::app {
namespace {

const QString kAbsentValue = QStringLiteral("\u2014");

SummaryValueCell optionalValueCell(const std::optional<QString>& value)
{
    // Only a missing optional becomes the dash; a string that is present but empty stays an
    // ordinary value.
    if (!value) return {kAbsentValue, true};
    return {*value, false};
}

SummaryTableRow sensorRow(const SensorSummary& sensor, int index, bool open)
{
    SummaryTableRow row;
    row.kind = SummaryTableRow::Kind::sensor;
    row.sensorIndex = index;
    // The same test toggleExpandedSensor applies, so a row offers opening exactly when the toggle
    // would act.
    row.canOpen = !sensor.parameters.empty();
    row.open = open;
    row.sensorName = sensor.sensorName;
    row.configName = sensor.configName;
    row.sensorIDs = sensorIDsText(sensor.sensorIDs);
    row.records = QString::number(sensor.recordCount);
    row.parameterCount = QString::number(sensor.parameters.size());
    return row;
}

SummaryTableRow parameterRow(const ParameterSummary& parameter, int sensorIndex, int parameterIndex)
{
    SummaryTableRow row;
    row.kind = SummaryTableRow::Kind::parameter;
    row.sensorIndex = sensorIndex;
    row.parameterIndex = parameterIndex;
    row.internalName = parameter.internalName;
    row.systemName = parameter.systemName;
    row.userName = parameter.userName;
    // A count of 0 shows the dash, a count of 1 shows "1".
    row.updates = parameter.updateCount < 1 ? SummaryValueCell{kAbsentValue, true}
                                            : SummaryValueCell{QString::number(parameter.updateCount), false};
    row.minimum = optionalValueCell(parameter.minValue);
    row.maximum = optionalValueCell(parameter.maxValue);
    return row;
}

}  // namespace

bool toggleExpandedSensor(ExpandedSensors& expanded, const SensorSummary& sensor)
{
    if (sensor.parameters.empty()) return false;
    // remove() reports whether the name was in the set; false means the sensor was closed, so it
    // is inserted.
    if (!expanded.remove(sensor.configName)) expanded.insert(sensor.configName);
    return true;
}

QString sensorIDsText(const std::vector<std::uint8_t>& sensorIDs)
{
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(sensorIDs.size()));
    // 7 becomes "0x07". The cast gives %X the unsigned int it expects.
    for (std::uint8_t id : sensorIDs) parts << QString::asprintf("0x%02X", static_cast<unsigned>(id));
    return parts.join(QStringLiteral(", "));
}

int summaryParameterCount(const SessionDataSummary& summary)
{
    int count = 0;
    for (const SensorSummary& sensor : summary.sensors) count += static_cast<int>(sensor.parameters.size());
    return count;
}

SummaryCountsTexts summaryCountsTexts(const SessionDataSummary& summary)
{
    return {QStringLiteral("%1 records").arg(summary.totalRecords),
            QStringLiteral("%1 sensors").arg(summary.sensors.size()),
            QStringLiteral("%1 parameters").arg(summaryParameterCount(summary))};
}

std::vector<SummaryTableRow> summaryTableRows(const SessionDataSummary& summary, const ExpandedSensors& expanded)
{
    std::vector<SummaryTableRow> rows;
    // Reserves for closed sensors only. Two sensors, the first open with three parameters, give 1
    // + 1 + 3 + 1 = 6 rows.
    rows.reserve(summary.sensors.size());
    for (int s = 0; s < static_cast<int>(summary.sensors.size()); ++s) {
        const SensorSummary& sensor = summary.sensors[static_cast<std::size_t>(s)];
        const bool open = expanded.contains(sensor.configName);
        rows.push_back(sensorRow(sensor, s, open));
        if (!open) continue;
        SummaryTableRow header;
        header.kind = SummaryTableRow::Kind::parameterHeader;
        header.sensorIndex = s;
        rows.push_back(header);
        for (int p = 0; p < static_cast<int>(sensor.parameters.size()); ++p)
            rows.push_back(parameterRow(sensor.parameters[static_cast<std::size_t>(p)], s, p));
    }
    return rows;
}

}  // namespace veltrana::app

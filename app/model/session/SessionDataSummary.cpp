#include "model/session/SessionDataSummary.hpp"
#include "model/session/SessionBarometricAltitudes.hpp"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Support/Format.hpp"
#include "Core/Support/ReadingExtremes.hpp"
#include "model/time/TimeFormat.hpp"
#include "model/support/GPSFixFields.hpp"

namespace veltrana::app {

namespace {

struct SummaryParameter {
    std::string_view sensor;
    std::string_view field;
};

// The parameters the data summary reports per sensor, in display order.
constexpr std::array kSummaryParameters{
    SummaryParameter{"GPS_LOC", "latitude"},      SummaryParameter{"GPS_LOC", "longitude"},
    SummaryParameter{"GPS_LOC", "altitude"},      SummaryParameter{"GPS_LOC", "course"},
    SummaryParameter{"GPS_STATS", "speed"},       SummaryParameter{"GPS_STATS", "distance"},
    SummaryParameter{"GPS_STATS", "numSats"},     SummaryParameter{"VARIO_ALTIMETER", "altitude"},
    SummaryParameter{"VARIO_ALTIMETER", "climbRate"}, SummaryParameter{"ESC", "RPM"},
    SummaryParameter{"ESC", "voltage"},           SummaryParameter{"ESC", "current"},
    SummaryParameter{"ESC", "temperatureFET"},    SummaryParameter{"ESC", "throttle"},
    SummaryParameter{"ESC", "fuelPercent"},       SummaryParameter{"SMART_BATTERY", "voltage"},
    SummaryParameter{"SMART_BATTERY", "current"}, SummaryParameter{"SMART_BATTERY", "capacity"},
    SummaryParameter{"SMART_BATTERY", "remainingCapacity"}, SummaryParameter{"RX_TELEM", "rxVoltage"},
    SummaryParameter{"RX_TELEM", "holds"},        SummaryParameter{"RX_TELEM", "rx1_frameloss"},
    SummaryParameter{"RX_TELEM", "rx2_frameloss"}, SummaryParameter{"RX_TELEM", "rx3_frameloss"},
    SummaryParameter{"RX_TELEM", "rx4_frameloss"}, SummaryParameter{"RX_TELEM", "rxCombined_frameloss"},
    SummaryParameter{"STANDARD_TELEM", "dBm_A"},  SummaryParameter{"STANDARD_TELEM", "RSSI"},
    SummaryParameter{"STANDARD_TELEM", "voltage"}, SummaryParameter{"STANDARD_TELEM", "temperature"},
    SummaryParameter{"STANDARD_TELEM", "rfPower"}, SummaryParameter{"ACCELEROMETER", "gForceX"},
    SummaryParameter{"ACCELEROMETER", "gForceY"}, SummaryParameter{"ACCELEROMETER", "gForceZ"},
    SummaryParameter{"GYRO", "gyroX"},            SummaryParameter{"GYRO", "gyroY"},
    SummaryParameter{"GYRO", "gyroZ"},
};

bool equalsLowerASCII(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// A payload field feeds a row when the names match ignoring case; the GPS
// location keeps its lower altitude part as "altitudeLow".
bool fieldFeedsParameter(std::string_view payloadField, std::string_view parameterField) {
    if (equalsLowerASCII(payloadField, parameterField)) return true;
    return equalsLowerASCII(parameterField, "altitude") && equalsLowerASCII(payloadField, "altitudelow");
}

struct FieldFeed {
    std::size_t row;    // position in the group's rows
    std::size_t field;  // position in the payload's field table
};

// The row's updates, and its extremes without a lone glitch sample, as
// the report's summaries and the graph's axes leave it out.
struct RowStatistics {
    int count = 0;
    ReadingExtremes extremes;
    // A signal's units, which its values are given in (none for other rows).
    SignalUnitsSeen units;

    void add(double value) {
        extremes.add(value);
        ++count;
    }
};

// Which of a record type's fields feed which rows.
std::vector<FieldFeed> fieldFeeds(const std::vector<std::string_view>& rowFields, std::span<const PayloadField> fields) {
    std::vector<FieldFeed> feeds;
    for (std::size_t row = 0; row < rowFields.size(); ++row) {
        for (std::size_t field = 0; field < fields.size(); ++field) {
            if (fieldFeedsParameter(fields[field].name, rowFields[row])) feeds.push_back({row, field});
        }
    }
    return feeds;
}

// Which payload fields feed which rows, worked out once per payload type
// met in a group rather than by comparing names for every record.
class GroupFieldPlan {
public:
    explicit GroupFieldPlan(std::vector<std::string_view> rowFields) : rowFields_(std::move(rowFields)) {}

    const std::vector<FieldFeed>& feedsFor(const SensorPayload& payload) {
        std::optional<std::vector<FieldFeed>>& plan = plans_[payload.index()];
        if (!plan) plan = fieldFeeds(rowFields_, payloadFields(payload));
        return *plan;
    }

private:
    std::vector<std::string_view> rowFields_;
    std::array<std::optional<std::vector<FieldFeed>>, std::variant_size_v<SensorPayload>> plans_;
};

QString minutesSecondsText(std::uint32_t centiseconds) {
    return TimeFormat::mmss(centiseconds / 100.0);
}

// The index's lists of a group's sensor bytes, read in place: copying them
// into one list per group cost a copy of every record of the session.
struct SensorGroup {
    std::vector<std::uint8_t> sensorIDs;
    QString sensorName;
    QString configName;
    std::vector<const SessionRecords*> lists;
    std::size_t recordCount = 0;

    template <class F>
    void forEachRecord(F&& f) const {
        for (const SessionRecords* list : lists) {
            for (RecordView record : *list) f(record);
        }
    }
};

// The session's start in seconds since 1970, when its log tells it.
std::optional<double> sessionBaseTime(int sessionNumber, std::span<const TelemetrySessionProtocol* const> sessions) {
    for (const TelemetrySessionProtocol* session : sessions) {
        if (session->sessionNumber() != sessionNumber) continue;
        if (const std::optional<Instant> base = session->baseTime()) return base->secondsSince1970;
        break;
    }
    return std::nullopt;
}

// One group per sensor kind (several sensor bytes can be one kind); adds
// every record to `totalRecords`.
std::vector<SensorGroup> groupSensorsByConfigName(const SessionSensorIndex& sensors, int& totalRecords) {
    // The index is a std::map, so its pairs already ascend by sensor byte.
    std::vector<SensorGroup> groups;
    for (const auto& [sensorByte, records] : sensors) {
        if (records.empty()) continue;
        totalRecords += static_cast<int>(records.size());
        const SensorType type = recordSensorType(sensorByte);
        const QString key = QString::fromUtf8(sensorTypeConfigName(type));
        auto group = std::find_if(groups.begin(), groups.end(), [&](const SensorGroup& g) { return g.configName == key; });
        if (group == groups.end()) {
            groups.push_back({{}, QString::fromUtf8(sensorTypeName(type)), key, {}});
            group = std::prev(groups.end());
        }
        group->sensorIDs.push_back(sensorByte);
        group->lists.push_back(&records);
        group->recordCount += records.size();
    }
    return groups;
}

void setTimeSpans(SensorSummary& sensor, const SensorGroup& group, std::optional<double> baseTime) {
    // The first smallest and the last largest session time, which are the
    // ends of a stable sort by session time.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool any = false;
    // The times come a block at a time: asked record by record, each was a
    // call through the reader's interface.
    std::array<std::uint32_t, 1024> times;
    for (const SessionRecords* list : group.lists) {
        for (std::size_t from = 0; from < list->size(); from += times.size()) {
            const std::size_t count = std::min(times.size(), list->size() - from);
            sessionTimestampsOf(std::span<const RecordView>(list->data() + from, count), times.data());
            for (std::size_t i = 0; i < count; ++i) {
                if (!any || times[i] < first) first = times[i];
                if (!any || times[i] >= last) last = times[i];
                any = true;
            }
        }
    }
    sensor.timeSpan = minutesSecondsText(first) + QStringLiteral(" – ") + minutesSecondsText(last);
    if (baseTime) {
        sensor.actualTimeSpan = localClockText(*baseTime + first / 100.0) + QStringLiteral(" – ") +
                                localClockText(*baseTime + last / 100.0);
    }
}

// A row's names: internal, system (through the configuration's mapping) and
// the user's (the resolved name, else the system name made readable).
ParameterSummary parameterRow(const std::string& key, std::string_view field, const SessionSummaryInputs& inputs) {
    ParameterSummary row;
    const std::string internalName = key + "." + std::string(field);
    row.internalName = QString::fromStdString(internalName);
    std::optional<std::string> systemName =
        inputs.configManager ? inputs.configManager->internalNameToSystemName(internalName) : std::nullopt;
    row.systemName = QString::fromStdString(systemName.value_or(internalName));
    const QString* userName = nullptr;
    if (inputs.resolvedUserNames) {
        if (auto found = inputs.resolvedUserNames->find(row.systemName); found != inputs.resolvedUserNames->end()) {
            userName = &found->second;
        }
    }
    row.userName = userName ? *userName : formatSystemName(row.systemName);
    return row;
}

// A row's value as shown; a signal's with its unit, as the report's
// summary gives it.
QString rowValueText(double value, const SignalUnitsSeen& units) {
    QString text = formatSummaryValue(value);
    if (const std::optional<SignalUnit> unit = units.unitOf(value)) {
        text += QLatin1Char(' ');
        text += QString::fromUtf8(signalUnitText(*unit));
    }
    return text;
}

// The rows' counts and extremes into `sensor.parameters`, which holds the
// rows in the order of `statistics`.
void storeRowStatistics(SensorSummary& sensor, const std::vector<RowStatistics>& statistics) {
    for (std::size_t row = 0; row < statistics.size(); ++row) {
        ParameterSummary& parameter = sensor.parameters[row];
        parameter.updateCount = statistics[row].count;
        if (std::optional<double> minimum = statistics[row].extremes.min()) {
            parameter.minValue = rowValueText(*minimum, statistics[row].units);
            parameter.maxValue = rowValueText(*statistics[row].extremes.max(), statistics[row].units);
        }
    }
}

// Counts and extremes of the rows, which `sensor.parameters` holds in the
// order of `rowFields`.
void fillRowStatistics(SensorSummary& sensor, const SensorGroup& group, const std::vector<std::string_view>& rowFields,
                       const TelemetryParserProtocol& parser, const BarometricAltitudes& barometric) {
    std::vector<RowStatistics> statistics(rowFields.size());
    GroupFieldPlan plan(rowFields);
    // A barometric altitude the engine judges a glitch is no reading.
    const auto altitudeRow = std::find_if(rowFields.begin(), rowFields.end(), [](std::string_view field) {
        return equalsLowerASCII(field, "altitude");
    });
    const std::size_t noRow = rowFields.size();
    const std::size_t glitchRow = barometric.glitchCount() == 0 || altitudeRow == rowFields.end()
                                      ? noRow
                                      : static_cast<std::size_t>(altitudeRow - rowFields.begin());
    // One payload decoded into again and again, and a record with
    // the bytes of the one before it (sensors repeat a reading for
    // long stretches) adds that record's values again undecoded.
    SensorPayload payload;
    std::vector<std::uint8_t> lastBytes;
    bool lastKnown = false;
    std::vector<std::pair<std::size_t, double>> lastValues;
    group.forEachRecord([&](RecordView record) {
        const std::size_t skippedRow = glitchRow != noRow && barometric.isGlitch(record) ? glitchRow : noRow;
        const std::span<const std::uint8_t> bytes = parser.recordBytes(record);
        if (lastKnown && !bytes.empty() &&
            std::equal(bytes.begin(), bytes.end(), lastBytes.begin(), lastBytes.end())) {
            for (const auto& [row, value] : lastValues) {
                if (row != skippedRow) statistics[row].add(value);
            }
            return;
        }
        lastKnown = !bytes.empty();
        lastBytes.assign(bytes.begin(), bytes.end());
        lastValues.clear();
        if (!parser.parseSensorDataInto(record, payload)) return;
        if (!isReadingPayload(payload)) return;
        const auto* status = std::get_if<StandardTelemetryData>(&payload);
        for (const FieldFeed& feed : plan.feedsFor(payload)) {
            if (std::optional<double> value = fieldReading(payload, feed.field)) {
                if (feed.row != skippedRow) statistics[feed.row].add(*value);
                lastValues.emplace_back(feed.row, *value);
                if (!status) continue;
                if (std::optional<SignalUnit> unit = status->signalUnitOf(rowFields[feed.row])) {
                    statistics[feed.row].units.add(*unit);
                }
            }
        }
    });
    storeRowStatistics(sensor, statistics);
}

// The position rows of the GPS locations, from the fixes the track writers
// keep as points: a location without a fix, a jump to a place the model
// never was, or one replaced by the next of its timestamp is no position,
// and the altitude is the fix reading's (its thousands chosen as the tracks'
// are). Reading the fixes decodes the locations, so they are not decoded
// again for these rows.
void fillFixStatistics(SensorSummary& sensor, const SessionSensorIndex& sensors,
                       const std::vector<std::string_view>& rowFields, const TelemetryParserProtocol& parser,
                       UsableGPSJudge* judge) {
    std::vector<RowStatistics> statistics(rowFields.size());
    const std::vector<FieldFeed> feeds = fieldFeeds(rowFields, GPSLocationData::fields());
    std::vector<bool> altitudeRow(rowFields.size());
    for (std::size_t row = 0; row < rowFields.size(); ++row) altitudeRow[row] = equalsLowerASCII(rowFields[row], "altitude");
    forEachSessionFix(parser, sensors, [&](const TimedGPSLocation& location, const GPSFixReading& reading,
                                           bool superseded) {
        if (judge) judge->see(location, reading, superseded);
        if (superseded || !reading.isFix) return true;
        for (const FieldFeed& feed : feeds) {
            const std::optional<double> value =
                altitudeRow[feed.row] ? reading.altitude : fieldReading(location.location, feed.field);
            if (value) statistics[feed.row].add(*value);
        }
        return true;
    });
    storeRowStatistics(sensor, statistics);
}

SensorSummary summarizeSensorGroup(const SensorGroup& group, const SessionSensorIndex& sensors,
                                   std::optional<double> baseTime, const SessionSummaryInputs& inputs,
                                   std::optional<bool>* usableGPS) {
    SensorSummary sensor;
    sensor.sensorIDs = group.sensorIDs;
    sensor.sensorName = group.sensorName;
    sensor.configName = group.configName;
    sensor.recordCount = static_cast<int>(group.recordCount);
    setTimeSpans(sensor, group, baseTime);

    const std::string key = group.configName.toStdString();
    std::vector<std::string_view> rowFields;
    for (std::size_t p = 0; p < kSummaryParameters.size(); ++p) {
        const SummaryParameter& parameter = kSummaryParameters[p];
        if (parameter.sensor != key) continue;
        rowFields.push_back(parameter.field);
        sensor.parameters.push_back(inputs.rowNames ? (*inputs.rowNames)[p] : parameterRow(key, parameter.field, inputs));
    }
    if (!rowFields.empty() && inputs.parser) {
        if (group.sensorIDs == std::vector<std::uint8_t>{kGPSLocationSensorByte}) {
            std::optional<UsableGPSJudge> judge;
            if (usableGPS) judge.emplace(*inputs.parser, sensors);
            fillFixStatistics(sensor, sensors, rowFields, *inputs.parser, judge ? &*judge : nullptr);
            if (judge) *usableGPS = judge->usable();
        } else {
            const bool variometer = std::any_of(group.sensorIDs.begin(), group.sensorIDs.end(), [](std::uint8_t id) {
                return recordSensorType(id) == SensorType::variometer;
            });
            const BarometricAltitudes barometric =
                variometer ? sessionBarometricAltitudes(*inputs.parser, sensors) : BarometricAltitudes{};
            fillRowStatistics(sensor, group, rowFields, *inputs.parser, barometric);
        }
    }

    if (rowFields.empty() && key != "SESSION_START" && key != "ALT_ZERO") {
        ParameterSummary placeholder;
        placeholder.internalName = group.configName + QStringLiteral(".*");
        placeholder.systemName = QStringLiteral("—");
        placeholder.userName = group.sensorName;
        sensor.parameters.push_back(std::move(placeholder));
    }
    return sensor;
}

}  // namespace

std::vector<ParameterSummary> summaryRowNames(const SessionSummaryInputs& inputs) {
    std::vector<ParameterSummary> rows;
    rows.reserve(kSummaryParameters.size());
    for (const SummaryParameter& parameter : kSummaryParameters) {
        rows.push_back(parameterRow(std::string(parameter.sensor), parameter.field, inputs));
    }
    return rows;
}

SessionDataSummary computeSessionSummary(int sessionNumber, const SessionDataIndex& index,
                                         const SessionSummaryInputs& inputs) {
    auto entry = index.find(sessionNumber);
    if (entry == index.end()) {
        SessionDataSummary summary;
        summary.sessionNumber = sessionNumber;
        return summary;
    }
    return computeSessionSummary(sessionNumber, entry->second, inputs);
}

namespace {

SessionDataSummary summarizeSession(int sessionNumber, const SessionSensorIndex& sensors,
                                    const SessionSummaryInputs& inputs, std::optional<bool>* usableGPS) {
    SessionDataSummary summary;
    summary.sessionNumber = sessionNumber;
    const std::optional<double> baseTime = sessionBaseTime(sessionNumber, inputs.sessions);
    for (const SensorGroup& group : groupSensorsByConfigName(sensors, summary.totalRecords)) {
        summary.sensors.push_back(summarizeSensorGroup(group, sensors, baseTime, inputs, usableGPS));
    }
    return summary;
}

}  // namespace

SessionDataSummary computeSessionSummary(int sessionNumber, const SessionSensorIndex& sensors,
                                         const SessionSummaryInputs& inputs) {
    return summarizeSession(sessionNumber, sensors, inputs, nullptr);
}

SessionDataSummary computeSessionSummary(int sessionNumber, const SessionSensorIndex& sensors,
                                         const SessionSummaryInputs& inputs, std::optional<bool>& usableGPS) {
    usableGPS.reset();
    return summarizeSession(sessionNumber, sensors, inputs, &usableGPS);
}

}  // namespace veltrana::app

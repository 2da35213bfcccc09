#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "Core/Payloads/PayloadFields.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "model/session/SessionDataIndex.hpp"
#include "model/support/SummaryFormatting.hpp"

namespace veltrana {
class ConfigurationManager;
}

namespace veltrana::app {

struct ParameterSummary {
    QString internalName;  // "<sensor>.<field>", e.g. "ESC.RPM"
    QString systemName;
    QString userName;
    int updateCount = 0;
    std::optional<QString> minValue;
    std::optional<QString> maxValue;
    bool operator==(const ParameterSummary&) const = default;
};

// One sensor configuration name of a session; sensor bytes sharing the name
// (both RX telemetry bytes) are one summary.
struct SensorSummary {
    std::vector<std::uint8_t> sensorIDs;
    QString sensorName;
    QString configName;  // the identity
    int recordCount = 0;
    QString timeSpan;
    std::optional<QString> actualTimeSpan;
    std::vector<ParameterSummary> parameters;
    bool operator==(const SensorSummary&) const = default;
};

struct SessionDataSummary {
    int sessionNumber = 0;
    int totalRecords = 0;
    std::vector<SensorSummary> sensors;
    bool operator==(const SessionDataSummary&) const = default;
};

// What computeSessionSummary reads besides the index.
struct SessionSummaryInputs {
    // A view of the caller's list, which outlives the inputs: a log of tens
    // of thousands of sessions copied it for every summary asked.
    std::span<const TelemetrySessionProtocol* const> sessions;
    const TelemetryParserProtocol* parser = nullptr;      // none: no statistics
    const ConfigurationManager* configManager = nullptr;  // none: internal names stand as system names
    const std::map<QString, QString>* resolvedUserNames = nullptr;
    // Every row's names resolved beforehand (summaryRowNames) for many
    // sessions at once; none: each session resolves its own.
    const std::vector<ParameterSummary>* rowNames = nullptr;
};

// The names of every row the data summary can show, resolved through the
// inputs' configuration and user names, in the summary's own row order:
// resolving one name builds the configuration's whole mapping, which a log
// of many sessions asked for again for every row of every session.
std::vector<ParameterSummary> summaryRowNames(const SessionSummaryInputs& inputs);

// The data summary of one session. Decodes every record once.
SessionDataSummary computeSessionSummary(int sessionNumber, const SessionDataIndex& index,
                                         const SessionSummaryInputs& inputs);
// The same from the session's own entry of the index.
SessionDataSummary computeSessionSummary(int sessionNumber, const SessionSensorIndex& sensors,
                                         const SessionSummaryInputs& inputs);
// The same, settling in its pass over the session's fixes whether it has
// usable GPS (sessionHasUsableGPS's answer) into `usableGPS`; left empty
// when the summary reads no fixes.
SessionDataSummary computeSessionSummary(int sessionNumber, const SessionSensorIndex& sensors,
                                         const SessionSummaryInputs& inputs, std::optional<bool>& usableGPS);

}  // namespace veltrana::app

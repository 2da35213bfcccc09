#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Payloads/SensorPayload.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"

namespace veltrana::cli {

// A diagnostic option of the front end: print every record with its decoded
// payload so that decoding can be checked from outside. It is taken out of
// the arguments before the option handler sees them, so the handler's option
// table and usage text stay as they are.
inline constexpr std::string_view kDumpRecordsOption = "--dump-records";

// Text shown for a record whose payload does not decode (a session start, a
// radio input record numbered above 1).
inline constexpr std::string_view kNoPayloadText = "(no payload)";

// Removes the option from the arguments (program name first); true when it
// was there. A value following --prog-config or --tlm-config is a path and
// stays, even when it reads like the option.
bool takeDumpRecordsOption(std::vector<std::string>& arguments);

// "<session>, t=<session time>: <kind name>: <description>"
std::string dumpRecordLine(int sessionNumber, RecordView record,
                           const std::optional<SensorPayload>& payload);

// One line per record of every session, in file order, as console lines,
// decoded through the adapter as every other consumer decodes them.
void dumpRecords(const TelemetryParserProtocol& parser, OutputLogger& output);

}  // namespace veltrana::cli

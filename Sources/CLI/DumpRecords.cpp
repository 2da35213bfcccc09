/*
 * Takes the dump option out of the arguments and, in a separate later step, walks a log's
 * sessions, has the parser decode each record and logs the outcome as one line.
 */
#include "CLI/DumpRecords.hpp"

#include "CLI/LogOpening.hpp"

#include "Parsers/TLM/TLMRecord.hpp"


namespace veltrana::cli {

bool takeDumpRecordsOption(std::vector<std::string>& arguments) {
    bool found = false;
    std::vector<std::string> kept;
    kept.reserve(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (i > 0 && arg == kDumpRecordsOption) {
            found = true;
            continue;
        }
        kept.push_back(arg);
        // The value is copied along with its option, so the loop never tests it: of prog,
        // --tlm-config, --dump-records all three stay and the result is false. A path option in
        // last place has no value to copy.
        if (i > 0 && (arg == "--prog-config" || arg == "--tlm-config") && i + 1 < arguments.size()) {
            kept.push_back(arguments[++i]);
        }
    }
    arguments = std::move(kept);
    return found;
}

std::string dumpRecordLine(int sessionNumber, RecordView record,
                           const std::optional<SensorPayload>& payload) {
    std::string line = std::to_string(sessionNumber);
    line += ", t=";
    line += formatTimestamp(record.sessionTimestamp());
    line += ": ";
    line += sensorTypeName(record.sensorType());
    line += ": ";
    if (payload) {
        asSensorData(*payload).appendDescription(line);
    } else {
        line += kNoPayloadText;
    }
    return line;
}

void dumpRecords(const TelemetryParserProtocol& parser, OutputLogger& output) {
    // Asked first, so that nothing is decoded when console lines are not wanted.
    if (!output.wants(LogCategory::console)) return;
    forEachSession(parser, [&](const TelemetrySessionProtocol& session,
                               const SessionRecords& records) {
        for (RecordView record : records) {
            output.log(dumpRecordLine(session.sessionNumber(), *record, parser.parseSensorData(*record)),
                       LogCategory::console);
        }
    });
}

}  // namespace veltrana::cli

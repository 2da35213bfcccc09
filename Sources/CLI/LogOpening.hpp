#pragma once

#include <functional>
#include <memory>
#include <vector>
#include <optional>
#include <string>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Parsers/LogFormat.hpp"

namespace veltrana::cli {

// Reads a .TLM log and returns it behind the common telemetry interfaces.
// Throws the reader's DomainError ("TLMParser") or a FileSystemError.
std::shared_ptr<TelemetryParserProtocol> openTLMLog(const std::string& path,
                                                    const std::shared_ptr<OutputLogger>& output,
                                                    const std::shared_ptr<ConfigurationManager>& manager);

// Reads a log of any format with the reader the format table
// (Parsers/LogFormat.hpp) gives its extension. A failure
// is logged ("Failed to read <path>: …") and gives nothing.
std::shared_ptr<TelemetryParserProtocol> openLog(const std::string& path, const std::shared_ptr<OutputLogger>& output,
                                                 const std::shared_ptr<ConfigurationManager>& manager);

// Whether the log's file was cut or written over while it was read, so
// that what was read of it is not all the log's (see TLMParser::
// logChangedWhileRead): nothing read from it may stand as its outputs.
bool logChangedWhileRead(const TelemetryParserProtocol& log);
// The same once every byte read has been read again and compared with what
// was first read, unless nothing wrote to the log since it was opened
// (TLMParser::logChangedOnRecheck): a log written over and
// then grown shows only so. For the end of a run, after its last read.
bool logChangedOnRecheck(const TelemetryParserProtocol& log);

// The error line of such a log.
inline std::string logChangedSentence(const std::string& path) {
    return "The log changed while it was read: " + path;
}

// Calls `visit` with every session and its own records, in log order. TLMX
// sessions may share a number, so they are not looked up by number there.
void forEachSession(const TelemetryParserProtocol& log,
                    const std::function<void(const TelemetrySessionProtocol&,
                                             const SessionRecords&)>& visit);

// One console line per session, so that what was read is visible.
void printSessionLines(const TelemetryParserProtocol& log, OutputLogger& output);

}  // namespace veltrana::cli

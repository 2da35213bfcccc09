#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/InputHandler.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/WallClock.hpp"
#include "Generators/Common/SessionExport.hpp"

namespace veltrana::cli {

// Which files --export-tlmx, --export-gpx and --export-kml ask for.
struct ExportSelection {
    bool tlmx = false;
    bool gpx = false;
    bool kml = false;

    bool any() const { return tlmx || gpx || kml; }
    // In the order each session's files are written.
    std::vector<SessionFileFormat> formats() const;
    static ExportSelection from(const InputHandler& input) {
        return ExportSelection{input.exportTLMX, input.exportGPX, input.exportKML};
    }
};

// Takes away a file written from a log that changed while it was read,
// with an error line naming it.
void removeExport(const std::string& path, OutputLogger& output);

// What the exports of one run did, gathered over all of them for the
// run's closing lines.
struct ExportTally {
    // Every file written, so that a log found changed at the end takes
    // them all away again.
    std::vector<std::string> written;
    // The sessions with records the per-log configuration left out.
    std::vector<SkippedSession> skipped;
};

// The last lines of a log's run, after its last read. Every byte read is
// read once more and compared with what was first read, unless nothing has
// written to the log since it was opened (BlockReader::recheck): a log
// written over and grown meanwhile looks, by its size alone, like one still
// being recorded. Then every file in `tally` is removed with the error line of a
// changed log, and the answer is false. Otherwise the sessions the exports
// left out are named, last, where a pilot or a script looks for the outcome.
bool closeExports(const TelemetryParserProtocol& log, const std::string& logPath, const ExportTally& tally,
                  OutputLogger& output);

// Writes the selected files beside the log for every session the per-log
// configuration leaves enabled, with the window's loop and lines
// (Generators/Common/SessionExport.hpp); the result is false when any file
// failed. `tapFor` gives the reader to ride along each session's GPX
// track (SessionExportRequest::tapFor).
bool exportSessions(const std::shared_ptr<TelemetryParserProtocol>& parser, const std::string& logPath,
                    const ExportSelection& selection, const std::shared_ptr<ConfigurationManager>& manager,
                    OutputLogger& output, const WallClock& clock = systemTimeNow,
                    std::function<SessionRecordTap*(int sessionNumber)> tapFor = {}, ExportTally* tally = nullptr);

// --export-csv: the CSV file of every session the per-log configuration
// leaves enabled, beside the log, through the same export. The CSV writer
// words its own progress; a file that fails gets "Failed to write <path>:
// <what>". False when a file could not be written.
bool exportSessionsCSV(const std::shared_ptr<TelemetryParserProtocol>& parser, const std::string& logPath,
                       OutputLogger& output, const std::shared_ptr<ConfigurationManager>& manager,
                       ExportTally* tally = nullptr);

}  // namespace veltrana::cli

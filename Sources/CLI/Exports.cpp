/*
 * Runs the session exports of one log and takes their files away again when the log turns out to
 * have changed meanwhile. Both export functions fill a request, hook into its per-file callback
 * and hand it to the shared export loop. Written paths and skipped sessions gather in the caller's
 * tally, which can span both calls. closeExports works from that tally, so it comes after the last
 * read of the log.
 */
#include "CLI/Exports.hpp"

#include "CLI/LogOpening.hpp"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>
#include <string_view>

namespace veltrana::cli {
namespace {

// Scripts rely on the names, so a file under one is written over; the run
// says so, once the file is in place. A file written while the log changed
// on disk may hold what was never the log: it is taken away again.
void followWrittenFiles(SessionExportRequest& request, const TelemetryParserProtocol& log, OutputLogger& output,
                        ExportTally* tally) {
    // The callback holds references to the log and the output, so the request must not outlive
    // either; both callers keep it local to the call. A file removed here stays out of the tally
    // and gets no line about a replacement.
    request.fileDone = [&output, &log, tally](const SessionFileOutcome& file) {
        if (file.written && logChangedWhileRead(log)) {
            removeExport(file.path, output);
            return;
        }
        if (file.written && tally) tally->written.push_back(file.path);
        if (file.replaced) output.log("Replaced " + file.path, LogCategory::info);
    };
}

bool tallied(const SessionExportSummary& summary, ExportTally* tally) {
    if (tally) {
        for (const SkippedSession& session : summary.skipped) noteSkippedSession(tally->skipped, session);
    }
    return summary.ok;
}

}  // namespace

void removeExport(const std::string& path, OutputLogger& output) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    output.log("Removed " + path + " (the log changed while it was read)", LogCategory::error);
}

std::vector<SessionFileFormat> ExportSelection::formats() const {
    std::vector<SessionFileFormat> formats;
    if (tlmx) formats.push_back(SessionFileFormat::tlmx);
    if (gpx) formats.push_back(SessionFileFormat::gpx);
    if (kml) formats.push_back(SessionFileFormat::kml);
    return formats;
}

bool exportSessions(const std::shared_ptr<TelemetryParserProtocol>& parser, const std::string& logPath,
                    const ExportSelection& selection, const std::shared_ptr<ConfigurationManager>& manager,
                    OutputLogger& output, const WallClock& clock,
                    std::function<SessionRecordTap*(int sessionNumber)> tapFor, ExportTally* tally) {
    // Having nothing to export is no failure.
    if (!parser || !selection.any()) return true;
    SessionExportRequest request;
    request.logPath = logPath;
    request.formats = selection.formats();
    // Borrowed pointer, null without a manager; the caller's shared_ptr keeps it alive through the
    // call.
    request.configuration = manager.get();
    request.clock = clock;
    request.tapFor = std::move(tapFor);
    followWrittenFiles(request, *parser, output, tally);
    // The first argument is the parser itself, not a shared_ptr, which selects the export loop's
    // overload instead of calling this function again.
    return tallied(exportSessions(*parser, request, output), tally);
}

bool exportSessionsCSV(const std::shared_ptr<TelemetryParserProtocol>& parser, const std::string& logPath,
                       OutputLogger& output, const std::shared_ptr<ConfigurationManager>& manager,
                       ExportTally* tally) {
    if (!parser) return true;
    SessionExportRequest request;
    request.logPath = logPath;
    request.formats = {SessionFileFormat::csv};
    request.configuration = manager.get();
    followWrittenFiles(request, *parser, output, tally);
    // The CSV writer's own lines say what it writes and what it wrote.
    request.announceFile = [](std::string_view, int) {};
    request.announceSaved = [](const SessionFileOutcome&) {};
    request.logFailure = [&output](const SessionFileOutcome& file, const std::exception& failure) {
        output.log("Failed to write " + file.path + ": " + failure.what(), LogCategory::error);
    };
    return tallied(exportSessions(*parser, request, output), tally);
}

bool closeExports(const TelemetryParserProtocol& log, const std::string& logPath, const ExportTally& tally,
                  OutputLogger& output) {
    // A changed log ends here: the tallied files are removed and the skipped sessions go unnamed.
    if (logChangedOnRecheck(log)) {
        for (const std::string& written : tally.written) removeExport(written, output);
        output.log(logChangedSentence(logPath), LogCategory::error);
        return false;
    }
    if (!tally.skipped.empty()) {
        std::string sentence = skippedSessionsSentence(tally.skipped);
        // Overwrites the first character so the line starts with a capital; the sentence must not
        // be empty and must begin with that letter.
        sentence[0] = 'S';
        output.log(sentence, LogCategory::warning);
    }
    return true;
}

}  // namespace veltrana::cli

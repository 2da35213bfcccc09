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
void followWrittenFiles(SessionExportRequest& request, const TelemetryParserProtocol& log, OutputLogger& output) {
    request.fileDone = [&output, &log](const SessionFileOutcome& file) {
        if (file.written && logChangedWhileRead(log)) {
            std::error_code ignored;
            std::filesystem::remove(file.path, ignored);
            output.log("Removed " + file.path + " (the log changed while it was read)", LogCategory::error);
            return;
        }
        if (file.replaced) output.log("Replaced " + file.path, LogCategory::info);
    };
}

}  // namespace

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
                    std::function<SessionRecordTap*(int sessionNumber)> tapFor) {
    if (!parser || !selection.any()) return true;
    SessionExportRequest request;
    request.logPath = logPath;
    request.formats = selection.formats();
    request.configuration = manager.get();
    request.clock = clock;
    request.tapFor = std::move(tapFor);
    followWrittenFiles(request, *parser, output);
    return exportSessions(*parser, request, output).ok;
}

bool exportSessionsCSV(const std::shared_ptr<TelemetryParserProtocol>& parser, const std::string& logPath,
                       OutputLogger& output, const std::shared_ptr<ConfigurationManager>& manager) {
    if (!parser) return true;
    SessionExportRequest request;
    request.logPath = logPath;
    request.formats = {SessionFileFormat::csv};
    request.configuration = manager.get();
    followWrittenFiles(request, *parser, output);
    // The CSV writer's own lines say what it writes and what it wrote.
    request.announceFile = [](std::string_view, int) {};
    request.announceSaved = [](const SessionFileOutcome&) {};
    request.logFailure = [&output](const SessionFileOutcome& file, const std::exception& failure) {
        output.log("Failed to write " + file.path + ": " + failure.what(), LogCategory::error);
    };
    return exportSessions(*parser, request, output).ok;
}

}  // namespace veltrana::cli

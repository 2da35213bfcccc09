#include "CLI/Exports.hpp"

namespace veltrana::cli {

std::vector<SessionFileFormat> ExportSelection::formats() const {
    std::vector<SessionFileFormat> formats;
    if (tlmx) formats.push_back(SessionFileFormat::tlmx);
    if (gpx) formats.push_back(SessionFileFormat::gpx);
    if (kml) formats.push_back(SessionFileFormat::kml);
    return formats;
}

bool exportSessions(const std::shared_ptr<TelemetryParserProtocol>& parser, const std::string& logPath,
                    const ExportSelection& selection, const std::shared_ptr<ConfigurationManager>& manager,
                    OutputLogger& output, const WallClock& clock) {
    if (!parser || !selection.any()) return true;
    SessionExportRequest request;
    request.logPath = logPath;
    request.formats = selection.formats();
    request.enables = manager.get();
    request.clock = clock;
    return exportSessions(*parser, request, output).ok;
}

}  // namespace veltrana::cli

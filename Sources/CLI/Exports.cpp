#include "CLI/Exports.hpp"

#include <exception>
#include <filesystem>
#include <functional>

#include "Generators/GPX/GPXGenerator.hpp"
#include "Generators/KML/KMLGenerator.hpp"
#include "Generators/TLMX/TLMXGenerator.hpp"

namespace fs = std::filesystem;

namespace veltrana::cli {

bool skipsSessionOutput(const ConfigurationManager* manager, int sessionNumber, OutputLogger& output) {
    if (!manager) return false;
    const char* reason = !manager->isSessionEnabled(sessionNumber)         ? "sessionEnable is false"
                         : !manager->isSessionOutputEnabled(sessionNumber) ? "outputEnable is false"
                                                                           : nullptr;
    if (!reason) return false;
    output.log("Skipping session " + std::to_string(sessionNumber) + " (" + reason + ")", LogCategory::info);
    return true;
}

std::string exportPath(const std::string& logPath, int sessionNumber, const std::string& extension) {
    const fs::path log(logPath);
    const std::string name = log.stem().string() + "_session" + std::to_string(sessionNumber) + "." + extension;
    return (log.parent_path() / name).string();
}

bool exportSessions(const std::shared_ptr<TelemetryParserProtocol>& parser, const std::string& logPath,
                    const ExportSelection& selection, const std::shared_ptr<ConfigurationManager>& manager,
                    OutputLogger& output, const WallClock& clock) {
    if (!parser || !selection.any()) return true;
    const std::string sourceFile = fs::path(logPath).filename().string();
    const WallClock logWritten = fileWrittenClock(logPath);
    bool ok = true;

    // One file: a "Generating" line, the writer, and what became of it.
    const auto write = [&](const char* format, const char* extension, int number,
                           const std::function<bool(const std::string&)>& writer) {
        const std::string path = exportPath(logPath, number, extension);
        output.log(std::string("Generating ") + format + " for session " + std::to_string(number) + "...",
                   LogCategory::info);
        try {
            if (writer(path)) output.log("  Saved to: " + fs::path(path).filename().string(), LogCategory::success);
        } catch (const std::exception& e) {
            output.log(std::string("  Export failed: ") + e.what(), LogCategory::error);
            ok = false;
        }
    };

    for (const TelemetrySessionProtocol* session : parser->sessions()) {
        const int number = session->sessionNumber();
        if (skipsSessionOutput(manager.get(), number, output)) continue;
        if (selection.tlmx) {
            write("TLMX", "tlmx", number, [&](const std::string& path) {
                TLMXGenerator::generateTLMX(*parser, sourceFile, std::nullopt, std::vector<int>{number}, path, clock);
                return true;
            });
        }
        if (selection.gpx) {
            write("GPX", "gpx", number, [&](const std::string& path) {
                return GPXGenerator::exportSession(*parser, *session, path, output, std::nullopt, logWritten);
            });
        }
        if (selection.kml) {
            write("KML", "kml", number, [&](const std::string& path) {
                return KMLGenerator::exportSession(*parser, *session, path, output, std::nullopt, logWritten);
            });
        }
    }
    return ok;
}

}  // namespace veltrana::cli

#pragma once

#include <memory>
#include <string>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/InputHandler.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/WallClock.hpp"

namespace veltrana::cli {

// Which files --export-tlmx, --export-gpx and --export-kml ask for.
struct ExportSelection {
    bool tlmx = false;
    bool gpx = false;
    bool kml = false;

    bool any() const { return tlmx || gpx || kml; }
    static ExportSelection from(const InputHandler& input) {
        return ExportSelection{input.exportTLMX, input.exportGPX, input.exportKML};
    }
};

// True, after a "Skipping session N (...)" line, when the configuration
// disables the session or its output; every export asks this the same way.
bool skipsSessionOutput(const ConfigurationManager* manager, int sessionNumber, OutputLogger& output);

// "<log name>_session<N>.<extension>" in the log's folder.
std::string exportPath(const std::string& logPath, int sessionNumber, const std::string& extension);

// Writes the selected files for every session of the log that is enabled
// and has its output enabled in the per-log configuration (both count as
// enabled without a configuration manager); other sessions get a
// "Skipping session" line. Works on any reader behind the common interface.
// A session without GPS gives no GPX or KML file (the writers warn). A file
// that cannot be written is reported and the others are still written;
// the result is false when any file failed.
bool exportSessions(const std::shared_ptr<TelemetryParserProtocol>& parser, const std::string& logPath,
                    const ExportSelection& selection, const std::shared_ptr<ConfigurationManager>& manager,
                    OutputLogger& output, const WallClock& clock = systemTimeNow);

}  // namespace veltrana::cli

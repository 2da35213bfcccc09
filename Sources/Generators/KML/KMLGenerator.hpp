#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/WallClock.hpp"
#include "Generators/Common/GPSExtractor.hpp"
#include "Generators/Common/GeneratorMetadata.hpp"
#include "Generators/Common/SessionAltitudeData.hpp"

namespace veltrana {

// Writes one session's GPS track as a KML 2.2 document: a red flight path
// at absolute altitude and green start and end placemarks.
class KMLGenerator {
public:
    KMLGenerator() = delete;

    static constexpr const char* kNamespace = "http://www.opengis.net/kml/2.2";
    static constexpr const char* kExtensionNamespace = "http://www.google.com/kml/ext/2.2";
    static constexpr const char* kWaypointIcon = "https://maps.google.com/mapfiles/kml/shapes/placemark_circle.png";

    // Writes the file atomically (replacing the destination) and returns
    // true, or, when the session has no usable fix, logs a warning, writes
    // nothing and returns false. Throws FileWriteError when the file cannot
    // be written and std::filesystem::filesystem_error when the written
    // file cannot be looked at. `logWritten` tells when the log file was
    // last written, which dates a track whose log has no date (TrackClock).
    static bool exportSession(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
                              const std::string& path, OutputLogger& output,
                              const std::optional<SessionAltitudeData>& altitudeData = std::nullopt,
                              const WallClock& logWritten = systemTimeNow);

    static std::string generateKML(const std::vector<GPSTrackPoint>& trackPoints, const GeneratorMetadata& metadata);
    // The same document, handed on in blocks as it is written.
    static void writeKML(TextBlocks& out, const std::vector<GPSTrackPoint>& trackPoints,
                         const GeneratorMetadata& metadata);

    // The document's parts: everything before the flight path's first
    // point, one point of it, and what follows its last (the start and end
    // placemarks for the points given). The path spans `begin` to `end`, the
    // times of its first and last points.
    static void appendOpening(std::string& out, const GeneratorMetadata& metadata, Instant begin, Instant end);
    static void appendPathPoint(std::string& out, const GPSTrackPoint& point);
    static void appendClosing(std::string& out, const GPSTrackPoint* start, const GPSTrackPoint* end);

    // One placemark; appended to `out`.
    static void generateWaypoint(std::string& out, const GPSTrackPoint& point, const std::string& name,
                                 const std::string& description);
};

}  // namespace veltrana

#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/WallClock.hpp"
#include "Generators/Common/GPSExtractor.hpp"
#include "Generators/Common/SessionRecordTap.hpp"
#include "Generators/Common/SessionAltitudeData.hpp"

namespace veltrana {

// Writes one session's GPS track as a GPX 1.1 file: one track, one segment.
// Speed and course, which GPX 1.1 has no element for, go into each point's
// extensions as the Garmin TrackPointExtension v2 "speed" and "course".
class GPXGenerator {
public:
    GPXGenerator() = delete;

    static constexpr const char* kNamespace = "http://www.topografix.com/GPX/1/1";
    static constexpr const char* kSchemaLocation = "http://www.topografix.com/GPX/1/1/gpx.xsd";
    static constexpr const char* kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";
    static constexpr const char* kTrackPointExtensionNamespace =
        "http://www.garmin.com/xmlschemas/TrackPointExtension/v2";

    // Same fields as the engine's track point.
    using TrackPoint = GPSTrackPoint;

    // Writes the file atomically (replacing the destination) and returns
    // true, or, when the session has no usable fix, logs a warning, writes
    // nothing and returns false. Throws FileWriteError when the file cannot
    // be written and std::filesystem::filesystem_error when the written
    // file cannot be looked at. `logWritten` tells when the log file was
    // last written, which dates a track whose log has no date (TrackClock).
    // `tap`, when given, rides along the track's reading of the session's
    // records (SessionRecordTap); it is finished once every record was
    // read, whether a file comes of them or not.
    static bool exportSession(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
                              const std::string& path, OutputLogger& output,
                              const std::optional<SessionAltitudeData>& altitudeData = std::nullopt,
                              const WallClock& logWritten = systemTimeNow, SessionRecordTap* tap = nullptr);

    // The track as this writer pairs it: by record timestamp (the last of
    // several records with one timestamp wins), logging its counts.
    static std::vector<TrackPoint> extractTrackPoints(const TelemetryParserProtocol& parser,
                                                      const TelemetrySessionProtocol& session,
                                                      const std::optional<SessionAltitudeData>& altitudeData,
                                                      OutputLogger& output,
                                                      const WallClock& logWritten = systemTimeNow);

    // (name, description)
    static std::pair<std::string, std::string> generateMetadata(const TelemetrySessionProtocol& session,
                                                                const std::optional<SessionAltitudeData>& altitudeData);

    // `metadataTime` is the document's own time: its first point's.
    static std::string generateGPX(const std::vector<TrackPoint>& trackPoints,
                                   const std::pair<std::string, std::string>& metadata, Instant metadataTime);
    // The same document, handed on in blocks as it is written.
    static void writeGPX(TextBlocks& out, const std::vector<TrackPoint>& trackPoints,
                         const std::pair<std::string, std::string>& metadata, Instant metadataTime);

    // The document's parts: everything before the first point, one point,
    // everything after the last.
    static void appendOpening(std::string& out, const std::pair<std::string, std::string>& metadata,
                              Instant metadataTime);
    static void appendTrackPoint(std::string& out, const TrackPoint& point);
    static void appendClosing(std::string& out);
};

}  // namespace veltrana

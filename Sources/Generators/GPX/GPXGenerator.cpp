#include "Generators/GPX/GPXGenerator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "Core/Payloads/GPSAltitude.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/DecimalText.hpp"
#include "Core/Support/Format.hpp"
#include "Core/Support/XMLText.hpp"
#include "Generators/Common/GeneratorMetadata.hpp"
#include "Generators/Common/TrackMetadataTime.hpp"

namespace veltrana {
namespace {

// Entries with a timestamp of their own; of several sharing one, the last
// (what a map filled in record order would hold).
template <typename Timed>
bool supersededAt(const std::vector<Timed>& items, std::size_t i) {
    return i + 1 < items.size() && items[i + 1].ticks == items[i].ticks;
}

template <typename Timed>
std::size_t distinctTimestamps(const std::vector<Timed>& items) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < items.size(); ++i) count += supersededAt(items, i) ? 0 : 1;
    return count;
}

}  // namespace

std::vector<GPXGenerator::TrackPoint> GPXGenerator::extractTrackPoints(
    const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
    const std::optional<SessionAltitudeData>& altitudeData, OutputLogger& output, const WallClock& clock) {
    const SessionRecords records = parser.getSessionRecords(session.sessionNumber());
    output.log("  Extracting GPS track points from " + std::to_string(records.size()) + " total records...",
               LogCategory::debug);

    const SessionGPSFixes fixes = readSessionGPSFixes(parser, records);
    for (std::uint32_t ticks : fixes.failedLocationTicks) {
        output.log("    Failed to parse GPS location record at timestamp " + std::to_string(ticks), LogCategory::debug);
    }
    const std::size_t locationRecords = fixes.locationRecords;
    const std::size_t statusRecords = fixes.statusRecords;
    const std::size_t failures = fixes.failures;
    const std::size_t locationCount = distinctTimestamps(fixes.locations);

    output.log("  Found " + std::to_string(locationRecords) + " gpsLocation sensor records, " +
                   std::to_string(statusRecords) + " gpsStatus sensor records",
               LogCategory::debug);
    if (failures > 0) {
        output.log("  WARNING: Failed to parse " + std::to_string(failures) + " GPS sensor data records",
                   LogCategory::warning);
    }
    output.log("  Successfully parsed " + std::to_string(locationCount) + " GPS location records, " +
                   std::to_string(distinctTimestamps(fixes.statuses)) + " GPS status records",
               LogCategory::debug);
    output.log("  Processing " + std::to_string(locationCount) + " GPS timestamps...", LogCategory::debug);
    if (altitudeData && altitudeData->gpsCalibration) {
        const AltitudeCalibration& calibration = *altitudeData->gpsCalibration;
        output.log("  Using calibrated GPS elevation (AGL) from central data model", LogCategory::debug);
        output.log("  GPS calibration: " + std::string(description(calibration.method)) + ", correction: " +
                       fixedDecimal(calibration.correctionMeters, 1) + "m",
                   LogCategory::debug);
    }

    std::vector<TrackPoint> points;
    if (!fixes.locations.empty()) {
        points.reserve(locationCount);
        const Instant now = clock();
        const double last = fixes.locations.back().ticks / 100.0;
        const TrackElevationResolver resolver(altitudeData);
        std::size_t skipped = 0;
        std::size_t offTheGlobe = 0;
        for (std::size_t i = 0; i < fixes.locations.size(); ++i) {
            if (supersededAt(fixes.locations, i)) continue;
            const TimedGPSLocation& location = fixes.locations[i];
            const GPSFixReading& reading = fixes.readings[i];
            if (!reading.isFix) {
                const GPSLocationData& fix = location.location;
                const bool inRange = std::isfinite(fix.latitude) && std::isfinite(fix.longitude) &&
                                     isOnTheGlobe(fix.latitude, fix.longitude);
                ++(inRange ? skipped : offTheGlobe);
                continue;
            }
            points.push_back(makeTrackPoint(location.location, reading, location.ticks / 100.0, now, last, resolver));
        }
        if (skipped > 0) {
            output.log("  Skipped " + std::to_string(skipped) + " GPS points with invalid (0,0) coordinates",
                       LogCategory::debug);
        }
        if (offTheGlobe > 0) {
            output.log("  Skipped " + std::to_string(offTheGlobe) + " GPS points with coordinates out of range",
                       LogCategory::debug);
        }
    }
    output.log("  Created " + std::to_string(points.size()) + " GPS track points", LogCategory::debug);
    return points;
}

std::pair<std::string, std::string> GPXGenerator::generateMetadata(
    const TelemetrySessionProtocol& session, const std::optional<SessionAltitudeData>& altitudeData) {
    const std::string number = std::to_string(session.sessionNumber());
    const std::string modelType = session.modelType();
    std::string description = "Telemetry data from " + modelType;
    description += "\nBind Info: " + session.bindInfo();
    description += "\nSession: " + number;
    if (altitudeData && altitudeData->gpsCalibration) {
        description += '\n';
        description += calibrationDescriptionLine("GPS Elevation", *altitudeData->gpsCalibration);
    }
    if (altitudeData && altitudeData->barometricCalibration) {
        description += '\n';
        description += calibrationDescriptionLine("Barometric Altitude", *altitudeData->barometricCalibration);
    }
    description += "\nGenerated by KorvessaRC";
    return {trackDocumentName(session.sessionNumber(), session.modelName(), modelType), description};
}

std::string GPXGenerator::generateGPX(const std::vector<TrackPoint>& trackPoints,
                                      const std::pair<std::string, std::string>& metadata, Instant metadataTime) {
    TextBlocks blocks;
    blocks.text().reserve(1024 + trackPoints.size() * 330);
    writeGPX(blocks, trackPoints, metadata, metadataTime);
    return std::move(blocks.text());
}

void GPXGenerator::writeGPX(TextBlocks& blocks, const std::vector<TrackPoint>& trackPoints,
                            const std::pair<std::string, std::string>& metadata, Instant metadataTime) {
    std::string& out = blocks.text();
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<gpx version=\"1.1\" \n";
    out += "     creator=\"KorvessaRC\" \n";
    out += "     xmlns=\"";
    out += kNamespace;
    out += "\"\n     xmlns:xsi=\"";
    out += kSchemaInstanceNamespace;
    out += "\"\n     xmlns:gpxtpx=\"";
    out += kTrackPointExtensionNamespace;
    out += "\"\n     xsi:schemaLocation=\"";
    out += kNamespace;
    out += ' ';
    out += kSchemaLocation;
    out += "\">\n";
    out += "  <metadata>\n    <name>";
    appendXMLEscaped(out, metadata.first);
    out += "</name>\n    <desc>";
    appendXMLEscaped(out, metadata.second);
    out += "</desc>\n    <time>";
    appendISO8601(out, metadataTime, true);
    out += "</time>\n  </metadata>\n";
    out += "  <trk>\n    <name>";
    appendXMLEscaped(out, metadata.first);
    out += "</name>\n    <type>RC Aircraft Flight</type>\n    <trkseg>\n";
    for (const TrackPoint& point : trackPoints) {
        out += "      <trkpt lat=\"";
        appendFixed(out, point.latitude, 8);
        out += "\" lon=\"";
        // GPX takes the date line as -180 only.
        appendFixed(out, point.longitude == 180.0 ? -180.0 : point.longitude, 8);
        out += "\">\n";
        if (point.elevation) {
            out += "        <ele>";
            appendFixed(out, *point.elevation, 1);
            out += "</ele>\n";
        }
        out += "        <time>";
        appendISO8601(out, point.timestamp, true);
        out += "</time>\n";
        if (point.satellites) {
            out += "        <sat>";
            appendInteger(out, *point.satellites);
            out += "</sat>\n";
        }
        if (point.hdop) {
            out += "        <hdop>";
            appendFixed(out, *point.hdop, 1);
            out += "</hdop>\n";
        }
        if (point.speed || point.course) {
            out += "        <extensions>\n          <gpxtpx:TrackPointExtension>\n";
            if (point.speed) {
                out += "            <gpxtpx:speed>";
                appendFixed(out, *point.speed, 2);
                out += "</gpxtpx:speed>\n";
            }
            if (point.course) {
                out += "            <gpxtpx:course>";
                appendFixed(out, *point.course, 1);
                out += "</gpxtpx:course>\n";
            }
            out += "          </gpxtpx:TrackPointExtension>\n        </extensions>\n";
        }
        out += "      </trkpt>\n";
        blocks.spill();
    }
    out += "    </trkseg>\n  </trk>\n</gpx>\n";
}

bool GPXGenerator::exportSession(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
                                 const std::string& path, OutputLogger& output,
                                 const std::optional<SessionAltitudeData>& altitudeData, const WallClock& clock) {
    const int number = session.sessionNumber();
    output.log("Generating GPX file for session " + std::to_string(number) + "...", LogCategory::info);
    const std::vector<TrackPoint> points = extractTrackPoints(parser, session, altitudeData, output, clock);
    if (points.empty()) {
        output.log("Warning: No GPS data found in session " + std::to_string(number), LogCategory::warning);
        return false;
    }
    const auto metadata = generateMetadata(session, altitudeData);
    const Instant metadataTime = trackMetadataTime(parser, session, points.front().timestamp);
    AtomicFileWriter::write(path, [&](TextBlocks& blocks) { writeGPX(blocks, points, metadata, metadataTime); });
    const std::uintmax_t size = std::filesystem::file_size(path);
    output.log("\u2713 GPX file created: " + std::filesystem::path(path).filename().string() + " (" +
                   fixedDecimal(static_cast<double>(size) / 1024.0, 1) + " KB, " + std::to_string(points.size()) +
                   " points)",
               LogCategory::info);
    return true;
}

}  // namespace veltrana

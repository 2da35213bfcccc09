#include "Generators/KML/KMLGenerator.hpp"

#include <cstdint>
#include <filesystem>

#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/DecimalText.hpp"
#include "Core/Support/XMLText.hpp"

namespace veltrana {
namespace {

// "lon,lat,ele" as KML coordinates take them.
void appendCoordinates(std::string& out, const GPSTrackPoint& point) {
    appendFixed(out, point.longitude, 8);
    out += ',';
    appendFixed(out, point.latitude, 8);
    out += ',';
    appendFixed(out, point.elevation.value_or(0.0), 1);
}

void appendElement(std::string& out, const char* indent, const char* name, std::string_view text) {
    out += indent;
    out += '<';
    out += name;
    out += '>';
    appendXMLEscaped(out, text);
    out += "</";
    out += name;
    out += ">\n";
}

}  // namespace

void KMLGenerator::generateWaypoint(std::string& out, const GPSTrackPoint& point, const std::string& name,
                                    const std::string& description) {
    std::string text = description;
    if (point.speed) {
        text += "\nSpeed: ";
        appendFixed(text, *point.speed / kMetresPerSecondPerKnot, 1);
        text += " knots";
    }
    if (point.satellites) text += "\nSatellites: " + std::to_string(*point.satellites);
    text += "\nTime: ";
    appendISO8601(text, point.timestamp, true);

    out += "  <Placemark>\n";
    appendElement(out, "    ", "name", name);
    appendElement(out, "    ", "description", text);
    out += "    <styleUrl>#waypointStyle</styleUrl>\n";
    out += "    <Point>\n      <coordinates>";
    appendCoordinates(out, point);
    out += "</coordinates>\n    </Point>\n  </Placemark>\n";
}

std::string KMLGenerator::generateKML(const std::vector<GPSTrackPoint>& trackPoints, const GeneratorMetadata& metadata) {
    TextBlocks blocks;
    blocks.text().reserve(4096 + trackPoints.size() * 48);
    writeKML(blocks, trackPoints, metadata);
    return std::move(blocks.text());
}

void KMLGenerator::writeKML(TextBlocks& blocks, const std::vector<GPSTrackPoint>& trackPoints,
                            const GeneratorMetadata& metadata) {
    std::string& out = blocks.text();
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<kml xmlns=\"";
    out += kNamespace;
    out += "\" xmlns:gx=\"";
    out += kExtensionNamespace;
    out += "\">\n<Document>\n";
    appendElement(out, "  ", "name", metadata.exportName());
    appendElement(out, "  ", "description", metadata.exportDescription());
    out +=
        "  <Style id=\"trackStyle\">\n"
        "    <LineStyle>\n"
        "      <color>ff0000ff</color>\n"
        "      <width>3</width>\n"
        "    </LineStyle>\n"
        "  </Style>\n"
        "  \n"
        "  <Style id=\"waypointStyle\">\n"
        "    <IconStyle>\n"
        "      <color>ff00ff00</color>\n"
        "      <scale>0.8</scale>\n"
        "      <Icon>\n"
        "        <href>";
    out += kWaypointIcon;
    out +=
        "</href>\n"
        "      </Icon>\n"
        "    </IconStyle>\n"
        "  </Style>\n"
        "  <Placemark>\n"
        "    <name>Flight Path</name>\n"
        "    <description>RC Aircraft Flight Track</description>\n"
        "    <styleUrl>#trackStyle</styleUrl>\n"
        "    <LineString>\n"
        "      <extrude>0</extrude>\n"
        "      <tessellate>1</tessellate>\n"
        "      <altitudeMode>absolute</altitudeMode>\n"
        "      <coordinates>\n";
    for (const GPSTrackPoint& point : trackPoints) {
        out += "        ";
        appendCoordinates(out, point);
        out += '\n';
        blocks.spill();
    }
    out +=
        "      </coordinates>\n"
        "    </LineString>\n"
        "  </Placemark>\n";
    if (!trackPoints.empty()) {
        generateWaypoint(out, trackPoints.front(), "Start", "Flight start point");
        if (trackPoints.size() >= 2) generateWaypoint(out, trackPoints.back(), "End", "Flight end point");
    }
    out += "</Document>\n</kml>\n";
}

bool KMLGenerator::exportSession(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
                                 const std::string& path, OutputLogger& output,
                                 const std::optional<SessionAltitudeData>& altitudeData, const WallClock& clock) {
    const int number = session.sessionNumber();
    output.log("Generating KML file for session " + std::to_string(number) + "...", LogCategory::info);
    const std::vector<GPSTrackPoint> points = GPSExtractor::extractTrackPoints(parser, session, altitudeData, clock);
    if (points.empty()) {
        output.log("Warning: No GPS data found in session " + std::to_string(number), LogCategory::warning);
        return false;
    }
    const GeneratorMetadata metadata(session, altitudeData);
    if (altitudeData && altitudeData->gpsCalibration) {
        const AltitudeCalibration& calibration = *altitudeData->gpsCalibration;
        output.log("  Using calibrated GPS elevation (AGL): " + std::string(description(calibration.method)) +
                       ", correction: " + fixedDecimal(calibration.correctionMeters, 1) + "m",
                   LogCategory::debug);
    }
    AtomicFileWriter::write(path, [&](TextBlocks& blocks) { writeKML(blocks, points, metadata); });
    const std::uintmax_t size = std::filesystem::file_size(path);
    output.log("\u2713 KML file created: " + std::filesystem::path(path).filename().string() + " (" +
                   fixedDecimal(static_cast<double>(size) / 1024.0, 1) + " KB, " + std::to_string(points.size()) +
                   " points)",
               LogCategory::info);
    return true;
}

}  // namespace veltrana

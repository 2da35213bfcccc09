/*
 * Turns the GPS fixes of one session into KML text and writes it to disk. The document is always
 * put together in the same order: an opening that stops inside the coordinates element, one line
 * per point, then a closing that ends the path and adds the placemarks. When the records are in
 * time order, the export reads them twice, once for the time span and once to write, so it needs
 * no list of points. Otherwise it collects the points in a list first and writes from that. Both
 * routes share the same append functions, so a layout change there reaches both.
 */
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
    // Longitude comes before latitude, the order KML requires. A point without elevation still
    // gets a third number: longitude 8.5 and latitude 47.25 give "8.50000000,47.25000000,0.0".
    appendFixed(out, point.longitude, 8);
    out += ',';
    appendFixed(out, point.latitude, 8);
    out += ',';
    appendFixed(out, point.elevation.value_or(0.0), 1);
}

// Only `text` is escaped. `indent` and `name` go out as they are, so pass literals that are valid
// XML.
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
    // The description is built as plain text and escaped once, as a whole, by appendElement;
    // escaping a part here would escape it twice.
    std::string text = description;
    // Speed is held in metres per second, so 10 m/s is shown as 19.4 knots. A missing speed or
    // satellite count drops its line instead of showing zero.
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
    out += "    <TimeStamp>\n      <when>";
    appendISO8601(out, point.timestamp, true);
    out += "</when>\n    </TimeStamp>\n";
    out += "    <styleUrl>#waypointStyle</styleUrl>\n";
    out += "    <Point>\n      <coordinates>";
    appendCoordinates(out, point);
    out += "</coordinates>\n    </Point>\n  </Placemark>\n";
}

std::string KMLGenerator::generateKML(const std::vector<GPSTrackPoint>& trackPoints, const GeneratorMetadata& metadata) {
    TextBlocks blocks;
    // A size estimate to save reallocations, not a limit: 1000 points reserve 4096 + 48000 = 52096
    // bytes.
    blocks.text().reserve(4096 + trackPoints.size() * 48);
    writeKML(blocks, trackPoints, metadata);
    // Relies on spill() having left the whole document in the buffer of this default-built
    // TextBlocks.
    return std::move(blocks.text());
}

void KMLGenerator::writeKML(TextBlocks& blocks, const std::vector<GPSTrackPoint>& trackPoints,
                            const GeneratorMetadata& metadata) {
    // front() and back() are undefined on an empty vector, so an empty track gets default times
    // and still yields a complete document.
    const Instant begin = trackPoints.empty() ? Instant() : trackPoints.front().timestamp;
    const Instant end = trackPoints.empty() ? Instant() : trackPoints.back().timestamp;
    appendOpening(blocks.text(), metadata, begin, end);
    for (const GPSTrackPoint& point : trackPoints) {
        appendPathPoint(blocks.text(), point);
        blocks.spill();
    }
    // A single point gets a "Start" placemark only; "End" needs at least two, so that one point is
    // not marked twice.
    appendClosing(blocks.text(), trackPoints.empty() ? nullptr : &trackPoints.front(),
                  trackPoints.size() >= 2 ? &trackPoints.back() : nullptr);
}

// Leaves Document, Placemark, LineString and coordinates open, so appendClosing must follow once
// the points are written.
void KMLGenerator::appendOpening(std::string& out, const GeneratorMetadata& metadata, Instant begin, Instant end) {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<kml xmlns=\"";
    out += kNamespace;
    out += "\" xmlns:gx=\"";
    out += kExtensionNamespace;
    out += "\">\n<Document>\n";
    appendElement(out, "  ", "name", metadata.exportName());
    appendElement(out, "  ", "description", metadata.exportDescription());
    // KML colours are ordered alpha, blue, green, red, so ff0000ff is opaque red. The two style
    // ids are referred to by the styleUrl elements here and in generateWaypoint, and must change
    // together with them.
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
        "    <TimeSpan>\n"
        "      <begin>";
    appendISO8601(out, begin, true);
    out += "</begin>\n      <end>";
    appendISO8601(out, end, true);
    out +=
        "</end>\n"
        "    </TimeSpan>\n"
        "    <styleUrl>#trackStyle</styleUrl>\n"
        "    <LineString>\n"
        "      <extrude>0</extrude>\n"
        "      <tessellate>1</tessellate>\n"
        "      <altitudeMode>absolute</altitudeMode>\n"
        "      <coordinates>\n";
}

void KMLGenerator::appendPathPoint(std::string& out, const GPSTrackPoint& point) {
    out += "        ";
    appendCoordinates(out, point);
    out += '\n';
}

void KMLGenerator::appendClosing(std::string& out, const GPSTrackPoint* start, const GPSTrackPoint* end) {
    out +=
        "      </coordinates>\n"
        "    </LineString>\n"
        "  </Placemark>\n";
    // The path's Placemark is already closed here, so the waypoints become its siblings in the
    // Document. A null pointer leaves its placemark out.
    if (start) generateWaypoint(out, *start, "Start", "Flight start point");
    if (end) generateWaypoint(out, *end, "End", "Flight end point");
    out += "</Document>\n</kml>\n";
}

bool KMLGenerator::exportSession(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
                                 const std::string& path, OutputLogger& output,
                                 const std::optional<SessionAltitudeData>& altitudeData, const WallClock& logWritten) {
    const int number = session.sessionNumber();
    output.log("Generating KML file for session " + std::to_string(number) + "...", LogCategory::info);
    const SessionRecords records = parser.getSessionRecords(number);
    // A first pass finds whether there is a track and when it begins and
    // ends; the second writes each point as its fix is read. Records out of
    // time order are read as lists.
    std::optional<std::vector<GPSTrackPoint>> listed;
    std::size_t fixes = 0;
    // Just what the clock needs to date a fix. The status is kept by value, so it does not depend
    // on the stream entry it came from.
    struct Timed {
        std::uint32_t ticks = 0;
        std::optional<GPSStatusData> status;
    };
    std::optional<Timed> first;
    std::optional<Timed> last;
    std::optional<std::uint32_t> lastLocationTicks;
    const bool inTimeOrder = gpsRecordsInTimeOrder(records);
    if (inTimeOrder) {
        GPSFixStream stream(parser, records);
        while (const GPSFixStream::Entry* entry = stream.next()) {
            // Set before the fix test, so the clock is given the last location record's ticks even
            // if that record is no fix.
            lastLocationTicks = entry->location.ticks;
            if (!entry->reading.isFix) continue;
            ++fixes;
            // The first fix fills `first` and each later one overwrites `last`: fixes at ticks
            // 100, 200 and 300 leave 100 and 300. With a single fix `last` stays empty.
            Timed timed{entry->location.ticks, std::nullopt};
            if (entry->reading.status) timed.status = *entry->reading.status;
            (first ? last : first) = std::move(timed);
        }
    } else {
        listed = GPSExtractor::extractTrackPoints(parser, session, altitudeData, logWritten);
        fixes = listed->size();
    }
    // Returning here keeps the destination untouched and guarantees that `first` is set when it is
    // dereferenced below.
    if (fixes == 0) {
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
    std::size_t written = 0;
    if (listed) {
        AtomicFileWriter::write(path, [&](TextBlocks& blocks) { writeKML(blocks, *listed, metadata); });
        written = listed->size();
    } else {
        // Built only after the first pass, which supplies the last ticks. logWritten() is called
        // once, so the time span and all points are dated by the same clock.
        const TrackClock clock(parser, session, lastLocationTicks, logWritten());
        const auto timeOf = [&](const Timed& timed) {
            return clock.at(timed.ticks, timed.status ? &*timed.status : nullptr);
        };
        const Instant begin = timeOf(*first);
        // A track with one fix begins and ends at the same time.
        const Instant end = timeOf(last ? *last : *first);
        const TrackElevationResolver resolver(altitudeData);
        AtomicFileWriter::write(path, [&](TextBlocks& blocks) {
            appendOpening(blocks.text(), metadata, begin, end);
            std::optional<GPSTrackPoint> start;
            std::optional<GPSTrackPoint> finish;
            // A new stream over the same records starts again from the beginning; the fix test
            // must match the first pass, or the span already written would not fit the points.
            GPSFixStream stream(parser, records);
            while (const GPSFixStream::Entry* entry = stream.next()) {
                if (!entry->reading.isFix) continue;
                const TimedGPSLocation& location = entry->location;
                GPSTrackPoint point = makeTrackPoint(location.location, entry->reading, location.ticks, clock, resolver);
                // The point must be written before it is moved into `start` or `finish`, which
                // fill up as `first` and `last` did.
                appendPathPoint(blocks.text(), point);
                ++written;
                blocks.spill();
                (start ? finish : start) = std::move(point);
            }
            appendClosing(blocks.text(), start ? &*start : nullptr, finish ? &*finish : nullptr);
        });
    }
    // Measured after the write has returned, when the new file is in place; 1536 bytes are logged
    // as 1.5 KB.
    const std::uintmax_t size = std::filesystem::file_size(path);
    output.log("\u2713 KML file created: " + std::filesystem::path(path).filename().string() + " (" +
                   fixedDecimal(static_cast<double>(size) / 1024.0, 1) + " KB, " + std::to_string(written) +
                   " points)",
               LogCategory::info);
    return true;
}

}  // namespace veltrana

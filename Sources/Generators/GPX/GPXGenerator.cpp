#include "Generators/GPX/GPXGenerator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <future>
#include <system_error>

#include "Core/Payloads/GPSAltitude.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/BatchPipe.hpp"
#include "Core/Support/DecimalText.hpp"
#include "Core/Support/Format.hpp"
#include "Core/Support/XMLText.hpp"
#include "Generators/Common/GeneratorMetadata.hpp"
#include "Generators/Common/TrackMetadataTime.hpp"

namespace veltrana {
namespace {

// Points handed from the thread reading the fixes to the one writing them
// out, at a time. Half a dozen batches are alive at once (those in flight
// and those given back): small ones keep that near a sixth of a megabyte,
// and a hand-over costs far less than the points it carries.
constexpr std::size_t kPointsPerBatch = 256;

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

// The counts a track's extraction reports before its points.
void logGPSCounts(OutputLogger& output, std::size_t totalRecords, const GPSRecordSurvey& survey,
                  const std::optional<SessionAltitudeData>& altitudeData) {
    output.log("  Extracting GPS track points from " + std::to_string(totalRecords) + " total records...",
               LogCategory::debug);
    for (std::uint32_t ticks : survey.failedLocationTicks) {
        output.log("    Failed to parse GPS location record at timestamp " + std::to_string(ticks), LogCategory::debug);
    }
    output.log("  Found " + std::to_string(survey.locationRecords) + " gpsLocation sensor records, " +
                   std::to_string(survey.statusRecords) + " gpsStatus sensor records",
               LogCategory::debug);
    if (survey.failures > 0) {
        output.log("  WARNING: Failed to parse " + std::to_string(survey.failures) + " GPS sensor data records",
                   LogCategory::warning);
    }
    output.log("  Successfully parsed " + std::to_string(survey.distinctLocations) + " GPS location records, " +
                   std::to_string(survey.distinctStatuses) + " GPS status records",
               LogCategory::debug);
    output.log("  Processing " + std::to_string(survey.distinctLocations) + " GPS timestamps...", LogCategory::debug);
    if (altitudeData && altitudeData->gpsCalibration) {
        const AltitudeCalibration& calibration = *altitudeData->gpsCalibration;
        output.log("  Using calibrated GPS elevation (AGL) from central data model", LogCategory::debug);
        output.log("  GPS calibration: " + std::string(description(calibration.method)) + ", correction: " +
                       fixedDecimal(calibration.correctionMeters, 1) + "m",
                   LogCategory::debug);
    }
}

// What became of the session's locations: those without a fix are left out.
struct TrackTally {
    std::size_t skipped = 0;      // no fix at a place on the globe (a zero coordinate)
    std::size_t offTheGlobe = 0;  // no fix, and not even on the globe
    std::size_t jumps = 0;        // too far from the fixes around it
    std::size_t points = 0;

    void add(const GPSLocationData& location, bool isFix, bool jump) {
        if (isFix) {
            ++points;
            return;
        }
        if (jump) {
            ++jumps;
            return;
        }
        const bool inRange = std::isfinite(location.latitude) && std::isfinite(location.longitude) &&
                             isOnTheGlobe(location.latitude, location.longitude);
        ++(inRange ? skipped : offTheGlobe);
    }

    void log(OutputLogger& output) const {
        if (skipped > 0) {
            output.log("  Skipped " + std::to_string(skipped) + " GPS points with invalid (0,0) coordinates",
                       LogCategory::debug);
        }
        if (offTheGlobe > 0) {
            output.log("  Skipped " + std::to_string(offTheGlobe) + " GPS points with coordinates out of range",
                       LogCategory::debug);
        }
        if (jumps > 0) {
            output.log("  Skipped " + std::to_string(jumps) + " GPS points too far from the fixes around them",
                       LogCategory::debug);
        }
        output.log("  Created " + std::to_string(points) + " GPS track points", LogCategory::debug);
    }
};

}  // namespace

std::vector<GPXGenerator::TrackPoint> GPXGenerator::extractTrackPoints(
    const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
    const std::optional<SessionAltitudeData>& altitudeData, OutputLogger& output, const WallClock& logWritten) {
    const SessionRecords records = parser.getSessionRecords(session.sessionNumber());
    const SessionGPSFixes fixes = readSessionGPSFixes(parser, records);
    GPSRecordSurvey counts;
    counts.locationRecords = fixes.locationRecords;
    counts.statusRecords = fixes.statusRecords;
    counts.failures = fixes.failures;
    counts.failedLocationTicks = fixes.failedLocationTicks;
    counts.distinctLocations = distinctTimestamps(fixes.locations);
    counts.distinctStatuses = distinctTimestamps(fixes.statuses);
    logGPSCounts(output, records.size(), counts, altitudeData);

    std::vector<TrackPoint> points;
    TrackTally tally;
    if (!fixes.locations.empty()) {
        points.reserve(counts.distinctLocations);
        const TrackClock clock(parser, session, fixes.locations.back().ticks, logWritten());
        const TrackElevationResolver resolver(altitudeData);
        for (std::size_t i = 0; i < fixes.locations.size(); ++i) {
            if (supersededAt(fixes.locations, i)) continue;
            const TimedGPSLocation& location = fixes.locations[i];
            const GPSFixReading& reading = fixes.readings[i];
            tally.add(location.location, reading.isFix, reading.jump);
            if (!reading.isFix) continue;
            points.push_back(makeTrackPoint(location.location, reading, location.ticks, clock, resolver));
        }
    }
    tally.log(output);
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
    appendOpening(blocks.text(), metadata, metadataTime);
    for (const TrackPoint& point : trackPoints) {
        appendTrackPoint(blocks.text(), point);
        blocks.spill();
    }
    appendClosing(blocks.text());
}

void GPXGenerator::appendOpening(std::string& out, const std::pair<std::string, std::string>& metadata,
                                 Instant metadataTime) {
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
}

namespace {

// appendFixed's text written through a tail; a value that is not finite
// keeps appendFixed's own spelling.
void fixedText(TextTail& tail, double value, int decimals) {
    if (std::isfinite(value)) return tail.fixed(value, decimals);
    tail.throughString([&](std::string& out) { appendFixed(out, value, decimals); });
}

// Room for a point with every element and ordinary numbers; a longer one grows it.
constexpr std::size_t kPointRoom = 640;

}  // namespace

void GPXGenerator::appendTrackPoint(std::string& out, const TrackPoint& point) {
    // A track is a few hundred thousand of these: written through a tail,
    // its pieces are stores instead of calls that check and grow the string.
    TextTail tail(out, kPointRoom);
    tail.text("      <trkpt lat=\"");
    fixedText(tail, point.latitude, 8);
    tail.text("\" lon=\"");
    // GPX takes the date line as -180 only.
    fixedText(tail, point.longitude == 180.0 ? -180.0 : point.longitude, 8);
    tail.text("\">\n");
    if (point.elevation) {
        tail.text("        <ele>");
        fixedText(tail, *point.elevation, 1);
        tail.text("</ele>\n");
    }
    tail.text("        <time>");
    tail.throughString([&](std::string& text) { appendISO8601(text, point.timestamp, true); });
    tail.text("</time>\n");
    if (point.satellites) {
        tail.text("        <sat>");
        tail.integer(*point.satellites);
        tail.text("</sat>\n");
    }
    if (point.hdop) {
        tail.text("        <hdop>");
        fixedText(tail, *point.hdop, 1);
        tail.text("</hdop>\n");
    }
    if (point.speed || point.course) {
        tail.text("        <extensions>\n          <gpxtpx:TrackPointExtension>\n");
        if (point.speed) {
            tail.text("            <gpxtpx:speed>");
            fixedText(tail, *point.speed, 2);
            tail.text("</gpxtpx:speed>\n");
        }
        if (point.course) {
            tail.text("            <gpxtpx:course>");
            fixedText(tail, *point.course, 1);
            tail.text("</gpxtpx:course>\n");
        }
        tail.text("          </gpxtpx:TrackPointExtension>\n        </extensions>\n");
    }
    tail.text("      </trkpt>\n");
}

void GPXGenerator::appendClosing(std::string& out) { out += "    </trkseg>\n  </trk>\n</gpx>\n"; }

namespace {

// A track written ahead of knowing whether it is wanted, and then not.
struct UnwantedTrack {};

// The ticks of the last location of `records` that decodes: the latest of
// them all when the records are in time order.
std::optional<std::uint32_t> lastLocationTicks(const TelemetryParserProtocol& parser, const SessionRecords& records) {
    for (std::size_t i = records.size(); i-- > 0;) {
        const RecordView record = records[i];
        if (record->sensorType() != SensorType::gpsLocation) continue;
        const std::optional<SensorPayload> payload = parser.parseSensorData(*record);
        if (payload && std::holds_alternative<GPSLocationData>(*payload)) return record->timestamp();
    }
    return std::nullopt;
}

// Writes a track in time order as its fixes are read, never holding it;
// returns the points written. With `wanted` given, the file takes its
// place only once that says it should (else UnwantedTrack is thrown).
std::size_t writeStreamedTrack(const TelemetryParserProtocol& parser, const SessionRecords& records,
                               const TrackClock& clock, const std::optional<SessionAltitudeData>& altitudeData,
                               const std::pair<std::string, std::string>& metadata, const std::string& path,
                               const std::function<bool()>& wanted = {}) {
    // The document's time is its first point's: read up to that fix for its paired status.
    Instant metadataTime;
    {
        GPSFixStream fixes(parser, records);
        while (const GPSFixStream::Entry* entry = fixes.next()) {
            if (entry->superseded || !entry->reading.isFix) continue;
            metadataTime = clock.at(entry->location.ticks, entry->reading.status);
            break;
        }
    }
    const TrackElevationResolver resolver(altitudeData);
    std::size_t written = 0;
    AtomicFileWriter::write(path, [&](TextBlocks& blocks) {
        GPXGenerator::appendOpening(blocks.text(), metadata, metadataTime);
        // The fixes are read and made points on a thread of their own
        // while this one writes the points before them out as text and
        // hands it to the file: the two halves take about as long.
        runPipelined<std::vector<GPXGenerator::TrackPoint>>(
            [&](const auto& hand) {
                std::vector<GPXGenerator::TrackPoint> batch;
                GPSFixStream fixes(parser, records);
                while (const GPSFixStream::Entry* entry = fixes.next()) {
                    if (entry->superseded || !entry->reading.isFix) continue;
                    const TimedGPSLocation& location = entry->location;
                    batch.push_back(makeTrackPoint(location.location, entry->reading, location.ticks, clock, resolver));
                    ++written;
                    if (batch.size() >= kPointsPerBatch && !hand(batch)) return;
                }
                if (!batch.empty()) hand(batch);
            },
            [&](const std::vector<GPXGenerator::TrackPoint>& points) {
                for (const GPXGenerator::TrackPoint& point : points) {
                    GPXGenerator::appendTrackPoint(blocks.text(), point);
                    blocks.spill();
                }
            });
        GPXGenerator::appendClosing(blocks.text());
        if (wanted && !wanted()) throw UnwantedTrack{};
    });
    return written;
}

// A track written on a thread of its own while the caller surveys it, on
// the guess that its records are in time order (as a log writes them): its
// file takes the destination's place only once the caller keeps it, and the
// disk has the survey's time to take it. Gone without a word, it is dropped.
class TrackWrittenAhead {
public:
    using Write = std::function<std::size_t(const TrackClock& clock, const std::function<bool()>& wanted)>;

    // Writes once `clocking` gives the statuses' clock, finished at
    // `lastTicks`; nothing is written ahead without a clock or a thread.
    TrackWrittenAhead(std::future<TrackClock>& clocking, std::optional<std::uint32_t> lastTicks, Write write) {
        if (!clocking.valid()) return;
        try {
            // The file is the caller's: its folder is synced with the
            // caller's other files when the caller batches them.
            task_ = std::async(std::launch::async, [&clocking, lastTicks, write = std::move(write),
                                                    wanted = verdict_.get_future(),
                                                    batch = AtomicFileWriter::FolderSyncBatch::active()]() mutable {
                const AtomicFileWriter::FolderSyncBatch::Joining joining(batch);
                TrackClock clock = clocking.get();
                clock.finish(lastTicks);
                try {
                    return std::optional<std::size_t>(write(clock, [&] { return wanted.get(); }));
                } catch (const UnwantedTrack&) {
                    return std::optional<std::size_t>();
                }
            });
        } catch (const std::system_error&) {
        }
    }
    TrackWrittenAhead(const TrackWrittenAhead&) = delete;
    TrackWrittenAhead& operator=(const TrackWrittenAhead&) = delete;
    ~TrackWrittenAhead() { drop(); }

    // Keeps the file and waits for it: the points written, or nothing when
    // no track was written ahead (or it was dropped). A failure to write it
    // is raised here.
    std::optional<std::size_t> keep() {
        decide(true);
        return task_.valid() ? task_.get() : std::nullopt;
    }
    // Drops the file (if it is not kept yet) and waits for the writer,
    // whatever becomes of it.
    void drop() {
        decide(false);
        if (!task_.valid()) return;
        try {
            task_.get();
        } catch (...) {
        }
    }

private:
    void decide(bool wanted) {
        if (decided_) return;
        decided_ = true;
        verdict_.set_value(wanted);
    }

    std::promise<bool> verdict_;
    bool decided_ = false;
    std::future<std::optional<std::size_t>> task_;
};

}  // namespace

bool GPXGenerator::exportSession(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
                                 const std::string& path, OutputLogger& output,
                                 const std::optional<SessionAltitudeData>& altitudeData, const WallClock& logWritten) {
    const int number = session.sessionNumber();
    output.log("Generating GPX file for session " + std::to_string(number) + "...", LogCategory::info);
    const SessionRecords records = parser.getSessionRecords(number);

    // A survey counts what the track will hold while the track is written, each point as its fix is read, so
    // the track is never held. Records out of time order are read as lists.
    TrackTally tally;
    struct Seen {
        TimedGPSLocation location;
        bool superseded;
    };
    // The statuses' clock is read on a second thread during the survey; it
    // needs the last location only at the end.
    const Instant fileWritten = logWritten();
    std::future<TrackClock> clocking;
    try {
        clocking = std::async(std::launch::async, [&] { return TrackClock(parser, session, fileWritten); });
    } catch (const std::system_error&) {
    }
    const auto metadata = generateMetadata(session, altitudeData);
    const std::optional<std::uint32_t> guessedLast = lastLocationTicks(parser, records);
    TrackWrittenAhead ahead(clocking, guessedLast, [&](const TrackClock& clock, const std::function<bool()>& wanted) {
        return writeStreamedTrack(parser, records, clock, altitudeData, metadata, path, wanted);
    });

    GPSJumpJudge<Seen> judge;
    const auto takeJudged = [&] {
        while (std::optional<GPSJumpJudge<Seen>::Judged> judged = judge.take()) {
            if (judged->item.superseded) continue;
            const bool isFix = !judged->jump && isGPSFix(judged->item.location.location);
            tally.add(judged->item.location.location, isFix, judged->jump);
        }
    };
    const GPSRecordSurvey survey =
        GPSRecordSurvey::of(parser, records, [&](const TimedGPSLocation& location, bool superseded) {
            judge.add(Seen{location, superseded}, jumpTestPosition(location.ticks, location.location));
            takeJudged();
        });
    judge.finish();
    takeJudged();

    std::optional<std::vector<TrackPoint>> listed;
    if (survey.inTimeOrder) {
        logGPSCounts(output, records.size(), survey, altitudeData);
        tally.log(output);
    } else {
        ahead.drop();
        listed = extractTrackPoints(parser, session, altitudeData, output, logWritten);
        tally.points = listed->size();
    }
    if (tally.points == 0) {
        ahead.drop();
        output.log("Warning: No GPS data found in session " + std::to_string(number), LogCategory::warning);
        return false;
    }
    std::size_t written = 0;
    std::optional<std::size_t> writtenAhead;
    if (listed) {
        AtomicFileWriter::write(path,
                                [&](TextBlocks& blocks) { writeGPX(blocks, *listed, metadata, listed->front().timestamp); });
        written = listed->size();
    } else if (survey.lastLocationTicks == guessedLast && (writtenAhead = ahead.keep())) {
        written = *writtenAhead;
    } else {
        ahead.drop();
        TrackClock clock = clocking.valid() ? clocking.get() : TrackClock(parser, session, fileWritten);
        clock.finish(survey.lastLocationTicks);
        written = writeStreamedTrack(parser, records, clock, altitudeData, metadata, path);
    }
    const std::uintmax_t size = std::filesystem::file_size(path);
    output.log("\u2713 GPX file created: " + std::filesystem::path(path).filename().string() + " (" +
                   fixedDecimal(static_cast<double>(size) / 1024.0, 1) + " KB, " + std::to_string(written) +
                   " points)",
               LogCategory::info);
    return true;
}

}  // namespace veltrana

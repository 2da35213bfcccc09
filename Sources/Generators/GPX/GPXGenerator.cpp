#include "Generators/GPX/GPXGenerator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>
#include <variant>
#include <vector>

#include "Core/Payloads/GPSAltitude.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/BatchPipe.hpp"
#include "Core/Support/DecimalText.hpp"
#include "Core/Support/Format.hpp"
#include "Core/Support/VectorQueue.hpp"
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

    void add(double latitude, double longitude, bool isFix, bool jump) {
        if (isFix) {
            ++points;
            return;
        }
        if (jump) {
            ++jumps;
            return;
        }
        const bool inRange = std::isfinite(latitude) && std::isfinite(longitude) && isOnTheGlobe(latitude, longitude);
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
            tally.add(location.location.latitude, location.location.longitude, reading.isFix, reading.jump);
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
    tail.raw(kISO8601Room, [&](char* at) { return writeISO8601(at, point.timestamp, true); });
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

// A track streamed on the guess that its GPS records lie in time order and
// on the day its first statuses suggest, when a guess turns out wrong: its
// file is dropped and the session read again, as lists.
struct TrackToReadAgain {};
// A session without a fix: it has no file.
struct NoTrack {};

// A status as the track's clock takes it: what of it the clock reads, not
// the whole status (whose clock text alone would be copied across threads).
struct ClockStatus {
    std::uint32_t ticks;
    std::optional<TrackClock::SetClock> clock;
};
// What the thread reading the records hands to the one writing the track,
// in the order read: a fix, or a status for the clock. The clock runs
// beside the writing, since reading the records is the longer half.
using TrackEvent = std::variant<TrackFix, ClockStatus>;

// Events handed over at a time: a few batches are alive at once, and a
// hand-over costs far less than the events it carries.
constexpr std::size_t kEventsPerBatch = 2048;

// Points held for their time before a session without a status with a set
// clock so far is taken to have none: its points then go out timed from
// the log's writing, on the guess that no clock comes.
constexpr std::size_t kPointsHeldForAClock = 4096;

// What reading a session's GPS records once tells.
struct TrackReading {
    GPSRecordSurvey survey;
    TrackTally tally;
};

// The last location as the records say, for the clock's guess of the day.
std::uint32_t lastLocationTicks(const SessionRecords& records) {
    RecordKinds kinds;
    for (std::size_t i = records.size(); i-- > 0;) {
        if (kinds.at(records, i) == SensorType::gpsLocation) return records[i]->timestamp();
    }
    return 0;
}

// Reads a session's GPS records in one pass, each decoded once, handing its
// fixes and statuses on as they are read, so the track is never held.
// `tap`, when given, rides along the pass (SessionRecordTap).
TrackReading readTrackOnce(const TelemetryParserProtocol& parser, const SessionRecords& records,
                           const std::function<bool(std::vector<TrackEvent>&)>& hand, SessionRecordTap* tap) {
    TrackReading reading;
    std::vector<TrackEvent> batch;
    bool handing = true;  // until the writer stops
    const auto send = [&](auto&& event) {
        if (!handing) return;
        batch.emplace_back(std::forward<decltype(event)>(event));
        if (batch.size() >= kEventsPerBatch) handing = hand(batch);
    };

    // What a fix keeps of its location until the feed has read it.
    struct Placed {
        double latitude;
        double longitude;
        double course;
        double hdop;
    };
    VectorQueue<Placed> placed;
    // The latest fix read, until the next shows whether it shares its timestamp.
    struct Read {
        TrackFix fix;
        bool isFix;
        bool jump;
    };
    std::optional<Read> latest;
    const auto keep = [&](const Read& read) {
        reading.tally.add(read.fix.latitude, read.fix.longitude, read.isFix, read.jump);
        if (read.isFix) send(read.fix);
    };
    GPSFixFeed feed([&](const GPSFixFeed::Fix& fix) {
        const Placed where = placed.front();
        placed.pop_front();
        if (tap) tap->fix(fix);
        if (latest && latest->fix.ticks != fix.ticks) keep(*latest);
        latest = Read{TrackFix::of(fix.ticks, where.latitude, where.longitude, where.course, where.hdop, fix.altitude,
                                   fix.status),
                      fix.isFix, fix.jump};
    });

    GPSRecordSurveyTaker surveying;
    SensorPayload payload;  // decoded into, record after record
    RecordKinds kinds;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const SensorType type = kinds.at(records, i);
        if (type != SensorType::gpsLocation && type != SensorType::gpsStatus) {
            if (!tap) continue;
            const RecordView record = records[i];
            const bool decoded = tap->decodes(type) && parser.parseSensorDataInto(*record, payload);
            tap->see(type, record, decoded ? &payload : nullptr);
            continue;
        }
        const RecordView record = records[i];
        const std::uint32_t ticks = record->timestamp();
        const bool decoded = parser.parseSensorDataInto(*record, payload);
        if (tap) tap->see(type, record, decoded ? &payload : nullptr);
        if (type == SensorType::gpsLocation) {
            const GPSLocationData* location = decoded ? std::get_if<GPSLocationData>(&payload) : nullptr;
            surveying.location(record, location);
            if (!location) continue;
            placed.push_back({location->latitude, location->longitude, location->course, location->HDOP});
            feed.addLocation(ticks, *location);
        } else {
            const GPSStatusData* status = decoded ? std::get_if<GPSStatusData>(&payload) : nullptr;
            surveying.status(record, status != nullptr);
            if (!status) continue;
            feed.addStatus(ticks, *status);
            send(ClockStatus{ticks, TrackClock::setClockOf(*status)});
        }
    }
    feed.finish();
    if (tap) tap->finish();
    if (latest) keep(*latest);
    reading.survey = surveying.finish();
    if (!batch.empty() && handing) hand(batch);
    return reading;
}

// Writes a session's track through `blocks` as readTrackOnce reads it, on
// a thread of its own: the records are read on one thread, with `tap`
// along, the points timed and written out on this one. Logs what the
// records held, then returns the points written.
std::size_t streamTrackOnce(const TelemetryParserProtocol& parser, const SessionRecords& records,
                            const std::optional<SessionAltitudeData>& altitudeData,
                            const std::pair<std::string, std::string>& metadata, Instant fileWritten,
                            TextBlocks& blocks, OutputLogger& output, SessionRecordTap* tap) {
    const TrackElevationResolver resolver(altitudeData);
    std::size_t written = 0;
    std::exception_ptr writeFailure;  // raised once the records' counts are logged, as a failed write is
    const auto write = [&](const TrackFix& fix, Instant time) {
        if (writeFailure) return;
        try {
            if (written == 0) GPXGenerator::appendOpening(blocks.text(), metadata, time);
            GPXGenerator::appendTrackPoint(blocks.text(), makeTrackPoint(fix, time, resolver));
            blocks.spill();
        } catch (...) {
            writeFailure = std::current_exception();
        }
        ++written;
    };

    // The clock guesses the day from the records; when a guess turns out
    // wrong, the points written are not the track.
    TrackClock::Streamed clock(fileWritten, lastLocationTicks(records));
    bool inTimeOrder = true;
    VectorQueue<TrackFix> untimed;  // fixes read, until the statuses after them settle their time
    const auto passTimed = [&] {
        while (!untimed.empty()) {
            std::optional<Instant> time = clock.at(untimed.front().ticks);
            if (!time && untimed.size() > kPointsHeldForAClock) time = clock.atWithoutClock(untimed.front().ticks);
            if (!time) return;
            write(untimed.front(), *time);
            untimed.pop_front();
        }
    };
    TrackReading reading;
    runPipelined<std::vector<TrackEvent>>(
        [&](const auto& hand) { reading = readTrackOnce(parser, records, hand, tap); },
        [&](const std::vector<TrackEvent>& events) {
            for (const TrackEvent& event : events) {
                if (const auto* fix = std::get_if<TrackFix>(&event)) {
                    untimed.push_back(*fix);
                } else {
                    const ClockStatus& status = std::get<ClockStatus>(event);
                    inTimeOrder = clock.addStatus(status.ticks, status.clock) && inTimeOrder;
                }
                passTimed();
            }
        });
    clock.finish(reading.survey.lastLocationTicks);
    if (!inTimeOrder || !reading.survey.inTimeOrder || !clock.timesHold()) throw TrackToReadAgain{};
    for (const TrackFix& fix : untimed) write(fix, *clock.at(fix.ticks));
    logGPSCounts(output, records.size(), reading.survey, altitudeData);
    reading.tally.log(output);
    if (reading.tally.points == 0) throw NoTrack{};
    if (writeFailure) std::rethrow_exception(writeFailure);
    GPXGenerator::appendClosing(blocks.text());
    return written;
}

}  // namespace

bool GPXGenerator::exportSession(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
                                 const std::string& path, OutputLogger& output,
                                 const std::optional<SessionAltitudeData>& altitudeData, const WallClock& logWritten,
                                 SessionRecordTap* tap) {
    const int number = session.sessionNumber();
    output.log("Generating GPX file for session " + std::to_string(number) + "...", LogCategory::info);
    const SessionRecords records = parser.getSessionRecords(number);
    const auto metadata = generateMetadata(session, altitudeData);
    const auto noTrack = [&] {
        output.log("Warning: No GPS data found in session " + std::to_string(number), LogCategory::warning);
        return false;
    };

    // Records in time order (as a log writes them) are read once, as the
    // file is written; any other session is read again, as lists.
    const Instant fileWritten = logWritten();
    std::size_t written = 0;
    bool streamed = false;
    bool begun = false;
    try {
        AtomicFileWriter::write(path, [&](TextBlocks& blocks) {
            begun = true;
            written = streamTrackOnce(parser, records, altitudeData, metadata, fileWritten, blocks, output, tap);
        });
        streamed = true;
    } catch (const TrackToReadAgain&) {
    } catch (const NoTrack&) {
        return noTrack();
    } catch (const FileWriteError&) {
        // No file to write to: the session's counts are logged all the same,
        // and a session without a fix is no failure, as it wants no file.
        if (begun) throw;
        if (extractTrackPoints(parser, session, altitudeData, output, logWritten).empty()) return noTrack();
        throw;
    }
    if (!streamed) {
        const std::vector<TrackPoint> listed = extractTrackPoints(parser, session, altitudeData, output, logWritten);
        if (listed.empty()) return noTrack();
        AtomicFileWriter::write(path,
                                [&](TextBlocks& blocks) { writeGPX(blocks, listed, metadata, listed.front().timestamp); });
        written = listed.size();
    }
    const std::uintmax_t size = std::filesystem::file_size(path);
    output.log("\u2713 GPX file created: " + std::filesystem::path(path).filename().string() + " (" +
                   fixedDecimal(static_cast<double>(size) / 1024.0, 1) + " KB, " + std::to_string(written) +
                   " points)",
               LogCategory::info);
    return true;
}

}  // namespace veltrana

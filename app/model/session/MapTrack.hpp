#pragma once

#include <QUuid>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "model/session/SessionDataIndex.hpp"

namespace veltrana::app {

struct GeoCoordinate {
    double latitude = 0.0;
    double longitude = 0.0;
    bool operator==(const GeoCoordinate&) const = default;
};

// A point of the map page's track (not the GPX/KML writers' point). Points
// are told apart by id alone.
struct GPSTrackPoint {
    QUuid id;
    GeoCoordinate coordinate;
    double timestamp = 0.0;             // seconds from the session start
    std::uint32_t sessionTimestamp = 0;  // centiseconds from the session start
    std::optional<double> course;
    std::optional<double> altitude;  // metres
    // The record's own clock (centiseconds), which the grid and the shared
    // time cursor use; it differs from the session clock when a log's
    // sessions were cut from one recording.
    std::uint32_t recordTimestamp = 0;
    bool operator==(const GPSTrackPoint& other) const { return id == other.id; }
};

// Every fix of the session in index order, read through the engine's GPS fix
// reading, so that the map shows the positions and altitudes the exports
// write. May run on any thread: it only decodes through the reader.
std::vector<GPSTrackPoint> buildMapTrack(const TelemetryParserProtocol* parser,
                                         std::span<const RecordView> locationRecords,
                                         std::span<const RecordView> statusRecords);

// What the map's information card shows for one instant.
struct TrackPointDetail {
    std::optional<double> altitude;
    std::optional<double> speed;       // metres per second
    std::optional<double> escCurrent;  // amperes
    std::optional<int> escRPM;
    std::optional<int> numSatellites;
    std::optional<double> hdop;
    bool operator==(const TrackPointDetail&) const = default;
};

// The record nearest in session time to `target` within `toleranceCentiseconds`,
// from a list sorted by session time; of two equally near, the later one.
RecordView nearestRecord(std::span<const RecordView> sortedRecords,
                                             std::uint32_t target, std::int64_t toleranceCentiseconds);

// Per-session lookups for point details, built on first use and kept until
// the parsed data is cleared: sensor lists sorted by session time and the
// session's GPS fix readings. Main thread only.
class SessionRecordLookup {
public:
    // The session's records of a sensor byte, sorted by session time (stable).
    const SessionRecords& sortedRecords(const SessionDataIndex& index, int sessionNumber, std::uint8_t sensorByte);
    // The session's GPS fixes as the engine reads them.
    const SessionGPSFixes& gpsFixes(const TelemetryParserProtocol& parser, const SessionDataIndex& index,
                                    int sessionNumber);
    void clear();

private:
    std::map<std::pair<int, std::uint8_t>, SessionRecords> sorted_;
    std::map<int, SessionGPSFixes> fixes_;
};

// The motor's pole pairs for RPM: half the configured poles, 7 without a
// configuration; none for fewer than 2 poles, which give no pole pair.
std::optional<unsigned> polePairsFor(std::optional<int> motorPoles);

// Details at a session time (centiseconds). `motorPoles` is the resolved
// model parameter, absent when no model parameters are resolved. The GPS
// values of a location at exactly that time come from its fix reading (its
// paired status and composed altitude); without one, speed and satellites
// come from the status nearest within a second.
TrackPointDetail fetchPointDetail(const TelemetryParserProtocol* parser, const SessionDataIndex& index,
                                  SessionRecordLookup& lookup, int sessionNumber, std::uint32_t sessionTimestamp,
                                  std::optional<int> motorPoles);

}  // namespace veltrana::app

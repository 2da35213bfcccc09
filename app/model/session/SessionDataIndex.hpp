#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Payloads/GPSLocationData.hpp"
#include "Core/Payloads/GPSStatusData.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Generators/Common/GPSFixReading.hpp"

namespace veltrana {
class OutputLogger;
}

namespace veltrana::app {

class ConsoleLogger;

// Sensor bytes the session pages look records up by.
inline constexpr std::uint8_t kGPSLocationSensorByte = 0x16;
inline constexpr std::uint8_t kGPSStatusSensorByte = 0x17;
inline constexpr std::uint8_t kESCSensorByte = 0x20;
inline constexpr std::uint8_t kRXTelemetrySensorByte = 0xFF;

// A session's records grouped by sensor byte, each list in the order the
// reader delivered it. The records belong to the reader and live as long as it.
using SessionRecords = std::vector<RecordView>;
using SessionSensorIndex = std::map<std::uint8_t, SessionRecords>;
using SessionDataIndex = std::map<int, SessionSensorIndex>;

// The short facts of the sessions table.
struct CachedSessionInfo {
    QString duration;
    int sensorCount = 0;
    QString actualTimeSpan;
    bool operator==(const CachedSessionInfo&) const = default;
};

struct HomePosition {
    double lat = 0.0;
    double lon = 0.0;
    bool operator==(const HomePosition&) const = default;
};

// Which sessions the grid and the map show after a log is read.
struct ShownSessionChoice {
    std::optional<int> gridSelectedSession;  // none: the grid keeps its session
    std::optional<int> selectedMapSession;   // none: no session has usable GPS
};

// Every session of the reader gets an entry, also one without records. Writes
// the timing lines to standard output and "Built data index for N sessions"
// to the console logger (any thread's: the application hands a bridge to
// the console).
SessionDataIndex buildSessionDataIndex(const TelemetryParserProtocol& parser, OutputLogger& console);

// One session's records grouped by sensor byte, each list in delivery order.
SessionSensorIndex groupRecordsBySensor(const veltrana::SessionRecords& records);

// The session's GPS fixes as the engine reads them for the exports: the one
// reading of where the model was that the grid, the map and the home
// position take too.
SessionGPSFixes sessionGPSFixes(const TelemetryParserProtocol& parser, const SessionSensorIndex& sensors);

// The session's locations as the track writers read them: in time order,
// each with its reading and whether the next location shares its
// timestamp (the writers keep only the last of a timestamp). Streamed when
// the GPS records lie in time order, so a long session is never held;
// `visit` returns false to stop.
using SessionFixVisitor =
    std::function<bool(const TimedGPSLocation& location, const GPSFixReading& reading, bool superseded)>;
void forEachSessionFix(const TelemetryParserProtocol& parser, const SessionSensorIndex& sensors,
                       const SessionFixVisitor& visit);

// Judges a session's fixes, taken in forEachSessionFix's order, for a
// usable one: a location the track writers keep as a point (a fix of the
// engine's reading, so no jump, and the last of its timestamp) that
// isUsableGPSFix accepts with the status of the same clock tick. A pass over
// the fixes made for something else (the data summary's) settles the
// session's GPS with it, so that the fix stream is not read twice.
class UsableGPSJudge {
public:
    UsableGPSJudge(const TelemetryParserProtocol& parser, const SessionSensorIndex& sensors);
    // Takes the next fix; true once a usable one has been seen, after which
    // later fixes change nothing.
    bool see(const TimedGPSLocation& location, const GPSFixReading& reading, bool superseded);
    bool usable() const { return usable_; }

private:
    std::optional<GPSStatusData> statusAt(std::uint32_t tick);

    const TelemetryParserProtocol& parser_;
    const SessionRecords& statuses_;
    std::vector<std::uint32_t> ticks_;  // the statuses' clocks and clock order, built on first need
    std::vector<std::size_t> order_;
    bool ordered_ = false;
    bool usable_ = false;
};

// Whether the session has a usable fix (UsableGPSJudge), reading its fixes
// up to the first.
bool sessionHasUsableGPS(const TelemetryParserProtocol& parser, const SessionSensorIndex& sensors);

// The diagnostic and console texts of an index build, one place for the
// one-thread build and the pool's.
std::string sessionIndexLines(int sessionNumber, const SessionSensorIndex& sensors, std::size_t recordCount,
                              double seconds);
std::string totalIndexLine(double seconds, std::size_t recordCount, std::size_t sessionCount);
std::string builtIndexLine(std::size_t indexedSessions);
std::string gpsValidityLine(int sessionNumber, bool valid);

// How many sessions a read names one by one in its per-session lines: past
// it the rest are told in one line, as nobody reads tens of thousands of
// them (a crafted log of empty sessions) and each costs the console its
// memory and the read its time.
inline constexpr std::size_t kListedSessions = 200;

// Whether a location counts as usable GPS for the session list: a fix on the
// globe with a believable HDOP, unless a status of the same clock tick reports
// only one or two satellites.
bool isUsableGPSFix(const GPSLocationData& location, const GPSStatusData* statusAtSameTick);

// One flag per session of the reader, in its order, with one console line each.
std::map<int, bool> computeSessionGPSValidity(const TelemetryParserProtocol& parser, const SessionDataIndex& index,
                                              OutputLogger& console);

// The same two on the main thread, with the console itself.
SessionDataIndex buildSessionDataIndex(const TelemetryParserProtocol& parser, ConsoleLogger& console);
std::map<int, bool> computeSessionGPSValidity(const TelemetryParserProtocol& parser, const SessionDataIndex& index,
                                              ConsoleLogger& console);

// The remembered session wins for the grid when the log has it; without one
// the grid opens on the first session with records (a log may start with
// many empty ones). The map follows the grid's session when that has usable
// GPS, else takes the first session that has.
ShownSessionChoice chooseShownSessions(const std::vector<int>& sessionNumbers, const std::map<int, bool>& validity,
                                       const std::set<int>& sessionsWithRecords,
                                       std::optional<std::int64_t> lastSelectedSession);

// Duration text of a session: from its first to its last delivered record.
QString sessionDurationText(const veltrana::SessionRecords& records);

// The info record of a session; `session` may be any reader's session (only
// FrSky sessions know their wall-clock time).
CachedSessionInfo makeCachedSessionInfo(const TelemetrySessionProtocol* session,
                                        const veltrana::SessionRecords& records);

// Wall-clock "HH:mm:ss" in the local time zone.
QString localClockText(double secondsSince1970);

// The first location of the session with both coordinates non-zero; none
// when the index has no such record. No cache here: see getHomePosition.
std::optional<HomePosition> findHomePosition(const TelemetryParserProtocol& parser, const SessionDataIndex& index,
                                             int sessionNumber);

// The cached home of a session, searching and remembering it on first success.
std::optional<HomePosition> getHomePosition(std::map<int, HomePosition>& cache,
                                            const TelemetryParserProtocol* parser, const SessionDataIndex& index,
                                            int sessionNumber);

}  // namespace veltrana::app

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Analyzers/FlightDetectionResult.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/TimedSample.hpp"

namespace veltrana {
class ConfigurationManager;
}

namespace veltrana::traces {

// What the raw traces of a session say about when the model was active,
// read without any of flight detection's rules, to check its verdict
// against: the model is active while its GPS ground speed is above 5 m/s,
// an altitude more than 8 m above that sensor's ground, or the ESC current
// above 3 A.
inline constexpr double kActiveSpeedMetresPerSecond = 5.0;
inline constexpr double kActiveHeightMetres = 8.0;
inline constexpr double kActiveCurrentAmperes = 3.0;
// A trace counts as active only over a run of readings at least this long
// without a hole: a lone glitch is no activity.
inline constexpr double kShortestActiveRunSeconds = 2.0;
inline constexpr double kLongestTraceGapSeconds = 5.0;

struct ActiveSpan {
    double first = 0.0;  // start of the first active run, s on the record clock
    double last = 0.0;   // end of the last active run
};

// The first and last active time of one trace; nothing when no run of
// readings above `threshold` lasts kShortestActiveRunSeconds.
std::optional<ActiveSpan> activeSpan(const TimedSamples& samples, double threshold);

// A sensor's ground in metres: the lower of the medians of its first and
// of its last ten readings (a model stands on the ground at one end of a
// session at least), nothing without readings.
std::optional<double> groundLevelMetres(const TimedSamples& metres);

struct SessionTraces {
    int session = 0;
    std::optional<ActiveSpan> records;  // first and last record
    std::optional<ActiveSpan> speed;
    std::optional<ActiveSpan> barometric;
    std::optional<ActiveSpan> gps;
    std::optional<ActiveSpan> current;
    bool anyTrace = false;  // the session has speed, altitude or current readings
    // The union of the traces' spans.
    std::optional<ActiveSpan> active() const;
};

SessionTraces readSessionTraces(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
                                const SessionRecords& records, const ConfigurationManager& config);

// One row of the comparison: the verdict against the traces.
struct TraceComparison {
    std::string log;
    SessionTraces traces;
    FlightDetectionResult verdict;
    // How far the verdict's takeoff and landing lie from the traces' first
    // and last active time (verdict minus traces); absent unless both have one.
    std::optional<double> takeoffDifference;
    std::optional<double> landingDifference;
    // The verdict and the traces disagree by more than `tolerance` seconds,
    // or one sees activity and the other none.
    bool disagrees(double tolerance) const;
};

// Every session of the log at `path`, judged with the default detection
// settings (a 50 A ESC, no flying style), beside its traces. Empty when
// the log cannot be read.
std::vector<TraceComparison> compareLog(const std::string& path);

// The table's header and one line per comparison.
std::string comparisonHeader();
std::string comparisonLine(const TraceComparison& row);
// Each flight of the verdict with the methods whose intervals overlap it.
std::string flightLines(const TraceComparison& row);

}  // namespace veltrana::traces

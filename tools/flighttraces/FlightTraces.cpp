/*
 * Finds when each session's raw readings show the model active and sets that beside the flight
 * detector's verdict. compareLog opens a log and, session by session, lets readSessionTraces turn
 * the speed, current and altitude readings into spans by way of activeSpan, then runs the detector
 * on the same records and stores how far the two lie apart. The text functions work on finished
 * rows alone, so a row can be tested with disagrees and printed after its log is closed.
 */
#include "FlightTraces.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "Analyzers/FlightSampleExtraction.hpp"
#include "Analyzers/ProtocolFlightDetector.hpp"
#include "CLI/LogOpening.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Support/Format.hpp"
#include "Generators/Common/AltitudeCalibrationService.hpp"

namespace veltrana::traces {
namespace {

// Stands in where opening a log, calibrating and detecting ask for a logger. It drops each message
// and answers that no category is wanted, so their messages stay out of the comparison table.
class SilentLog final : public OutputLogger {
public:
    void log(std::string_view, LogCategory) override {}
    bool wants(LogCategory) const override { return false; }
};

// An absent span adds nothing, so a union can be built up from an empty start. Two spans give the
// one that covers both, with any pause between them: 10-20 and 50-60 give 10-60.
std::optional<ActiveSpan> unite(const std::optional<ActiveSpan>& a, const std::optional<ActiveSpan>& b) {
    if (!a) return b;
    if (!b) return a;
    return ActiveSpan{std::min(a->first, b->first), std::max(a->last, b->last)};
}

// Takes its own copy because it sorts. `values` must not be empty: with no elements the even
// branch would index before the start. For 1, 2, 4, 9 it gives (2 + 4) / 2 = 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The samples shifted so that the sensor's ground reads 0.
TimedSamples aboveGround(TimedSamples metres) {
    // Without a ground level there are no readings either, and the empty result makes activeSpan
    // report no activity.
    const std::optional<double> ground = groundLevelMetres(metres);
    if (!ground) return {};
    for (TimedSample& sample : metres) sample.value -= *ground;
    return metres;
}

std::string spanText(const std::optional<ActiveSpan>& span) {
    if (!span) return "-";
    return cformat("%.1f-%.1f", span->first, span->last);
}

// The cannot-tell case is tested first so that it is not shown as "no flight". The number in
// brackets counts the flights between the first takeoff and the last landing.
std::string verdictText(const FlightDetectionResult& verdict) {
    if (verdict.cannotTell) return "cannot tell";
    if (!verdict.firstTakeoffTime || !verdict.lastLandingTime) return "no flight";
    return cformat("%.1f-%.1f (%zu)", *verdict.firstTakeoffTime, *verdict.lastLandingTime,
                   verdict.flightIntervals.size());
}

// The sign is always printed: a plus means the verdict's time is later than the traces', a minus
// that it is earlier.
std::string differenceText(const std::optional<double>& difference) {
    return difference ? cformat("%+.1f", *difference) : std::string("-");
}

}  // namespace

// Walks the samples once, so they must be in time order. Readings above the threshold at 10, 11,
// 12 and 13 s and one below at 14 s make a run of 10-13, which counts with its 3 s; a single high
// reading makes a run of 0 s and is dropped.
std::optional<ActiveSpan> activeSpan(const TimedSamples& samples, double threshold) {
    std::optional<ActiveSpan> span;
    bool open = false;
    double runStart = 0.0;
    double previous = 0.0;
    const auto close = [&] {
        // `previous` is still the last reading of the run here, because the loop updates it only
        // after any call to close. The run thus ends at its last high reading, not at the low one
        // that ended it.
        if (open && previous - runStart >= kShortestActiveRunSeconds) span = unite(span, ActiveSpan{runStart, previous});
        open = false;
    };
    for (const TimedSample& sample : samples) {
        // Tested before the value, so a hole ends the old run at the reading before it, and the
        // reading after the hole can open a new run.
        if (open && sample.time - previous > kLongestTraceGapSeconds) close();
        // Written as a negation so that a NaN reading, for which the comparison is false, also
        // ends the run.
        if (!(sample.value > threshold)) {
            close();
        } else if (!open) {
            open = true;
            runStart = sample.time;
        }
        previous = sample.time;
    }
    // A run that lasts to the final sample has met no low reading to end it and would be lost
    // without this.
    close();
    return span;
}

std::optional<double> groundLevelMetres(const TimedSamples& metres) {
    if (metres.empty()) return std::nullopt;
    // With fewer than ten readings each end takes them all, and both medians are the same.
    // Otherwise, a session that starts at 120 m and ends at 100 m has its ground at 100.
    const std::size_t n = std::min<std::size_t>(10, metres.size());
    std::vector<double> first;
    std::vector<double> last;
    for (std::size_t i = 0; i < n; ++i) {
        first.push_back(metres[i].value);
        last.push_back(metres[metres.size() - 1 - i].value);
    }
    return std::min(median(first), median(last));
}

std::optional<ActiveSpan> SessionTraces::active() const {
    return unite(unite(speed, barometric), unite(gps, current));
}

SessionTraces readSessionTraces(const TelemetryParserProtocol& parser, const TelemetrySessionProtocol& session,
                                const SessionRecords& records, const ConfigurationManager& config) {
    SessionTraces traces;
    traces.session = session.sessionNumber();
    for (RecordView record : records) {
        if (!record) continue;
        const double t = record->timestamp() / 100.0;
        // Uniting with a span of no length widens the total to the smallest and largest time, so
        // the records need no particular order here.
        traces.records = unite(traces.records, ActiveSpan{t, t});
    }
    const TimedSamples speeds = gpsGroundSpeedSamples(parser, records);
    TimedSamples currents;
    forEachESCCurrentSample(records, parser, [&](const TimedSample& sample) { currents.push_back(sample); });
    // activeSpan measures runs and holes between neighbours, which only makes sense in time order.
    std::sort(currents.begin(), currents.end(),
              [](const TimedSample& a, const TimedSample& b) { return a.time < b.time; });
    // The calibration's per-tick series hold each sensor's raw metres; its
    // ground levels are not used.
    const AltitudeCalibrationSeries altitudes =
        AltitudeCalibrationService(std::make_shared<SilentLog>()).calibrateAltitudeSeries(records, parser, config);
    traces.anyTrace = !speeds.empty() || !currents.empty() || !altitudes.barometric.empty() || !altitudes.gps.empty();
    traces.speed = activeSpan(speeds, kActiveSpeedMetresPerSecond);
    traces.current = activeSpan(currents, kActiveCurrentAmperes);
    // Each altitude is measured from its own sensor's ground, so one height threshold serves both,
    // however far apart their raw readings lie.
    traces.barometric = activeSpan(aboveGround(altitudes.barometric), kActiveHeightMetres);
    traces.gps = activeSpan(aboveGround(altitudes.gps), kActiveHeightMetres);
    return traces;
}

bool TraceComparison::disagrees(double tolerance) const {
    const bool verdictFlew = verdict.flightDetected;
    const bool tracesActive = traces.active().has_value();
    // A verdict that cannot tell has no times to compare; it disagrees exactly when the traces
    // show activity.
    if (verdict.cannotTell) return tracesActive;
    if (verdictFlew != tracesActive) return true;
    // An absent difference is no disagreement, which covers sessions where neither side saw
    // activity. The limit itself still agrees: with a tolerance of 5, a difference of 5.0 passes.
    return (takeoffDifference && std::fabs(*takeoffDifference) > tolerance) ||
           (landingDifference && std::fabs(*landingDifference) > tolerance);
}

std::vector<TraceComparison> compareLog(const std::string& path) {
    auto output = std::make_shared<SilentLog>();
    auto manager = std::make_shared<ConfigurationManager>();
    std::vector<TraceComparison> rows;
    const auto log = cli::openLog(path, output, manager);
    if (!log) return rows;
    const ProtocolFlightDetector detector(output);
    const std::string name = std::filesystem::path(path).filename().string();
    cli::forEachSession(*log, [&](const TelemetrySessionProtocol& session, const SessionRecords& records) {
        TraceComparison row;
        row.log = name;
        row.traces = readSessionTraces(*log, session, records, *manager);
        row.verdict = detector.analyzeSession(*log, session, records, 50.0, *manager, std::nullopt);
        // No text made from a row uses the battery health, so it is dropped before the row is
        // kept.
        row.verdict.batteryHealth.reset();
        if (const auto active = row.traces.active(); active && row.verdict.firstTakeoffTime) {
            row.takeoffDifference = *row.verdict.firstTakeoffTime - active->first;
            row.landingDifference = *row.verdict.lastLandingTime - active->last;
        }
        rows.push_back(std::move(row));
    });
    return rows;
}

std::string comparisonHeader() {
    // The column widths must match those in comparisonLine. The thresholds in the last four titles
    // are plain text, so a change to the constants in the header has to be repeated here.
    return cformat("%-34s %4s  %-17s %-22s %-15s %6s %6s  %-15s %-15s %-15s %-15s", "log", "sess", "records",
                   "verdict (flights)", "traces", "dTake", "dLand", "speed>5", "baro>g+8", "gps>g+8", "current>3");
}

std::string comparisonLine(const TraceComparison& row) {
    return cformat("%-34s %4d  %-17s %-22s %-15s %6s %6s  %-15s %-15s %-15s %-15s", row.log.c_str(),
                   row.traces.session, spanText(row.traces.records).c_str(), verdictText(row.verdict).c_str(),
                   spanText(row.traces.active()).c_str(), differenceText(row.takeoffDifference).c_str(),
                   differenceText(row.landingDifference).c_str(), spanText(row.traces.speed).c_str(),
                   spanText(row.traces.barometric).c_str(), spanText(row.traces.gps).c_str(),
                   spanText(row.traces.current).c_str());
}

std::string flightLines(const TraceComparison& row) {
    std::string text;
    const FlightDetectionResult& v = row.verdict;
    const std::pair<const char*, const std::optional<std::vector<FlightInterval>>*> methods[] = {
        {"esc", &v.escIntervals},
        {"baro", &v.barometricIntervals},
        {"gpsAlt", &v.gpsElevationIntervals},
        {"speed", &v.gpsSpeedIntervals}};
    for (const FlightInterval& flight : v.flightIntervals) {
        text += cformat("    flight %.1f-%.1f (%.1fs):", flight.startTime, flight.endTime(), flight.duration);
        for (const auto& [name, intervals] : methods) {
            // A method without a result is left out of the line, while one that ran but saw
            // nothing of this flight shows 0.0.
            if (!*intervals) continue;
            double seen = 0.0;
            for (const FlightInterval& i : **intervals) {
                // Negative when the two do not meet. A flight of 100-160 and an interval of 90-130
                // give 130 - 100 = 30 s.
                const double overlap = std::min(i.endTime(), flight.endTime()) - std::max(i.startTime, flight.startTime);
                if (overlap > 0) seen += overlap;
            }
            text += cformat(" %s=%.1f", name, seen);
        }
        text += "\n";
    }
    return text;
}

}  // namespace veltrana::traces

#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "Generators/Common/SessionRecordTap.hpp"
#include "Renderers/SessionStatistics.hpp"
#include "Renderers/SessionSummaryTracker.hpp"

namespace veltrana {

// Where a report's lines go (the logger, or a session's buffer).
class ReportSink;

// The text report of a parsed log: per session a header, its record counts
// per sensor and one data line per decoded record, then one summary line
// per session (the configured final summary, or fixed statistics when the
// configuration has none). Which lines are shown and where they go is the
// logger's business; the renderer only chooses text and category.
class TelemetryRenderer {
public:
    // Also makes the GPS location decoder's diagnostic hook write to
    // `output` as data lines for as long as that logger lives, replacing any
    // hook installed before.
    TelemetryRenderer(std::shared_ptr<const TelemetryParserProtocol> parser, std::shared_ptr<OutputLogger> output,
                      std::shared_ptr<ConfigurationManager> configManager = nullptr);

    // Writes the data of every session, then the summaries. A plain
    // engine logger gets each session's lines from worker threads, written
    // in session order with the same bytes as one thread would write; any
    // other logger is written to line by line from the calling thread. The
    // parser is then read from several threads at once, as every log reader
    // allows once it is built.
    void printSessionDetails();
    // As above with `workers` threads preparing sessions' lines (at least
    // one); 0 writes every line straight to the logger from this thread.
    void printSessionDetails(unsigned workers);
    // Starts gathering, on a thread of its own, the fixed summary's
    // statistics that the next report would gather for itself (no data
    // lines wanted, no configured summary), session by session, so that
    // they are read while other work on the log (its exports) goes on. The
    // report stops the gathering after its current session, takes what was
    // gathered under the configuration it sees, and gathers the rest itself:
    // the report is the same bytes either way. The parser is read from both
    // threads.
    void gatherSummariesAhead();
    // Whether a gathering ahead was started (and is not yet taken by a report).
    bool isGatheringAhead() const { return ahead_ != nullptr; }
    // A reader to ride along the pass a track's writer makes over the
    // session's records (SessionRecordTap), gathering what the next report
    // would read them for (the session's record counts and fixed summary's
    // statistics), so that the report need not read them again. Null when
    // the report reads nothing of the kind (data lines read it as they go, a
    // configured summary needs none). The renderer owns it; a tap that never
    // finished, or one gathered under another configuration than the
    // report's, is left and the report reads the session itself.
    SessionRecordTap* tapFor(int sessionNumber);
    ~TelemetryRenderer();
    TelemetryRenderer(const TelemetryRenderer&) = delete;
    TelemetryRenderer& operator=(const TelemetryRenderer&) = delete;

    // Worker threads used by default: the processors this process may run
    // on, at most 8 (more only wait on the thread that writes).
    static unsigned defaultWorkers();

private:
    // The configuration as it is while one report is written.
    struct Snapshot {
        std::shared_ptr<const UnifiedConfig> config;
        std::array<bool, 256> sensorEnabled{};
    };

    Snapshot takeSnapshot() const;
    bool isSessionSkipped(const Snapshot& snapshot, int sessionNumber) const;

    // With `gathered`, a session whose data lines are written also gets the
    // fixed summary's statistics of the payloads it decoded there.
    void renderDataOf(const Snapshot& snapshot, const TelemetrySessionProtocol& session, ReportSink& out,
                      std::optional<SessionStatistics>* gathered = nullptr) const;
    void renderSession(const Snapshot& snapshot, const TelemetrySessionProtocol& session, ReportSink& out,
                       std::optional<SessionStatistics>* gathered) const;
    // One line per record of the session, of the kinds `kinds` lists in record order.
    void renderDataLines(const Snapshot& snapshot, const std::string& numberText, const SessionRecords& records,
                         const std::vector<SensorType>& kinds, ReportSink& out,
                         std::optional<SessionStatistics>* gathered) const;
    void renderSummaryOf(const Snapshot& snapshot, const TelemetrySessionProtocol& session, ReportSink& out,
                         std::set<std::string>& recorded, const SessionStatistics* gathered) const;
    void renderSummariesEnd(const Snapshot& snapshot, bool summarised, const std::set<std::string>& recorded,
                            ReportSink& out) const;
    // Adds to `recorded` every configured "sensor.field" that had a value.
    void renderFinalSummary(const Snapshot& snapshot, const TelemetrySessionProtocol& session,
                            std::set<std::string>& recorded, ReportSink& out) const;
    // The configured summary's values of every enabled kind of the session.
    void trackSummaryValues(const Snapshot& snapshot, int number, SessionSummaryTracker& tracker,
                            ReportSink& out) const;
    // `gathered`: the statistics of every kind but GPS locations, when the
    // data lines already read them.
    void renderSessionSummary(const Snapshot& snapshot, const TelemetrySessionProtocol& session, ReportSink& out,
                              const SessionStatistics* gathered) const;
    SessionStatistics summaryStatistics(const Snapshot& snapshot, const TelemetrySessionProtocol& session,
                                        const SessionStatistics* gathered) const;
    // What one pass over a session's records gathers of those statistics:
    // all of them, or either of the two parts that can be gathered apart
    // (the GPS locations' count and fixes; everything else), to be joined
    // with SessionStatistics::takeGPSFixesOf.
    enum class StatisticsPart { whole, counted, fixes };
    SessionStatistics gatherStatistics(const Snapshot& snapshot, const SessionRecords& records,
                                       StatisticsPart part) const;
    // Counts the session's GPS locations and their fixes into `stats`, read
    // as lists where their records are not in time order.
    void readListedFixes(const Snapshot& snapshot, const SessionRecords& records, SessionStatistics& stats) const;

    struct Ahead;
    void stopAhead();
    // A session's statistics gathered ahead, a long one's GPS fixes on a second thread.
    SessionStatistics gatherAhead(const Snapshot& snapshot, const TelemetrySessionProtocol& session) const;
    // Fills each session's empty `gathered` with its statistics gathered ahead, if they hold for `snapshot`.
    void takeSummariesAhead(const Snapshot& snapshot, const std::vector<const TelemetrySessionProtocol*>& sessions,
                            std::vector<SessionStatistics::Kept>& gathered);
    std::unique_ptr<Ahead> ahead_;

    class Tap;
    // The finished tap of the session gathered under `snapshot`; null when there is none.
    const Tap* tapped(const Snapshot& snapshot, int sessionNumber) const;
    // Fills each session's empty `gathered` with what its tap gathered.
    void takeTapped(const Snapshot& snapshot, const std::vector<const TelemetrySessionProtocol*>& sessions,
                    std::vector<SessionStatistics::Kept>& gathered) const;
    mutable std::mutex tapsMutex_;
    std::map<int, std::unique_ptr<Tap>> taps_;  // by session number

    std::shared_ptr<const TelemetryParserProtocol> parser_;
    std::shared_ptr<OutputLogger> output_;
    std::shared_ptr<ConfigurationManager> configManager_;
};

// Records the summary values of one decoded payload under `sensorKey` (the
// configuration name of the record's sensor type). Latitude and longitude
// are recorded only while `gpsValid` (the latest GPS status had a usable fix).
// A location's altitude is its `fix` reading's, recorded only for a fix; a
// variometer's altitude is not recorded when it is a glitch
// (`barometricGlitch`, as BarometricAltitudes judges the record).
void recordSummaryValues(SessionSummaryTracker& tracker, std::string_view sensorKey, const SensorPayload& payload,
                         bool gpsValid, const GPSFixReading* fix = nullptr, bool barometricGlitch = false);

// "m:ss.hh" under one hour, else "h:mm:ss.hh", from 10 ms ticks.
std::string sessionTimeText(std::uint32_t ticks);

}  // namespace veltrana

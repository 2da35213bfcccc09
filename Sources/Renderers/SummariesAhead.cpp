#include "Renderers/SummariesAhead.hpp"
#include "Renderers/SessionTap.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <exception>
#include <optional>
#include <system_error>
#include <thread>

namespace veltrana {

namespace {
// The lowest priority there is short of idle-only: a busy machine still
// gives the gathering a little time.
constexpr int kAheadNiceness = 19;
// A session of fewer records is gathered whole on the one thread: a
// second one would cost more to start than it saves.
constexpr std::size_t kRecordsGatheredApart = 50'000;
}  // namespace

// The constructor and the destructor stand together: both dispose of the
// gathering ahead if a member's construction fails or the renderer ends.
TelemetryRenderer::TelemetryRenderer(std::shared_ptr<const TelemetryParserProtocol> parser,
                                     std::shared_ptr<OutputLogger> output,
                                     std::shared_ptr<ConfigurationManager> configManager)
    : parser_(std::move(parser)), output_(std::move(output)), configManager_(std::move(configManager)) {
    // Held weakly: the hook is process-wide and outlives the renderer; it
    // must not keep a closed log's logger (and its file) alive.
    std::weak_ptr<OutputLogger> target = output_;
    GPSLocationData::debugOutput.install([target](std::string_view text) {
        if (auto logger = target.lock()) logger->log(text, LogCategory::data);
    });
}

TelemetryRenderer::~TelemetryRenderer() { stopAhead(); }

void TelemetryRenderer::stopAhead() {
    if (!ahead_) return;
    ahead_->stop = true;
    ahead_->thread.join();
}

void TelemetryRenderer::gatherSummariesAhead() {
    stopAhead();
    ahead_.reset();
    auto ahead = std::make_unique<Ahead>();
    ahead->snapshot = takeSnapshot();
    // Data lines gather the statistics as they go, a configured summary needs none.
    if ((ahead->snapshot.config && ahead->snapshot.config->finalSummary) || output_->wants(LogCategory::data)) return;
    ahead->sessions = parser_->sessions();
    ahead->statistics.resize(ahead->sessions.size());
    try {
        ahead->thread = std::thread([this, &gathering = *ahead] {
            // Mostly the time the exports leave over (waiting on the disk,
            // cores they do not use): the exports come first, and the
            // report waits for what is left in any case.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kAheadNiceness);
            try {
                for (std::size_t i = 0; i < gathering.sessions.size() && !gathering.stop; ++i) {
                    const TelemetrySessionProtocol& session = *gathering.sessions[i];
                    if (isSessionSkipped(gathering.snapshot, session.sessionNumber())) continue;
                    SessionStatistics statistics = gatherAhead(gathering.snapshot, session);
                    statistics.gpsFixesRead = true;  // whole: the summary reads nothing more
                    gathering.statistics[i] = SessionStatistics::keep(std::move(statistics));
                }
            } catch (...) {
                // The report gathers this session again and meets the failure in its place.
            }
        });
    } catch (const std::system_error&) {
        return;
    }
    ahead_ = std::move(ahead);
}

SessionStatistics TelemetryRenderer::gatherAhead(const Snapshot& snapshot,
                                                const TelemetrySessionProtocol& session) const {
    const SessionRecords records = parser_->getSessionRecords(session.sessionNumber());
    if (records.size() < kRecordsGatheredApart) return gatherStatistics(snapshot, records, StatisticsPart::whole);
    // The fixes on a thread of their own: reading them is about half the
    // work, and the report waits for the whole once the exports are done
    // (while the files they wrote go to the disk).
    std::optional<SessionStatistics> fixes;
    std::exception_ptr fixesFailure;
    std::thread fixesThread;
    try {
        fixesThread = std::thread([&] {
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kAheadNiceness);
            try {
                fixes = gatherStatistics(snapshot, records, StatisticsPart::fixes);
            } catch (...) {
                fixesFailure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        return gatherStatistics(snapshot, records, StatisticsPart::whole);
    }
    std::optional<SessionStatistics> counted;
    try {
        counted = gatherStatistics(snapshot, records, StatisticsPart::counted);
    } catch (...) {
        fixesThread.join();
        throw;
    }
    fixesThread.join();
    if (fixesFailure) std::rethrow_exception(fixesFailure);
    counted->takeGPSFixesOf(*fixes);
    return std::move(*counted);
}

void TelemetryRenderer::takeSummariesAhead(const Snapshot& snapshot,
                                           const std::vector<const TelemetrySessionProtocol*>& sessions,
                                           std::vector<SessionStatistics::Kept>& gathered) {
    stopAhead();
    const std::unique_ptr<Ahead> ahead = std::move(ahead_);
    // Statistics gathered under another configuration, or of other sessions, are not this report's.
    if (!ahead || ahead->snapshot.config != snapshot.config ||
        ahead->snapshot.sensorEnabled != snapshot.sensorEnabled || ahead->sessions != sessions) {
        return;
    }
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        if (!gathered[i] && ahead->statistics[i]) gathered[i] = std::move(ahead->statistics[i]);
    }
}

}  // namespace veltrana

#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "model/session/SessionDataIndex.hpp"
#include "model/session/SessionDataSummary.hpp"

class QThreadPool;

namespace veltrana::app {

// Everything the window keeps of one session once its records are indexed:
// the index entry, whether it has usable GPS, the sessions table's facts and
// the data summary, with the time each part took (for the diagnostic lines).
struct IndexedSession {
    int number = 0;
    std::size_t recordCount = 0;
    SessionSensorIndex sensors;
    bool gpsValid = false;
    CachedSessionInfo info;
    SessionDataSummary summary;
    double indexSeconds = 0.0;
    double validitySeconds = 0.0;
    double cacheSeconds = 0.0;
};

// One session's share, on the calling thread.
IndexedSession indexOneSession(const TelemetrySessionProtocol& session, const SessionSummaryInputs& inputs);

// What a session without records comes to: no sensors, no GPS, the facts
// and the summary of nothing. The same for every such session but its number.
IndexedSession indexedEmptySession(int number);
// The sessions table's facts of a session without records.
const CachedSessionInfo& emptySessionInfo();

// Every session of `inputs`, in its order: a session with records in full,
// one without as null, standing for indexedEmptySession of its number (a log
// may hold tens of thousands of them, and each kept a whole share). Their
// times are summed apart.
struct IndexedSessions {
    std::vector<std::unique_ptr<IndexedSession>> sessions;
    double emptyIndexSeconds = 0.0;
    double emptyValiditySeconds = 0.0;
    double emptyCacheSeconds = 0.0;
};
// Sessions are independent of each other, so blocks of consecutive sessions
// are indexed as tasks of `pool` (the calling thread takes blocks too, so a
// pool thread may call it); the result is the same as indexing them one
// after another on one thread.
IndexedSessions indexSessions(const SessionSummaryInputs& inputs, QThreadPool& pool);

// The pool the window indexes sessions on. Not the global pool: the
// painter hands parts of large fills to the global pool's threads and waits
// for them, so an index holding all of them kept the window from drawing
// until it was done.
QThreadPool& sessionIndexingPool();

}  // namespace veltrana::app

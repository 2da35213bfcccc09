/*
 * Finds a session's earliest and latest record times in one pass, optionally counting just the
 * records inside its stored time range.
 */
#include "model/telemetry/SessionSpan.hpp"

#include <algorithm>
#include <limits>

#include "Core/Configuration/ConfigurationManager.hpp"

namespace veltrana::app {

std::optional<SessionSpan> sessionShownSpan(const veltrana::SessionRecords& records, const ConfigurationManager* config,
                                            int session, bool trimmed)
{
    // A bound that is not stored, or whose text does not parse, stays infinite and so cuts nothing
    // off on its side.
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    if (trimmed && config) {
        if (const auto range = config->getSessionTimeRange(session)) {
            if (range->start)
                if (auto start = ConfigurationManager::parseTimeString(*range->start)) low = *start;
            if (range->end)
                if (auto end = ConfigurationManager::parseTimeString(*range->end)) high = *end;
        }
    }
    // Records are not always in time order, so every one is looked at.
    std::optional<SessionSpan> span;
    for (RecordView record : records) {
        // Timestamps count hundredths of a second, so 6205 becomes 62.05.
        const double t = record->timestamp() / 100.0;
        // A record exactly on a bound is kept.
        if (t < low || t > high) continue;
        if (!span) span = SessionSpan{t, t};
        span->start = std::min(span->start, t);
        span->end = std::max(span->end, t);
    }
    return span;
}

}  // namespace veltrana::app

/*
 * Filters a session's records by its configured time range anew on each call, and passes the log's
 * own records through unchanged when the session has neither a start nor an end.
 */
#include "Generators/Common/TrimmedSessionParser.hpp"

namespace veltrana {

TrimmedSessionParser::TrimmedSessionParser(std::shared_ptr<TelemetryParserProtocol> log,
                                           std::shared_ptr<const ConfigurationManager> ranges)
    : log_(std::move(log)), ranges_(std::move(ranges)) {}

bool TrimmedSessionParser::isTrimmed(const ConfigurationManager* ranges, int sessionNumber) {
    // Without ranges nothing counts as trimmed, so getSessionRecords returns before it would
    // dereference a null ranges_.
    if (!ranges) return false;
    const auto range = ranges->getSessionTimeRange(sessionNumber);
    return range && (range->start || range->end);
}

SessionRecords TrimmedSessionParser::getSessionRecords(int sessionNumber) const {
    SessionRecords all = log_->getSessionRecords(sessionNumber);
    if (!isTrimmed(ranges_.get(), sessionNumber)) return all;
    // The same rule the map and the grid cut a trimmed session with.
    std::vector<RecordView> kept;
    for (RecordView record : all) {
        // An empty view is dropped before its timestamp is asked for; the records kept stay in the
        // log's order.
        if (record && ranges_->isTimestampInRange(sessionNumber, record->timestamp())) kept.push_back(record);
    }
    return SessionRecords(std::move(kept));
}

}  // namespace veltrana

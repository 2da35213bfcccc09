/*
 * Remembers the page and log each running export started from, and uses them when its report
 * arrives to decide whether and where it shows; one report is held at a time, a newer one
 * replacing it.
 */
#include "model/shell/ExportReportPlacement.hpp"

namespace veltrana::app {

void ExportReportPlacement::started(quint64 id, Route route, Log log) { running_[id] = {route, std::move(log)}; }

void ExportReportPlacement::reported(quint64 id, const ExportReport& report, Route currentRoute, const Log& openLog)
{
    Origin origin{currentRoute, openLog};
    if (const auto running = running_.find(id); running != running_.end()) {
        // Copied out before the erase, which invalidates the iterator. The entry goes even when
        // the report is then not shown.
        origin = running->second;
        running_.erase(running);
    }
    // The console keeps the lines of an export whose log has gone.
    if (origin.log != openLog) return;
    shown_ = Shown{std::move(origin), report};
}

void ExportReportPlacement::openLogChanged(const Log& openLog)
{
    if (shown_ && shown_->origin.log != openLog) shown_.reset();
}

std::optional<ExportReport> ExportReportPlacement::reportOn(Route route) const
{
    if (!shown_ || shown_->origin.route != route) return std::nullopt;
    return shown_->report;
}

}  // namespace veltrana::app

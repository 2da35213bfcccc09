#pragma once

#include <QString>

#include <map>
#include <optional>
#include <utility>

#include "model/telemetry/ExportReport.hpp"

namespace veltrana::app {

// Where the window shows an export's report: on the page the export was
// started from, and only while the log it was made for is the open one. A
// log's result leaves with it, so the next log's pages never carry the last
// one's "Saved …".
class ExportReportPlacement {
public:
    // A page of the window: its section and the page within it.
    using Route = std::pair<int, int>;
    // The open log's path; none when no log is open.
    using Log = std::optional<QString>;

    // An export began on `route` while `log` was open.
    void started(quint64 id, Route route, Log log);
    // Its report came back: shown unless another log is open by now. An
    // export nobody saw begin belongs to the page and log of now.
    void reported(quint64 id, const ExportReport& report, Route currentRoute, const Log& openLog);
    // Another log was opened, or the log was closed: a report made for
    // another log goes.
    void openLogChanged(const Log& openLog);
    // The pilot closed the report.
    void dismiss() { shown_.reset(); }

    // The report the page shows; none on every other page.
    std::optional<ExportReport> reportOn(Route route) const;

private:
    struct Origin {
        Route route;
        Log log;
    };
    struct Shown {
        Origin origin;
        ExportReport report;
    };
    std::map<quint64, Origin> running_;
    std::optional<Shown> shown_;
};

}  // namespace veltrana::app

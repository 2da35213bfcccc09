#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "Core/Configuration/OutputLogger.hpp"
#include "Generators/Common/SessionExport.hpp"

namespace veltrana::app {

// What an export started from the window did, for the page it was started
// on: the files written, and why nothing (or not everything) was written.
// The console keeps its own lines; this is what the pilot sees without
// going there.
struct ExportReport {
    QStringList writtenPaths;
    // Why files are missing; empty when everything asked for was written.
    QString failure;
    // What a single file holds, when it is not the whole session ("session
    // 2, trimmed flight 1:13.8–6:19.3, 5:06").
    QString contents{};

    static ExportReport written(const QString& path, const QString& contents = {}) { return {{path}, {}, contents}; }
    static ExportReport nothingWritten(const QString& why) { return {{}, why}; }

    // "Saved <path>" (with " (<contents>)" when given), "Saved 3 files in
    // <folder>: a.gpx, b.gpx, c.gpx", or "Nothing written: <why>"; a partial
    // export ends in "; <why>".
    QString text() const;
    // The same cut in two: what was written ("Saved …", "Nothing written")
    // and the rest, joiner and why included; text() is the one after the
    // other.
    QString writtenText() const;
    QString problemText() const;
    // The folder "Show in Folder" opens: the first written file's.
    std::optional<QString> folder() const;

    bool operator==(const ExportReport&) const = default;
};

// What a report says of the sessions an export left out, in the words of
// the window rather than the per-log file's keys (which the console lines
// keep): "session 1 left out (no flight detected)", "sessions 2 and 3 left
// out (unticked)".
QString leftOutSessionsText(std::vector<SkippedSession> skipped, const ConfigurationManager* configuration);

// Forwards every line to the writer's log and keeps the last warning or
// error it was given: a writer that declines to write a file says why
// there, and that line is the reason a report gives.
class ExportReasonLogger final : public OutputLogger {
public:
    explicit ExportReasonLogger(OutputLogger& forward) : forward_(forward) {}

    void log(std::string_view message, LogCategory category) override;
    bool wants(LogCategory category) const override;

    // The last warning or error without its "Warning: "/"Error: " lead.
    QString lastProblem() const { return lastProblem_; }

private:
    OutputLogger& forward_;
    QString lastProblem_;
};

}  // namespace veltrana::app

#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/Instant.hpp"
#include "Core/Support/WallClock.hpp"
#include "Generators/Common/SessionRecordTap.hpp"

namespace veltrana {

// The formats written one file per session.
enum class SessionFileFormat { tlmx, gpx, kml, csv };

// "TLMX", "GPX", "KML", "CSV", as the console lines name them.
const char* sessionFileFormatName(SessionFileFormat format);
// "tlmx", "gpx", "kml", "csv".
const char* sessionFileExtension(SessionFileFormat format);

// Why the per-log configuration leaves a session's files out
// ("sessionEnable is false", "outputEnable is false"); null when they are
// written, as they all are without a configuration.
const char* sessionOutputSkipReason(const ConfigurationManager* manager, int sessionNumber);

// True, after a "Skipping session N (...)" line, when the per-log
// configuration disables the session or its output. Without a configuration
// every session is written.
bool skipsSessionOutput(const ConfigurationManager* manager, int sessionNumber, OutputLogger& output);

// What became of one session's file.
struct SessionFileOutcome {
    int sessionNumber = 0;
    std::string path;
    // False, without a failure, when the writer had nothing to write (a
    // session without GPS fixes gives no track; the writer said why).
    bool written = false;
    bool failed = false;
    // Written over a file that was there before.
    bool replaced = false;
};

// How the sessions of one log are written. The command line and the window
// write with the same loop, lines and names; they differ only in what is
// set here.
struct SessionExportRequest {
    // The log's own path: its name begins every file's name and is the
    // source a TLMX file names; its time stamp dates a track whose log has
    // no date.
    std::string logPath;
    // Where the files go; the log's folder when empty.
    std::string folder;
    // When set, no file is written over an entry: each file is written
    // first, then given the first of freeName(usual path, 0), (…, 1), …
    // that no entry holds at the moment it is taken (a window that keeps an
    // earlier file under the name writes beside it). Unset, a file replaces
    // whatever its usual path holds.
    std::function<std::string(const std::string& usualPath, unsigned n)> freeName;
    // Each session's files, written in this order.
    std::vector<SessionFileFormat> formats;
    // The per-log configuration: its session and output enables decide
    // which sessions are written (none: every one), and a CSV takes its
    // columns (the csvSummary, else the writer's default for the session),
    // titles and time range from it.
    const ConfigurationManager* configuration = nullptr;
    // A CSV's lengths, speeds and temperatures (and its titles' units): the
    // window's choice, metric for the command line.
    bool metricUnits = true;
    // Which sessions are left out, in place of the enables, for a caller
    // with a rule (and a "Skipping session" line) of its own.
    std::function<bool(int sessionNumber)> skipsSession;
    // The date a TLMX file gives its source; none gives none.
    std::optional<Instant> sourceDate;
    // "Now" for the TLMX file's creation time.
    WallClock clock = systemTimeNow;
    // The lines of a file that could not be written; by default
    // "  Export failed: <what>" into the export's logger.
    std::function<void(const SessionFileOutcome& file, const std::exception& failure)> logFailure;
    // Told of each file as soon as it is done, before the next one starts.
    std::function<void(const SessionFileOutcome& outcome)> fileDone;
    // A reader to ride along the pass a session's GPX track makes over its
    // records (SessionRecordTap), asked for as the track begins; none
    // when it gives null.
    std::function<SessionRecordTap*(int sessionNumber)> tapFor;
    // The lines around each file, for a caller whose console words them its
    // own way: by default "Generating <FORMAT> for session N..." before the
    // writer and "  Saved to: <file name>" once it wrote the file.
    std::function<void(std::string_view formatName, int sessionNumber)> announceFile;
    std::function<void(const SessionFileOutcome& outcome)> announceSaved;
};

// A session with records that a conversion left out, and why (the reason
// of its "Skipping session" line).
struct SkippedSession {
    int sessionNumber = 0;
    std::string reason;

    bool operator==(const SkippedSession&) const = default;
};

// Adds `session` unless the list already names it.
void noteSkippedSession(std::vector<SkippedSession>& skipped, SkippedSession session);

// What the place a conversion's result is reported says of the sessions it
// left out: "session 4 left out (outputEnable is false)", "sessions 4 and 5
// left out (outputEnable is false)", one clause per reason joined by "; ";
// empty when none was. The window's banner and the command line's last line
// both say it, so that a flight left out is never silent.
std::string skippedSessionsSentence(const std::vector<SkippedSession>& skipped);

struct SessionExportSummary {
    // Whether any session was enabled for output.
    bool anyEnabled = false;
    // Whether no file failed (a file with nothing to write is no failure).
    bool ok = true;
    // The sessions with records the enables left out, in log order.
    std::vector<SkippedSession> skipped;
};

// When a log was written, as its exports date it: the time its source was
// written where the log keeps one (a TLMX file), else the time the file at
// `logPath` was last written; nothing when neither is known.
std::optional<Instant> logWrittenTime(const TelemetryParserProtocol& log, const std::string& logPath);
// The same as a clock; the system's time when nothing is known.
WallClock logWrittenClock(const TelemetryParserProtocol& log, const std::string& logPath);

// The step every session's file goes through: a "Generating <FORMAT> for
// session N..." line, the writer (true when it wrote the file), then
// "  Saved to: <file name>" or the failure's lines. A failure is caught and
// reported, never thrown.
// `path` is the usual path; the writer is given the path to write to, which
// differs from it when the request claims a free name.
SessionFileOutcome writeSessionFile(std::string_view formatName, int sessionNumber, const std::string& path,
                                    const std::function<bool(const std::string& path)>& writer,
                                    const SessionExportRequest& request,
                                    OutputLogger& output);

// One session's file in one of the formats written per session; nothing,
// after a warning, for a session without records.
SessionFileOutcome exportSessionFile(const TelemetryParserProtocol& log, const TelemetrySessionProtocol& session,
                                     SessionFileFormat format, const std::string& path,
                                     const SessionExportRequest& request, OutputLogger& output);

// Writes the requested files of every session of `log` the enables leave
// on, into "<log name>_session<N>.<extension>"; each other session gets a
// "Skipping session" line. A file that fails is reported and the others are
// still written. Works on any reader behind the common interface (a trimmed
// view of a log writes the trimmed sessions).
SessionExportSummary exportSessions(const TelemetryParserProtocol& log, const SessionExportRequest& request,
                                    OutputLogger& output);
// The same over a list of the log's sessions the caller already holds.
SessionExportSummary exportSessions(const TelemetryParserProtocol& log,
                                    const std::vector<const TelemetrySessionProtocol*>& sessions,
                                    const SessionExportRequest& request, OutputLogger& output);

}  // namespace veltrana

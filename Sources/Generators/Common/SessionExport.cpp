/*
 * Turns the sessions of a parsed log into files, one per session and requested format. The session
 * loop first settles whether a session is left out, then builds a path for each format and hands
 * it to the single-file step. That step wraps the format's generator in a writer function, which a
 * shared routine runs between its announcements, catching exceptions and recording the result in
 * an outcome. Failures and left-out sessions are gathered in a summary, so one bad file does not
 * stop the loop. The request's optional callbacks replace the default lines and rules along the
 * way.
 */
#include "Generators/Common/SessionExport.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>

#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/SessionFileName.hpp"
#include "Generators/CSV/CSVGenerator.hpp"
#include "Generators/GPX/GPXGenerator.hpp"
#include "Generators/KML/KMLGenerator.hpp"
#include "Generators/TLMX/TLMXGenerator.hpp"

namespace fs = std::filesystem;

namespace veltrana {

namespace {

struct SessionFileFormatNames {
    const char* name;
    const char* extension;
};

// In the order of SessionFileFormat.
constexpr SessionFileFormatNames kSessionFileFormatNames[] = {
    {"TLMX", "tlmx"}, {"GPX", "gpx"}, {"KML", "kml"}, {"CSV", "csv"}};
// The csv enumerator is 3, so the table must have four rows. The count is taken from csv, which
// therefore has to stay the last enumerator for this check to notice a missing row.
static_assert(std::size(kSessionFileFormatNames) == static_cast<std::size_t>(SessionFileFormat::csv) + 1,
              "every format needs its names");

// A fresh install has no csvSummary: the table then holds what the
// session's sensors give rather than nothing.
UnifiedConfig::CSVSummary csvSummaryOf(const TelemetryParserProtocol& log, int sessionNumber,
                                       const ConfigurationManager* configuration) {
    std::optional<UnifiedConfig::CSVSummary> configured =
        configuration ? configuration->getCSVSummaryConfig() : std::nullopt;
    // Both a missing configuration and one without a summary arrive here as an empty optional, so
    // the default is worked out only when it is needed.
    return configured ? std::move(*configured) : CSVGenerator::defaultSummary(log, sessionNumber);
}

}  // namespace

const char* sessionFileFormatName(SessionFileFormat format) {
    // The enumerator's value is the row index: gpx is 1 and picks the second row. Reordering the
    // enum without the table would pass the size check and still give wrong names.
    return kSessionFileFormatNames[static_cast<int>(format)].name;
}

const char* sessionFileExtension(SessionFileFormat format) {
    return kSessionFileFormatNames[static_cast<int>(format)].extension;
}

const char* sessionOutputSkipReason(const ConfigurationManager* manager, int sessionNumber) {
    if (!manager) return nullptr;
    // The session's own enable is tested first, so a session with both enables off is reported
    // with "sessionEnable is false".
    return !manager->isSessionEnabled(sessionNumber)         ? "sessionEnable is false"
           : !manager->isSessionOutputEnabled(sessionNumber) ? "outputEnable is false"
                                                             : nullptr;
}

bool skipsSessionOutput(const ConfigurationManager* manager, int sessionNumber, OutputLogger& output) {
    const char* reason = sessionOutputSkipReason(manager, sessionNumber);
    if (!reason) return false;
    output.log("Skipping session " + std::to_string(sessionNumber) + " (" + reason + ")", LogCategory::info);
    return true;
}

std::optional<Instant> logWrittenTime(const TelemetryParserProtocol& log, const std::string& logPath) {
    // The time kept in the log wins over the file's, which changes when the log is copied or saved
    // again.
    if (std::optional<Instant> kept = log.sourceWritten()) return kept;
    return fileWrittenTime(logPath);
}

WallClock logWrittenClock(const TelemetryParserProtocol& log, const std::string& logPath) {
    const std::optional<Instant> written = logWrittenTime(log, logPath);
    if (!written) return systemTimeNow;
    // The instant is copied into the closure, so the clock stays valid after this function returns
    // and gives the same time at each call.
    return [instant = *written] { return instant; };
}

SessionFileOutcome writeSessionFile(std::string_view formatName, int sessionNumber, const std::string& path,
                                    const std::function<bool(const std::string& path)>& writer,
                                    const SessionExportRequest& request, OutputLogger& output) {
    // The outcome starts as neither written nor failed, which is also how it ends when the writer
    // returns false.
    SessionFileOutcome outcome{sessionNumber, path, false, false};
    if (request.announceFile) {
        request.announceFile(formatName, sessionNumber);
    } else {
        output.log("Generating " + std::string(formatName) + " for session " + std::to_string(sessionNumber) + "...",
                   LogCategory::info);
    }
    try {
        if (request.freeName) {
            // An empty result means no name was taken: the outcome then counts as not written and
            // keeps the usual path. Otherwise the path becomes the name really used, which the
            // saved line and callbacks rely on.
            const std::optional<std::string> taken = AtomicFileWriter::writeUnderFreeName(
                [&](unsigned n) { return request.freeName(path, n); }, writer);
            outcome.written = taken.has_value();
            if (taken) outcome.path = *taken;
        } else {
            std::error_code ec;
            // This has to be asked before the writer runs, since afterwards the file would exist
            // either way. The link itself is examined, so a dangling symbolic link counts as an
            // existing entry, and a failed lookup counts as none instead of throwing.
            const bool existed = fs::exists(fs::symlink_status(path, ec));
            outcome.written = writer(path);
            outcome.replaced = outcome.written && existed;
        }
        if (outcome.written && request.announceSaved) {
            request.announceSaved(outcome);
        } else if (outcome.written) {
            output.log("  Saved to: " + fs::path(outcome.path).filename().string(), LogCategory::success);
        }
    } catch (const std::exception& failure) {
        // Set before the callback, so that logFailure already receives an outcome marked as
        // failed.
        outcome.failed = true;
        if (request.logFailure) {
            request.logFailure(outcome, failure);
        } else {
            output.log(std::string("  Export failed: ") + failure.what(), LogCategory::error);
        }
    }
    // Placed after the try block so that it is called for written, empty and failed files alike.
    if (request.fileDone) request.fileDone(outcome);
    return outcome;
}

SessionFileOutcome exportSessionFile(const TelemetryParserProtocol& log, const TelemetrySessionProtocol& session,
                                     SessionFileFormat format, const std::string& path,
                                     const SessionExportRequest& request, OutputLogger& output) {
    const int number = session.sessionNumber();
    // The writer takes its target as a parameter instead of using `path`, because under a free
    // name the two differ. Its captures by reference hold because it is run before this function
    // returns.
    const auto writer = [&](const std::string& target) -> bool {
        // A session of headers alone (a crafted log has tens of thousands)
        // gives no file in any format.
        if (log.getSessionRecords(number).empty()) {
            output.log("Warning: No records found in session " + std::to_string(number), LogCategory::warning);
            return false;
        }
        switch (format) {
        case SessionFileFormat::tlmx:
            TLMXGenerator::generateTLMX(log, fs::path(request.logPath).filename().string(), request.sourceDate,
                                        std::vector<int>{number}, target, request.clock,
                                        logWrittenTime(log, request.logPath));
            // This generator's result is not consulted: returning without an exception counts as
            // written, whereas the other formats report success themselves.
            return true;
        case SessionFileFormat::gpx:
            // The tap is requested here, past the check for records, so a session without any
            // never asks for one.
            return GPXGenerator::exportSession(log, session, target, output, std::nullopt,
                                               logWrittenClock(log, request.logPath),
                                               request.tapFor ? request.tapFor(number) : nullptr);
        case SessionFileFormat::kml:
            return KMLGenerator::exportSession(log, session, target, output, std::nullopt,
                                               logWrittenClock(log, request.logPath));
        case SessionFileFormat::csv:
            return CSVGenerator::exportSession(log, session, csvSummaryOf(log, number, request.configuration),
                                               request.configuration, target, output,
                                               request.metricUnits ? CSVGenerator::Units::metric
                                                                   : CSVGenerator::Units::imperial);
        }
        // Reached only by a value that is none of the enumerators; it yields no file and no
        // failure.
        return false;
    };
    return writeSessionFile(sessionFileFormatName(format), number, path, writer, request, output);
}

void noteSkippedSession(std::vector<SkippedSession>& skipped, SkippedSession session) {
    for (const SkippedSession& known : skipped) {
        // The first reason noted for a session stands; a later one for the same number is dropped.
        if (known.sessionNumber == session.sessionNumber) return;
    }
    skipped.push_back(std::move(session));
}

std::string skippedSessionsSentence(const std::vector<SkippedSession>& skipped) {
    // One clause per reason, in the order the reasons first come.
    std::vector<std::pair<std::string, std::vector<int>>> byReason;
    for (const SkippedSession& session : skipped) {
        auto group = std::find_if(byReason.begin(), byReason.end(),
                                  [&](const auto& known) { return known.first == session.reason; });
        // The iterator is taken anew from the insertion, because growing the vector may invalidate
        // the old one.
        if (group == byReason.end()) group = byReason.insert(byReason.end(), {session.reason, {}});
        group->second.push_back(session.sessionNumber);
    }
    std::string sentence;
    for (const auto& [reason, numbers] : byReason) {
        if (!sentence.empty()) sentence += "; ";
        sentence += numbers.size() == 1 ? "session " : "sessions ";
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            // The last number is joined by "and", the ones between by commas: 4, 5 and 7 give
            // "sessions 4, 5 and 7", while 4 and 5 give "sessions 4 and 5".
            if (i > 0) sentence += i + 1 == numbers.size() ? " and " : ", ";
            sentence += std::to_string(numbers[i]);
        }
        sentence += " left out (" + reason + ")";
    }
    return sentence;
}

SessionExportSummary exportSessions(const TelemetryParserProtocol& log, const SessionExportRequest& request,
                                    OutputLogger& output) {
    return exportSessions(log, log.sessions(), request, output);
}

SessionExportSummary exportSessions(const TelemetryParserProtocol& log,
                                    const std::vector<const TelemetrySessionProtocol*>& sessions,
                                    const SessionExportRequest& request, OutputLogger& output) {
    SessionExportSummary summary;
    for (const TelemetrySessionProtocol* session : sessions) {
        const int number = session->sessionNumber();
        // A caller's rule replaces the configuration's enables entirely, and the default "Skipping
        // session" line is not logged then.
        const bool skipped = request.skipsSession ? request.skipsSession(number)
                                                  : skipsSessionOutput(request.configuration, number, output);
        if (skipped) {
            // A session of headers alone has nothing to leave out.
            if (!log.getSessionRecords(number).empty()) {
                const char* reason = sessionOutputSkipReason(request.configuration, number);
                // The reason is looked up in the configuration even when the caller's rule
                // decided. If the configuration would have allowed the session, there is none to
                // quote and "disabled" stands in.
                noteSkippedSession(summary.skipped, {number, reason ? reason : "disabled"});
            }
            continue;
        }
        // Set before any file is tried, so it stays true even if each of the session's files fails
        // or has nothing to write.
        summary.anyEnabled = true;
        for (SessionFileFormat format : request.formats) {
            const std::string path = sessionFilePath(request.logPath, number, sessionFileExtension(format), request.folder);
            // Only a failure clears the flag, and nothing sets it again, so one failed file marks
            // the whole export while the remaining files are still attempted.
            if (exportSessionFile(log, *session, format, path, request, output).failed) summary.ok = false;
        }
    }
    return summary;
}

}  // namespace veltrana

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana {

// A per-log file ("<log name>.json") records which log it describes, so that
// another log put under the same name (a card copied over, a replaced file)
// never takes its verdicts, trims and exclusions. A transmitter appends new
// sessions to the same file: a log that only grew is the same log, with its
// earlier sessions as they were and its new ones new. The record is the
// log's size and a digest of those bytes; a log whose first bytes of the
// recorded length give the recorded digest is the same log. The record also
// names where the log was opened from, which only the pilot's message uses
// (a log moved to another folder is still the same log).
//
// The window and the command line both decide through here.

// The per-log file's member holding the record.
inline constexpr const char* kLogIdentityKey = "logIdentity";

// What a pilot is told when the per-log file was set aside because the log
// in that same place is not the one it described.
inline constexpr std::string_view kLogChangedLine = "The log changed: its earlier settings were kept in History";

// What a pilot is told when the per-log file was another log's and this
// log's own file came back from History: "<log name>: its own settings
// were restored from <History copy>" (the other log's file kept as before).
std::string ownSettingsRestoredLine(const std::string& logName, const std::string& restoredFrom);

enum class LogIdentity {
    same,        // the recorded log, byte for byte
    grown,       // the recorded log with bytes appended
    unrecorded,  // the file holds no record: it is taken as this log's
    another,     // another log under the name
};

struct LogIdentityCheck {
    LogIdentity identity = LogIdentity::same;
    // The log as it is now, as the per-log file records it.
    OrderedJson record;
};

// Compares the log at `logPath` with a per-log file's record of it (null
// when the file holds none). A record written before logs were compared
// by their bytes (the size and the digest of the first header block) still
// tells the same log, and a longer one with the same header block. Throws
// FileSystemError when the log cannot be read.
LogIdentityCheck checkLogIdentity(const std::string& logPath, const OrderedJson* recorded);

// The record of the log as it is now. Throws FileSystemError.
OrderedJson logIdentityRecord(const std::string& logPath);

// What claimPerLogFile did.
struct PerLogFileClaim {
    LogIdentity identity = LogIdentity::same;
    // For another log: the old file's place in History ("History/log_1.json").
    std::optional<std::string> historyCopy;
    // For another log: where the log the old file described was opened
    // from, when the file recorded it.
    std::optional<std::string> setAsideLogPath;
    // For another log: where this log's own earlier file was found in History
    // ("History/log_2.json"); it is back under the log's name.
    std::optional<std::string> restoredFrom;
    // What could not be done: the record not written, or (for another
    // log) the old file not set aside, which is then left where it was.
    std::optional<std::string> problem;

    bool setAside() const { return identity == LogIdentity::another && !problem; }
    // Set aside with no file of this log's to take its place: a new one is made.
    bool startsAfresh() const { return setAside() && !restoredFrom; }
};

// Whether a per-log file of this log is brought up to date with the log.
enum class LogRecord {
    update,  // records the log as it is now (a file without a record is adopted)
    keep,    // left as it is: the next opening that updates records it
};

// What becomes of a per-log file that describes another log.
enum class AnotherLogsFile {
    setAside,  // moved into History: the file under the log's name is its own
    leave,     // left where it is, untouched: a file the pilot named for the run
};

// Settles the per-log file at `perLogPath` for the log at `logPath`, under
// the file's edit lock: the file of this log (the same, grown, or without
// a record) keeps everything (recording the log as it is now with
// LogRecord::update); the file of another log is moved into History beside
// it, or with AnotherLogsFile::leave is not touched at all. A log set aside
// that way before (two logs of one name in turn) finds its own file in
// History by the identity it records and gets it back under its name; only
// a log without one starts afresh. A file that is no JSON object, or a log
// that cannot be read, is left alone and counts as the same log.
// This log's own per-log file among the History copies beside `perLogPath`
// ("History/<name>_<n>.<extension>"): one recording this log, or this log
// before it grew; the last edited when several do. Relative to the
// per-log file's folder, as copyToHistory names them.
std::optional<std::string> findOwnHistoryFile(const std::string& logPath, const std::string& perLogPath);

// What a pilot is told when a claim set the per-log file aside for the log
// at `logPath`: kLogChangedLine for a log replaced in the place the file
// recorded; otherwise "Another log named <file name> used this folder: its
// settings are kept in History/<name>_<n>.json", which is also what a file
// recording no place gets, as it holds either way.
std::string setAsideLine(const std::string& logPath, const PerLogFileClaim& claim);

PerLogFileClaim claimPerLogFile(const std::string& logPath, const std::string& perLogPath,
                                LogRecord record = LogRecord::update,
                                AnotherLogsFile another = AnotherLogsFile::setAside);

}  // namespace veltrana

#pragma once

#include <string>
#include <vector>

#include "Analyzers/FlightDetectionResult.hpp"
#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana {

// The session's "flightDetection" in the per-log file when the log holds
// nothing detection reads (beside "undefined", "true" and "false").
inline constexpr const char* kFlightStatusCannotTell = "cannot tell";

// The two steps that finish the detection of one session, shared by every
// flight detector: the verdict as summary lines for the user, and the verdict
// recorded in the session's entry of the per-log configuration file.
class FlightDetectionReport {
public:
    // Writes the verdict's lines ("Session <n>: ..."), summary level, the
    // closing "Flight detected" line at info level.
    static void reportResults(const FlightDetectionResult& result, OutputLogger& output);

    // Sets the session's "flightDetection" to "true" or "false" in the
    // per-log configuration at `tcfPath`; without a flight the session is
    // also disabled (a flight never re-enables a session). A missing entry
    // is created. Every other member of the file stays as it was.
    //
    // The file is rewritten atomically (pretty-printed, sorted keys) while
    // holding the per-log file lock of this and every other process, so
    // concurrent edits never lose each other's changes. A link is written
    // through. Failures become error lines and false; never throws.
    // A session the log cannot judge (`cannotTell`) is marked
    // kFlightStatusCannotTell and keeps its enable.
    static bool updateSessionInTCF(int sessionNumber, const std::string& tcfPath, bool flightDetected,
                                   const std::string& reason, OutputLogger& output, bool cannotTell = false);

    // The verdicts of many sessions stored as above, but with one read and
    // one write of the file under one holding of the lock: the file ends as
    // the same updates made one by one would leave it. Nothing is logged;
    // `reportStored` then says per session what the single update would.
    // With a flight, its intervals are stored as the session's "flights"
    // (takeoff and landing texts), which every page shows after a reopen;
    // any other verdict removes them.
    struct SessionVerdict {
        int sessionNumber = 0;
        bool flightDetected = false;
        std::string reason;
        bool cannotTell = false;
        std::vector<FlightInterval> flights{};

        static SessionVerdict of(const FlightDetectionResult& result);
    };
    struct StoreOutcome {
        bool stored = false;
        std::string error;  // the error line of every session when not stored
    };
    static StoreOutcome storeVerdictsInTCF(const std::string& tcfPath, const std::vector<SessionVerdict>& verdicts);
    static void reportStored(const SessionVerdict& verdict, const StoreOutcome& outcome, OutputLogger& output);

    // A time in seconds as the report writes it: "42.50" below a minute,
    // "2:05.25" from a minute on (hundredths truncated, not rounded, as
    // config::sessionHundredths does; minutes not wrapped into hours).
    static std::string formatTime(double seconds);
};

}  // namespace veltrana

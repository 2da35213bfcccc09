#pragma once

#include <string>

#include "Analyzers/FlightDetectionResult.hpp"
#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana {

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
    static bool updateSessionInTCF(int sessionNumber, const std::string& tcfPath, bool flightDetected,
                                   const std::string& reason, OutputLogger& output);

    // A time in seconds as the report writes it: "42.50" below a minute,
    // "2:05.25" from a minute on (hundredths truncated, not rounded).
    static std::string formatTime(double seconds);
};

}  // namespace veltrana

/*
 * Turns a session's detection result into log lines for the user and records verdicts in the
 * per-log JSON file. Reporting only reads the result, and ends early for a session that cannot be
 * judged or did not fly. Storing holds the file's lock while it reads, checks, edits in memory and
 * writes once, then returns its outcome as a value. Logging that outcome is a separate step, so a
 * batch can be written first and reported session by session afterwards. Both sides cut times to
 * the same hundredths, and nothing is kept between calls.
 */
#include "Analyzers/FlightDetectionReport.hpp"

#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Analyzers/FlightVerdict.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Configuration/PerLogFileProcessLock.hpp"
#include "Core/Configuration/SessionControl.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/DomainError.hpp"
#include "Core/Support/FileReading.hpp"
#include "Core/Support/Format.hpp"

namespace veltrana {
namespace {

// Writes nothing unless both figures are present, so callers pass the optionals on without
// checking whether the sensor gave a verdict.
void groundLine(OutputLogger& output, const std::string& prefix, const std::optional<double>& average,
                const std::optional<double>& sigma) {
    if (average && sigma) {
        output.log(prefix + cformat("Ground level: %.1fft \u00b1 %.1fft", *average, *sigma), LogCategory::summary);
    }
}

// The two ends are tested separately: a result with only one of them still gets that line.
void takeoffLandingLines(OutputLogger& output, const std::string& prefix, const std::optional<double>& takeoff,
                         const std::optional<double>& landing) {
    if (takeoff) {
        output.log(prefix + "First takeoff at t=" + FlightDetectionReport::formatTime(*takeoff), LogCategory::summary);
    }
    if (landing) {
        output.log(prefix + "Last landing at t=" + FlightDetectionReport::formatTime(*landing), LogCategory::summary);
    }
}

// Puts the path into the error text, which storeVerdictsInTCF then passes on as part of its
// outcome. Only FileSystemError is reworded; any other exception goes to the caller as it is.
std::string readWholeFile(const std::string& path) {
    try {
        return readFileBytes(path, kConfigurationFileSizeLimit);
    } catch (const FileSystemError& error) {
        throw FileSystemError("The file " + path + " could not be read: " + error.what());
    }
}

// A top-level object with a "sessionControl" object whose every entry is an
// object: anything else is not a per-log configuration we may edit.
bool isEditableTCF(const OrderedJson& root) {
    // The object test comes first because the lookup below needs an object. An empty
    // "sessionControl" passes, since the loop then finds nothing to reject and entries can still
    // be added to it.
    if (!root.is_object() || root.empty()) return false;
    auto control = root.find("sessionControl");
    if (control == root.end() || !control->is_object()) return false;
    for (const auto& entry : control->items()) {
        if (!entry.value().is_object()) return false;
    }
    return true;
}

}  // namespace

std::string FlightDetectionReport::formatTime(double seconds) {
    // The per-log file's conversion: the report and the file's copy name the
    // same hundredth, and the seconds and minutes are cut from that one
    // count, so a time a hair below a whole second carries into it instead
    // of printing a hundredth of 100. Only times that have a count (not
    // negative, not past 32 bits) have the clock form; the analyses never
    // produce others.
    const std::optional<std::uint32_t> hundredths = config::sessionHundredths(seconds);
    if (!hundredths) return cformat("%.2f", seconds);
    // 6000 hundredths are one minute. For example, 42.5 s gives 4250, which prints as 42 and 50,
    // "42.50"; the two-digit padding keeps 5.07 s from reading "5.7". From 6000 on, the minute
    // form takes over.
    if (*hundredths < 6000) return cformat("%u.%02u", *hundredths / 100, *hundredths % 100);
    return config::sessionTimeString(*hundredths);
}

void FlightDetectionReport::reportResults(const FlightDetectionResult& result, OutputLogger& output) {
    const std::string session = "Session " + std::to_string(result.sessionNumber) + ": ";
    const std::string baro = session + "Barometric Altitude - ";
    const std::string gps = session + "GPS Elevation - ";

    // Tested before flightDetected, because such a session would otherwise be reported as one that
    // did not fly.
    if (result.cannotTell) {
        output.log(session + result.reason, LogCategory::summary);
        return;
    }
    if (!result.flightDetected) {
        // The ground figures are still written here, since an altitude method can have measured
        // the ground without finding an interval above it.
        output.log(session + "No flight detected - " + result.reason, LogCategory::summary);
        groundLine(output, baro, result.barometricGroundAverage, result.barometricGroundSigma);
        groundLine(output, gps, result.gpsElevationGroundAverage, result.gpsElevationGroundSigma);
        return;
    }

    // The list can be present yet empty: combineResults copies it from a method that ran and found
    // nothing. Both tests are therefore needed before a line is written, here and for the other
    // methods below.
    if (result.escIntervals && !result.escIntervals->empty()) {
        const std::string esc = session + "ESC - ";
        output.log(esc + std::to_string(result.escIntervals->size()) +
                       " interval(s) above current threshold: " + flightDurationList(*result.escIntervals),
                   LogCategory::summary);
        takeoffLandingLines(output, esc, result.escFirstTakeoffTime, result.escLastLandingTime);
    }

    if (result.barometricIntervals && !result.barometricIntervals->empty()) {
        output.log(baro + std::to_string(result.barometricIntervals->size()) +
                       " flight interval(s): " + flightDurationList(*result.barometricIntervals),
                   LogCategory::summary);
        takeoffLandingLines(output, baro, result.barometricFirstTakeoffTime, result.barometricLastLandingTime);
        groundLine(output, baro, result.barometricGroundAverage, result.barometricGroundSigma);
    }

    if (result.gpsElevationIntervals && !result.gpsElevationIntervals->empty()) {
        const std::vector<FlightInterval>& all = *result.gpsElevationIntervals;
        // GPS heights are noisy: sub-second "flights" are jitter, so only
        // the longer ones are listed when there are any.
        std::vector<FlightInterval> significant;
        for (const FlightInterval& interval : all) {
            if (interval.duration >= 1.0) significant.push_back(interval);
        }
        if (!significant.empty()) {
            output.log(gps + std::to_string(significant.size()) + " flight interval(s) \u22651s: " +
                           flightDurationList(significant),
                       LogCategory::summary);
        } else if (all.size() <= 100) {
            // No interval reached one second. Up to 100 of them are still listed in full; from 101
            // on only their number is given, which keeps the summary line short.
            output.log(gps + std::to_string(all.size()) + " flight interval(s): " + flightDurationList(all),
                       LogCategory::summary);
        } else {
            output.log(gps + std::to_string(all.size()) +
                           " intervals detected (all <1s, GPS data too noisy for reliable flight detection)",
                       LogCategory::summary);
        }
        // These times come from the result, not from the filtered list, so the first takeoff can
        // belong to a short interval that was not listed above.
        takeoffLandingLines(output, gps, result.gpsElevationFirstTakeoffTime, result.gpsElevationLastLandingTime);
        groundLine(output, gps, result.gpsElevationGroundAverage, result.gpsElevationGroundSigma);
    }

    // This method has no takeoff, landing or ground fields in the result, so its interval line
    // stands alone.
    if (result.gpsSpeedIntervals && !result.gpsSpeedIntervals->empty()) {
        output.log(session + "GPS Speed - " + std::to_string(result.gpsSpeedIntervals->size()) +
                       " interval(s) above flying speed: " + flightDurationList(*result.gpsSpeedIntervals),
                   LogCategory::summary);
    }
    // The flights themselves, as every consumer of the verdict takes them.
    if (!result.flightIntervals.empty()) {
        const std::string flights = session + "Flights - ";
        output.log(flights + std::to_string(result.flightIntervals.size()) + " flight(s): " +
                       flightDurationList(result.flightIntervals),
                   LogCategory::summary);
        takeoffLandingLines(output, flights, result.firstTakeoffTime, result.lastLandingTime);
    }

    output.log(session + "Flight detected (" + result.reason + ", confidence: " + result.confidence + ")",
               LogCategory::info);
}

// A batch of one: storing and logging go through the same two functions as many sessions do, which
// keeps the file's contents and the messages alike for both routes.
bool FlightDetectionReport::updateSessionInTCF(int sessionNumber, const std::string& tcfPath, bool flightDetected,
                                               const std::string& reason, OutputLogger& output, bool cannotTell) {
    const SessionVerdict verdict{sessionNumber, flightDetected, reason, cannotTell};
    const StoreOutcome outcome = storeVerdictsInTCF(tcfPath, {verdict});
    reportStored(verdict, outcome, output);
    return outcome.stored;
}

namespace {

// The verdict's flights as the entry's "flights", or none.
void storeFlights(OrderedJson& entry, const FlightDetectionReport::SessionVerdict& verdict) {
    // Built anew each time, so the stored list is replaced and never added to.
    OrderedJson flights = OrderedJson::array();
    if (verdict.flightDetected && !verdict.cannotTell) {
        for (const FlightInterval& flight : verdict.flights) {
            const auto takeoff = config::sessionHundredths(flight.startTime);
            const auto landing = config::sessionHundredths(flight.endTime());
            // A flight is stored with both ends or not at all. One end without a valid hundredths
            // count drops the pair, and the remaining flights are still stored.
            if (!takeoff || !landing) continue;
            // Each inner pair begins with a string, so the JSON library makes one object with two
            // members of them instead of nested arrays.
            flights.push_back({{"takeoff", config::sessionTimeString(*takeoff)},
                               {"landing", config::sessionTimeString(*landing)}});
        }
    }
    // Covers a session without a flight, one that cannot be judged, and one whose flights were all
    // skipped above. Erasing a key the entry does not have changes nothing.
    if (flights.empty()) {
        entry.erase("flights");
    } else {
        entry["flights"] = std::move(flights);
    }
}

}  // namespace

// The values are matched to the members by position, so their order must follow the declaration of
// SessionVerdict. The flights are those decided from all methods together, not the list of a
// single method.
FlightDetectionReport::SessionVerdict FlightDetectionReport::SessionVerdict::of(const FlightDetectionResult& result) {
    return {result.sessionNumber, result.flightDetected, result.reason, result.cannotTell, result.flightIntervals};
}

// All edits are made to the parsed document in memory, and a failure before the write leaves the
// file untouched. Every early exit goes through `failed`, so an unstored outcome carries an error
// text.
FlightDetectionReport::StoreOutcome FlightDetectionReport::storeVerdictsInTCF(
    const std::string& tcfPath, const std::vector<SessionVerdict>& verdicts) {
    auto failed = [](std::string error) { return StoreOutcome{false, std::move(error)}; };
    try {
        // From before the read until after the write: an edit by anyone else
        // in between would be overwritten by what we read.
        PerLogFileProcessLock lock(tcfPath);

        // With an error code the query does not throw; a path that cannot be examined counts as
        // not found.
        std::error_code ec;
        if (!std::filesystem::exists(tcfPath, ec)) return failed("Cannot update session: TCF file not found at " + tcfPath);

        OrderedJson root;
        try {
            root = parseJsonDocument(readWholeFile(tcfPath));
        } catch (const std::exception& error) {
            return failed(std::string("Failed to update session in TCF: ") + error.what());
        }
        // Must precede the bracket access below, which would silently insert a null
        // "sessionControl" where there was none, and the loop's use of each entry as an object.
        if (!isEditableTCF(root)) return failed("Cannot update session: Invalid TCF format");

        OrderedJson& control = root["sessionControl"];
        // Verdicts apply in the given order. If a session number occurs twice, the later one sets
        // "flightDetection", but a "sessionEnable" switched off by the earlier one stays off.
        for (const SessionVerdict& verdict : verdicts) {
            const std::string key = std::to_string(verdict.sessionNumber);
            // A session the file did not know (the log grew since it was
            // made) is written out like the sessions it knew.
            if (!control.contains(key)) control[key] = config::SessionControl::newEntry();
            OrderedJson& entry = control[key];
            // Runs before the branch below, which leaves the iteration early; otherwise a session
            // that can no longer be judged would keep the flights of a former verdict.
            storeFlights(entry, verdict);
            // A session the log cannot judge keeps its enable: nothing says
            // it did not fly.
            if (verdict.cannotTell) {
                entry["flightDetection"] = kFlightStatusCannotTell;
                continue;
            }
            // A text, not a JSON boolean, because the same member also holds "undefined" and
            // "cannot tell". "sessionEnable" is a real boolean.
            entry["flightDetection"] = verdict.flightDetected ? "true" : "false";
            if (!verdict.flightDetected) entry["sessionEnable"] = false;
        }

        try {
            AtomicFileWriter::writeJson(tcfPath, root, AtomicFileWriter::Links::writeThrough);
        } catch (const std::exception& error) {
            return failed(std::string("Failed to update session in TCF: ") + error.what());
        }
    } catch (const std::exception& error) {
        // Takes what is thrown outside the two inner blocks, such as while the lock is being taken
        // or the entries are edited, so that it too becomes an outcome.
        return failed(std::string("Failed to update session in TCF: ") + error.what());
    }
    return StoreOutcome{true, {}};
}

// Tests the cases in the order storeVerdictsInTCF applies them: cannotTell outranks
// flightDetected. After a failed batch, each session reported gets the same error line.
void FlightDetectionReport::reportStored(const SessionVerdict& verdict, const StoreOutcome& outcome,
                                         OutputLogger& output) {
    if (!outcome.stored) {
        output.log(outcome.error, LogCategory::error);
    } else if (verdict.cannotTell) {
        output.log("Session " + std::to_string(verdict.sessionNumber) + " left enabled in TCF (" + verdict.reason + ")",
                   LogCategory::info);
    } else if (verdict.flightDetected) {
        output.log("Session " + std::to_string(verdict.sessionNumber) + " marked as flight in TCF", LogCategory::info);
    } else {
        output.log("Session " + std::to_string(verdict.sessionNumber) +
                       " marked as no-flight and disabled in TCF (reason: " + verdict.reason + ")",
                   LogCategory::info);
    }
}

}  // namespace veltrana

/*
 * Writes the report of a log's sessions: first each session's heading, record counts and data
 * lines, then the summaries, then the configured fields that never had a value.
 * printSessionDetails takes one settings snapshot and hands it to both phases, so that they filter
 * alike. Statistics gathered along the data lines wait in one slot per session; empty slots are
 * offered to the gathering ahead and then to the taps, and what is still missing is gathered when
 * the summary is rendered. A configured summary takes none of these and reads the records into a
 * tracker instead.
 */
#include "Renderers/TelemetryRenderer.hpp"
#include "Core/Payloads/RawReadings.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <typeinfo>
#include <vector>

#include "Core/Support/DecimalText.hpp"
#include "Core/Support/Format.hpp"
#include "Core/Support/LetterCase.hpp"
#include "Core/Support/Processors.hpp"
#include "Generators/Common/BarometricAltitudes.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "Generators/Common/GPSFixTally.hpp"
#include "Renderers/DataLineText.hpp"
#include "Renderers/FedFixes.hpp"
#include "Renderers/ReportSinks.hpp"
#include "Renderers/SessionStatistics.hpp"
#include "Renderers/SessionTap.hpp"
#include "Renderers/SummariesAhead.hpp"

namespace veltrana {

using report::BufferSink;
using report::FedFixes;
using report::CategoryRouting;
using report::kCategoryCount;
using report::LastDescription;
using report::LinePiece;
using report::kMostWorkers;
using report::LoggerSink;
using report::SessionTimeWriter;
using report::SinkPool;

namespace {

// "Min Signal A: -127 dBm": each signal's weakest reading in its unit,
// titled as the pages title it.
void addSignalMinimum(std::vector<std::string>& parts, std::string_view title, std::optional<std::int64_t> least,
                      std::optional<SignalUnit> unit) {
    // A signal without a reading adds no part, so the joined summary has no empty entry. A reading
    // without a unit still gives one, ending at the number.
    if (!least) return;
    std::string part = "Min ";
    part += title;
    part += ": ";
    part += std::to_string(*least);
    if (unit) {
        part += ' ';
        part += signalUnitText(*unit);
    }
    parts.push_back(std::move(part));
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The separator goes before each part but the first, so one part stands alone and an empty
        // list gives an empty string.
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// The precision of a summary value, chosen by what the field name holds.
const char* summaryValueFormat(std::string_view field) {
    // The search is case-sensitive and the first match decides: "RXVoltage" gets two decimals and
    // "altitude" one, while "AltitudeHigh" matches nothing here and is printed as a whole number.
    auto has = [&](std::string_view word) { return field.find(word) != std::string_view::npos; };
    if (has("Voltage") || has("Current")) return "%.2f";
    if (has("altitude")) return "%.1f";
    if (has("Latitude") || has("Longitude")) return "%.6f";
    return "%.0f";
}

// A usable fix: enough satellites and a clock that has been set.
bool statusHasValidFix(const GPSStatusData& status) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test: a
    // clock of "00:00:00.5" is refused, one of "10:00:00" is not.
    return status.isReading() && status.numSats >= 4 && status.timeUTC.rfind("00:00:00", 0) != 0;
}

// The summary's "Date: yyyy-mm-dd" part from the log's file date.
void addDatePart(const std::optional<std::string>& date, std::vector<std::string>& parts, ReportSink& out) {
    if (!date) {
        out.log("No file date available", LogCategory::debug);
        return;
    }
    const std::string& d = *date;
    const std::string year = d.substr(0, 4);
    // The text is cut by position: four characters, two, then the rest. The size checks keep
    // substr from being asked for a start beyond the end, which would throw; a text of four
    // characters gives "yyyy--".
    const std::string month = d.size() > 4 ? d.substr(4, 2) : std::string();
    const std::string day = d.size() > 6 ? d.substr(6) : std::string();
    const std::string part = "Date: " + year + "-" + month + "-" + day;
    parts.push_back(part);
    out.log("Added to summary: " + part, LogCategory::debug);
}

// One summary part per analysis asked of each of the item's fields; adds to
// `recorded` every field that had a value.
void addFieldParts(const config::SummaryItem& item, const SessionSummaryTracker& tracker,
                   std::set<std::string>& recorded, std::vector<std::string>& parts, ReportSink& out) {
    for (const auto& [field, fieldAnalyses] : item.fields) {
        // Noted before the analyses are looked at, so a field that has a value is not listed as
        // never recorded merely because its analysis is unknown.
        if (tracker.getLast(item.sensor, field)) recorded.insert(item.sensor + "." + field);
        for (const std::string& analysis : fieldAnalyses.analyses()) {
            // Folding the case makes "Max" and "max" the same analysis; the debug lines below keep
            // the spelling of the configuration.
            const std::string kind = foldCase(analysis);
            std::optional<double> value;
            const char* suffix = nullptr;
            if (kind == "min") {
                value = tracker.getMin(item.sensor, field);
                suffix = "(min)";
            } else if (kind == "max") {
                value = tracker.getMax(item.sensor, field);
                suffix = "(max)";
            } else if (kind == "last") {
                value = tracker.getLast(item.sensor, field);
                suffix = "(last)";
            } else {
                out.log("Unknown analysis type: " + analysis, LogCategory::debug);
                continue;
            }
            // Nothing is written in place of a missing value: the part is left out and only the
            // debug category says why. The other analyses of the field still run.
            if (!value) {
                out.log("No data found for " + item.sensor + "." + field + " (" + analysis +
                            ") - check sensor name matches data",
                        LogCategory::debug);
                continue;
            }
            // For a sensor named ESC, the field RPM and a maximum of 12345.4 this gives "ESC
            // RPM(max)=12345".
            const std::string part =
                item.sensor + " " + field + suffix + "=" + cformat(summaryValueFormat(field), *value);
            parts.push_back(part);
            out.log("Added to summary: " + part, LogCategory::debug);
        }
    }
}

}  // namespace

std::string sessionTimeText(std::uint32_t ticks) {
    std::string out;
    {
        // The inner block destroys the tail before out is returned, so whatever the tail does at
        // its end is already in the string.
        TextTail tail(out, 20);
        SessionTimeWriter().write(tail, ticks);
    }
    return out;
}

// Kept whole: a flat table of every payload kind's fields, read best in one place.
void recordSummaryValues(SessionSummaryTracker& tracker, std::string_view key, const SensorPayload& payload,
                         bool gpsValid, const GPSFixReading* fix, bool barometricGlitch) {
    // Each field is named once per session; after that a value is recorded
    // by position, with no lookup by name (a long log records millions).
    std::vector<std::size_t>& indexes = tracker.callerIndexes(key);
    // Turns a call site's ordinal into the tracker's index. Growing the list marks the gap as
    // unresolved: ordinal 10 on an empty list makes eleven entries, of which only the last is then
    // resolved. The reference is taken after the resize, which may move the entries. The name
    // comes as a callable so that it is built only when the index is first resolved.
    auto slot = [&](std::size_t ordinal, auto&& name) {
        if (indexes.size() <= ordinal) indexes.resize(ordinal + 1, SessionSummaryTracker::kUnresolved);
        std::size_t& index = indexes[ordinal];
        if (index == SessionSummaryTracker::kUnresolved) index = tracker.fieldIndex(key, name());
        return index;
    };
    // Every call site has its own ordinal (channels from 64 on), so a field
    // keeps its position whichever others a payload has.
    auto put = [&](std::size_t ordinal, std::string_view field, double value) {
        tracker.recordAt(slot(ordinal, [&] { return field; }), value);
    };
    // A raw field divided by its unit step, unless it is the sensor's "no reading" marker.
    auto putRaw = [&](std::size_t ordinal, std::string_view field, auto raw, double divisor, double factor = 1.0) {
        // The divisor is a double, so a whole raw value keeps its fraction: 123 divided by 10.0 is
        // 12.3 before the factor is applied.
        if (isMeasured(raw)) put(ordinal, field, raw / divisor * factor);
    };
    // At most one branch runs, since a variant holds one kind at a time. The ordinals are distinct
    // across all branches, though names recur: "Voltage" is 1, 33 and 51. A new field needs an
    // ordinal of its own; 58 to 63 are free below the channels. Reusing one would record a value
    // under another field's name whenever both kinds share a key.
    if (const auto* esc = std::get_if<ESCData>(&payload)) {
        // Multiplying by 10.0 first makes the whole calculation floating point: a raw 700 is
        // recorded as 1000.
        if (isMeasured(esc->RPM)) put(0, "RPM", esc->RPM * 10.0 / 7.0);
        if (isMeasured16(esc->voltage)) put(1, "Voltage", esc->voltage / 100.0);
        if (const std::optional<double> amperes = esc->currentAmperes()) put(2, "Current", *amperes);
        if (isMeasured16(esc->temperatureFET)) put(3, "TempFET", esc->temperatureFET / 10.0);
        if (esc->temperatureBEC) put(4, "TempBEC", *esc->temperatureBEC / 10.0);
        if (esc->currentBEC) put(5, "CurrentBEC", *esc->currentBEC / 10.0);
        if (esc->voltageBEC) put(6, "VoltageBEC", *esc->voltageBEC);
        if (isMeasured(esc->throttle)) put(7, "Throttle", esc->throttle / 2);
        if (isMeasured(esc->powerOut)) put(8, "Power", esc->powerOut / 2);
    } else if (const auto* vario = std::get_if<VariometerData>(&payload)) {
        // A glitch costs the record its altitude only; the rates below are still recorded.
        if (!barometricGlitch) putRaw(9, "altitude", vario->altitude, 10.0, kFeetPerMetre);
        putRaw(10, "Rate_0250ms", vario->deltaAltitude_0250ms, 10.0, kFeetPerMetre);
        putRaw(11, "Rate_0500ms", vario->deltaAltitude_0500ms, 10.0, kFeetPerMetre);
        putRaw(12, "Rate_1000ms", vario->deltaAltitude_1000ms, 10.0, kFeetPerMetre);
        putRaw(13, "Rate_1500ms", vario->deltaAltitude_1500ms, 10.0, kFeetPerMetre);
        putRaw(14, "Rate_2000ms", vario->deltaAltitude_2000ms, 10.0, kFeetPerMetre);
        putRaw(15, "Rate_3000ms", vario->deltaAltitude_3000ms, 10.0, kFeetPerMetre);
    } else if (const auto* rx = std::get_if<RXTelemetryData>(&payload)) {
        putRaw(16, "rxCombined_frameloss", rx->rxCombined_frameloss, 1.0);
        putRaw(17, "Holds", rx->holds, 1.0);
        if (isMeasured16(rx->rxVoltage)) put(18, "RXVoltage", rx->rxVoltage / 100.0);
        // Converted to double before the subtraction, so that the result can go below zero: a raw
        // 200 gives 72, a raw 100 gives -28.
        if (isMeasured(rx->rx1_frameloss)) put(19, "rx1_frameloss", static_cast<double>(rx->rx1_frameloss) - 128.0);
        if (rx->rx2_frameloss) put(20, "rx2_frameloss", *rx->rx2_frameloss);
        if (rx->rx3_frameloss) put(21, "rx3_frameloss", *rx->rx3_frameloss);
        if (rx->rx4_frameloss) put(22, "rx4_frameloss", *rx->rx4_frameloss);
    } else if (const auto* location = std::get_if<GPSLocationData>(&payload)) {
        // Positions before the fix are no altitude: they would show as the minimum.
        if (fix && fix->isFix && fix->altitude) put(23, "altitude", *fix->altitude * kFeetPerMetre);
        if (fix && fix->jump) return;  // no position, nor any of the rest of the record
        // Two separate conditions: the location's own fix, and the state that the latest decoded
        // status left in gpsValid. Positions that come before the first usable status are
        // therefore not recorded.
        if (location->hasValidFix() && gpsValid) {
            put(24, "Latitude", location->latitude);
            put(25, "Longitude", location->longitude);
        }
        if (auto course = finiteReading(location->course)) put(26, "Course", normalisedCourse(*course));
        if (auto hdop = finiteReading(location->HDOP)) put(27, "HDOP", *hdop);
    } else if (const auto* status = std::get_if<GPSStatusData>(&payload)) {
        // Without a reading nothing of the record is kept, as its values would otherwise enter the
        // minimum and maximum.
        if (!status->isReading()) return;
        put(28, "Speed", status->speed);
        // A speed of 100 is recorded as 100, as 185.2 under SpeedKmh and as 115.078 under
        // SpeedMph.
        put(29, "SpeedKmh", status->speed * 1.852);
        put(30, "SpeedMph", status->speed * 1.15078);
        // Counts up to three are left out, so the recorded minimum is never below four, the same
        // limit that statusHasValidFix applies.
        if (status->numSats > 3) put(31, "Satellites", status->numSats);
        put(32, "AltitudeHigh", status->altitudeHigh);
    } else if (const auto* battery = std::get_if<SmartBatteryData>(&payload)) {
        putRaw(33, "Voltage", battery->voltage, 100.0);
        putRaw(34, "Current", battery->current, 10.0);
        putRaw(35, "Capacity", battery->capacity, 1.0);
        putRaw(36, "Remaining", battery->remainingCapacity, 1.0);
        putRaw(37, "CellCount", battery->cellCount, 1.0);
    } else if (const auto* accel = std::get_if<AccelerometerData>(&payload); accel && accel->isReading()) {
        // An accelerometer payload that is no reading falls through the remaining tests, which ask
        // for other kinds, and records nothing.
        putRaw(38, "gForceX", accel->gForceX, 100.0);
        putRaw(39, "gForceY", accel->gForceY, 100.0);
        putRaw(40, "gForceZ", accel->gForceZ, 100.0);
        putRaw(41, "gForceXMax", accel->maxGForceX, 100.0);
        putRaw(42, "gForceYMax", accel->maxGForceY, 100.0);
        putRaw(43, "gForceZMax", accel->maxGForceZ, 100.0);
        putRaw(44, "gForceZMin", accel->minGForceZ, 100.0);
    } else if (const auto* gyro = std::get_if<Gyro3AxisData>(&payload)) {
        putRaw(45, "gyroX", gyro->gyroX, 1.0);
        putRaw(46, "gyroY", gyro->gyroY, 1.0);
        putRaw(47, "gyroZ", gyro->gyroZ, 1.0);
        putRaw(48, "gyroXMax", gyro->maxGyroX, 1.0);
        putRaw(49, "gyroYMax", gyro->maxGyroY, 1.0);
        putRaw(50, "gyroZMax", gyro->maxGyroZ, 1.0);
    } else if (const auto* telemetry = std::get_if<StandardTelemetryData>(&payload)) {
        putRaw(51, "Voltage", telemetry->voltage, 100.0);
        if (isMeasured(telemetry->temperature)) {
            // One raw value feeds two fields: 250 gives 25.0 as Temperature and 77.0 as
            // TemperatureF.
            const double celsius = telemetry->temperature / 10.0;
            put(52, "Temperature", celsius);
            put(53, "TemperatureF", celsius * 9.0 / 5.0 + 32.0);
        }
        putRaw(54, "Uptime", telemetry->uptime, 10.0);
        if (auto signal = telemetry->signalB()) put(55, "RSSI", *signal);
        if (auto signal = telemetry->signalA()) put(56, "dBm_A", *signal);
    } else if (const auto* radio = std::get_if<RadioInputData>(&payload)) {
        for (std::size_t i = 0; i < radio->channels.size(); ++i) {
            // Ordinals start at 64 while names count from one: the first channel has ordinal 64
            // and the name "Channel1". The name is put together once per channel and key, not for
            // each record. Channel values are recorded as they stand, with no test for a missing
            // reading.
            tracker.recordAt(slot(64 + i, [&] { return "Channel" + std::to_string(i + 1); }), radio->channels[i]);
        }
    } else if (const auto* flightControl = std::get_if<FlightCtrlStatusData>(&payload)) {
        putRaw(57, "FlightMode", flightControl->flightMode, 1.0);
    }
}

// The result is also a choice of path: any count above zero makes printSessionDetails buffer its
// sessions, and zero would make it write directly.
unsigned TelemetryRenderer::defaultWorkers() { return std::min(usableProcessors(), kMostWorkers); }

void TelemetryRenderer::printSessionDetails() {
    // Only a plain engine logger is known to write a buffered block exactly
    // as it would write its lines one by one.
    const OutputLogger& logger = *output_;
    // typeid of a reference gives the object's actual class, so a logger derived from OutputLogger
    // does not compare equal. It gets 0 workers, and its lines arrive one at a time in the order
    // they are produced.
    printSessionDetails(typeid(logger) == typeid(OutputLogger) ? defaultWorkers() : 0);
}

void TelemetryRenderer::printSessionDetails(unsigned workers) {
    const Snapshot snapshot = takeSnapshot();
    // The position in this list identifies a session in both passes and in gathered.
    // takeSummariesAhead compares the list itself with the one it worked from, so the order
    // matters too.
    const std::vector<const TelemetrySessionProtocol*> sessions = parser_->sessions();
    std::optional<LoggerSink> direct;
    CategoryRouting routing;
    SinkPool sinks(routing);
    if (workers == 0) {
        direct.emplace(*output_);
    } else {
        for (std::size_t c = 0; c < kCategoryCount; ++c) {
            routing.wanted[c] = output_->wants(static_cast<LogCategory>(c));
            routing.whole[c] = output_->writesBlocksWhole(static_cast<LogCategory>(c));
        }
    }
    // Each session's lines, produced by `produce` and written in session order.
    auto eachSession = [&](const std::function<void(std::size_t, ReportSink&)>& produce) {
        // On the direct path the sessions are produced one after another on the calling thread. On
        // the other path produce must allow for running on several threads at once, so what it
        // shares needs a lock or an element of its own per session.
        if (direct) {
            for (std::size_t i = 0; i < sessions.size(); ++i) produce(i, *direct);
        } else {
            report::writeInOrder(*output_, sinks, workers, sessions.size(), produce);
        }
    };

    const bool configured = snapshot.config && snapshot.config->finalSummary;
    // The fixed summary's statistics, gathered from the payloads the data
    // lines decode anyway; a session without data lines gathers its own.
    // Empty statistics share one instance (SessionStatistics::keep): a log of
    // header-only sessions keeps a pointer per session, not a whole count.
    std::vector<SessionStatistics::Kept> gathered(sessions.size());
    output_->log("Using configuration - filtering enabled sensors only", LogCategory::info);
    eachSession([&](std::size_t i, ReportSink& out) {
        std::optional<SessionStatistics> stats;
        renderDataOf(snapshot, *sessions[i], out, configured ? nullptr : &stats);
        // Each call touches only the slot of its own session, so no lock is needed. A skipped
        // session, or one without data lines, leaves stats empty and its slot null.
        if (stats) gathered[i] = SessionStatistics::keep(std::move(*stats));
    });

    if (!configured) {
        // The order sets the preference: slots filled by the data lines are left alone, then the
        // gathering ahead fills what it can, then the taps. Both check that their settings match
        // this snapshot before they give anything. The first call also stops the gathering thread
        // and joins it.
        takeSummariesAhead(snapshot, sessions, gathered);
        takeTapped(snapshot, sessions, gathered);
    }
    output_->log(configured ? "\n=== Session Summaries (PCF-Configured) ===" : "\n=== Session Summaries ===",
                 LogCategory::summary);
    // Merged as each session is done, not kept per session until the end.
    std::mutex recordedMutex;
    // Names of fields that had a value in at least one session; renderSummariesEnd subtracts them
    // from the configured ones.
    std::set<std::string> allRecorded;
    eachSession([&](std::size_t i, ReportSink& out) {
        std::set<std::string> recorded;
        renderSummaryOf(snapshot, *sessions[i], out, recorded, gathered[i].get());
        // Releases this session's statistics as soon as its summary is produced; without it they
        // would all stay until the vector goes.
        gathered[i].reset();
        const std::lock_guard lock(recordedMutex);
        // Each session collects into its own set, so the lock is held only for the merge. Names
        // already present stay behind in the local set, which is about to go anyway.
        allRecorded.merge(recorded);
    });
    // With all sessions skipped no field was looked for, and listing them all as never recorded
    // would mislead. One session that is not skipped is enough to make the list meaningful.
    bool summarised = false;
    for (const TelemetrySessionProtocol* session : sessions) {
        if (!isSessionSkipped(snapshot, session->sessionNumber())) summarised = true;
    }
    LoggerSink end(*output_);
    renderSummariesEnd(snapshot, configured && summarised, allRecorded, end);
}

TelemetryRenderer::Snapshot TelemetryRenderer::takeSnapshot() const {
    Snapshot snapshot;
    // Without a configuration manager there is no configuration, and the loop below enables each
    // of the 256 kinds.
    snapshot.config = configManager_ ? configManager_->config() : nullptr;
    // The counter is wider than the kind's byte on purpose: an eight-bit one would wrap from 255
    // to 0 and the loop would not end.
    for (unsigned raw = 0; raw < 256; ++raw) {
        snapshot.sensorEnabled[raw] = !configManager_ || configManager_->isSensorEnabled(static_cast<std::uint8_t>(raw));
    }
    return snapshot;
}

bool TelemetryRenderer::isSessionSkipped(const Snapshot& snapshot, int sessionNumber) const {
    if (!snapshot.config || !snapshot.config->sessionControl) return false;
    const auto& control = *snapshot.config->sessionControl;
    // Sessions are keyed by their number as text, so session 3 is found under "3" and not under
    // "03". A session without an entry is not skipped.
    auto it = control.find(std::to_string(sessionNumber));
    return it != control.end() && !it->second.outputEnable;
}

void TelemetryRenderer::renderDataOf(const Snapshot& snapshot, const TelemetrySessionProtocol& session,
                                     ReportSink& out, std::optional<SessionStatistics>* gathered) const {
    if (isSessionSkipped(snapshot, session.sessionNumber())) {
        out.log("Skipping DATA output for session " + std::to_string(session.sessionNumber()) +
                    " (outputEnable=false in TCF)",
                LogCategory::debug);
        // Returning here leaves gathered untouched, so the caller sees no statistics for the
        // session.
        return;
    }
    renderSession(snapshot, session, out, gathered);
}

void TelemetryRenderer::renderSession(const Snapshot& snapshot, const TelemetrySessionProtocol& session,
                                      ReportSink& out, std::optional<SessionStatistics>* gathered) const {
    const int number = session.sessionNumber();
    const std::string numberText = std::to_string(number);
    out.log("\n=== Session #" + numberText + ": " + session.modelName() + " ===", LogCategory::info);
    out.log("Model: " + session.modelName(), LogCategory::info);

    const SessionRecords records = parser_->getSessionRecords(number);
    out.log("Total records in session: " + std::to_string(records.size()), LogCategory::info);

    std::array<std::size_t, 256> counts{};
    std::vector<SensorType> seen;  // in order of first appearance
    // Each record's kind, asked of the reader in one call and kept for the
    // data lines; without them, the kinds a tap counted do.
    const bool dataLines = out.wants(LogCategory::data);
    std::vector<SensorType> kinds;
    // A tap keeps counts but not the kind of each record, which the data lines walk through. It is
    // therefore asked only when there are none to write, and kinds then stays empty.
    if (const Tap* tap = dataLines ? nullptr : tapped(snapshot, number)) {
        counts = tap->counts();
        seen = tap->seen();
    } else {
        // Sized before the call, so that the reader has one place for each record; afterwards
        // kinds[i] belongs to records[i], and renderDataLines relies on that.
        kinds.resize(records.size());
        records.sensorTypes(0, kinds);
        for (SensorType type : kinds) {
            if (counts[rawValue(type)]++ == 0) seen.push_back(type);
        }
    }
    // Sorted by name for the listing. The stable sort keeps kinds that share a name in the order
    // of their first records, so the same log gives the same text each time.
    std::stable_sort(seen.begin(), seen.end(),
                     [](SensorType a, SensorType b) { return sensorTypeName(a) < sensorTypeName(b); });
    out.log("Sensor record counts:", LogCategory::info);
    for (SensorType type : seen) {
        // These kinds still count in the session's total, so the listed counts can add up to less.
        // Kinds that the configuration disables are listed all the same.
        if (isAlwaysSkipped(type)) continue;
        out.log("  " + std::string(sensorTypeName(type)) + ": " + std::to_string(counts[rawValue(type)]),
                LogCategory::info);
    }

    // One line per record: on a long log this is nearly all of the work, so
    // none of it is done when nobody sees data lines.
    if (dataLines) renderDataLines(snapshot, numberText, records, kinds, out, gathered);
}

// Kept whole: the data lines, the fixed summary's statistics and its stream
// of GPS fixes are all read in the one pass over the session's records.
void TelemetryRenderer::renderDataLines(const Snapshot& snapshot, const std::string& numberText,
                                        const SessionRecords& records, const std::vector<SensorType>& kinds,
                                        ReportSink& out, std::optional<SessionStatistics>* gathered) const {
    SessionTimeWriter sessionTime("Session " + numberText + ", t=");
    // Alternates between 0 and 1 from one written radio line to the next. It turns only when a
    // line is written, so a record that fails to decode does not disturb the sequence.
    unsigned radioHalf = 0;
    SessionStatistics stats;
    RecordTimestamps times;
    // A session whose GPS records are out of time order has the summary
    // read its fixes as lists.
    const bool locationsTaken = snapshot.sensorEnabled[rawValue(SensorType::gpsLocation)];
    // Fixes are collected only if the caller wants statistics and locations are enabled; otherwise
    // fixes stays unused through the pass.
    const bool feedingFixes = gathered && locationsTaken;
    FedFixes fixes;
    // Per kind: one payload, decoded into from record to record; the last
    // line's description; what follows each line's time ("s: GPS Status: ").
    struct KindLines {
        SensorPayload payload;
        LastDescription last;
        std::optional<LinePiece> head;
    };
    // Made as each kind first comes: a session has a handful of the 256.
    std::deque<KindLines> kindLines;
    // Points into the deque, which leaves its elements where they are when it grows at the end. In
    // a vector the growth could move them and leave these pointers dangling.
    std::array<KindLines*, 256> byKind{};
    const report::KindRoles roles(snapshot.sensorEnabled, feedingFixes, gathered != nullptr);
    // The lines go through a run held open on the sink where its type is
    // known, so that a line's opening and closing cost no call of their own.
    auto writeLines = [&](auto& lines) {
        // Read once: a vector's ends would be loaded again after every store.
        const SensorType* const kindOf = kinds.data();
        const std::size_t count = kinds.size();
        for (std::size_t i = 0; i < count; ++i) {
            const SensorType type = kindOf[i];
            const std::uint8_t role = roles.of[rawValue(type)];
            // Leaves before the timestamp is read and the payload decoded, so a kind that is not
            // shown costs a table lookup only.
            if (!(role & report::KindRoles::kShown)) continue;
            const RecordView record = records[i];
            const std::uint32_t ticks = times.at(records, i);
            const bool fixRecord = (role & report::KindRoles::kFix) != 0;
            // Told of the record before it is decoded, so that one which fails to decode is still
            // seen. gatherStatistics keeps the same order, and the two must agree for the same
            // session to give the same summary.
            if (fixRecord) fixes.see(type, record, ticks);
            KindLines*& slot = byKind[rawValue(type)];
            if (!slot) slot = &kindLines.emplace_back();
            KindLines& kind = *slot;
            SensorPayload& payload = kind.payload;
            LastDescription& lastLine = kind.last;
            const bool looking = lastLine.looks();
            const std::span<const std::uint8_t> bytes =
                looking ? parser_->recordBytes(record) : std::span<const std::uint8_t>();
            // The kind's payload is still the one these bytes gave.
            const bool repeated = looking && lastLine.repeats(bytes);
            // A repeat skips the decoding. When decoding fails, the payload may no longer match
            // the remembered bytes, so they are forgotten; otherwise a later record with those
            // bytes would pass for a repeat of a payload that is gone.
            if (!repeated && !parser_->parseSensorDataInto(record, payload)) {
                lastLine.forget();
                continue;
            }
            if (const GPSStatusData* status =
                    type == SensorType::gpsStatus ? std::get_if<GPSStatusData>(&payload) : nullptr) {
                // Whether it is a reading is read from its clock once, for the statistics and the fixes both.
                const bool reading = status->isReading();
                if (role & report::KindRoles::kCounted) stats.addGPSStatus(*status, reading);
                if (fixRecord) fixes.addStatus(ticks, *status, reading);
            } else {
                // Reached for repeats as well: they save the decoding and the wording, but still
                // count as records of their own.
                if (role & report::KindRoles::kCounted) stats.update(payload);
                if (fixRecord) fixes.add(ticks, payload);
            }
            // Opened only once the payload is known to be good, so a failed record leaves no
            // half-written line.
            TextTail& tail = lines.beginLine();
            if (role & report::KindRoles::kRadio) {
                sessionTime.write(tail, ticks);
                tail.text("s: Radio Input Record ");
                tail.character(radioHalf == 0 ? '0' : '1');
                // Radio lines build their head here because the digit changes: the first reads
                // "Radio Input Record 0", the second 1, the third 0 again.
                radioHalf ^= 1u;
                tail.text(": ");
            } else {
                // Built at the kind's first line and reused for its later ones.
                if (!kind.head) kind.head.emplace("s: " + std::string(sensorTypeName(type)) + ": ");
                sessionTime.write(tail, ticks, *kind.head);
            }
            if (repeated) {
                tail.text(lastLine.description());
            } else {
                // Marks where the description starts, after the time. Only the part from here on
                // is remembered, as the time differs between records while the description of
                // equal bytes does not.
                const std::size_t start = tail.mark();
                // Each kind's own writer, called directly: the kinds are final.
                std::visit([&tail](const auto& data) { data.writeDescription(tail); }, payload);
                if (looking) lastLine.remember(bytes, tail.since(start));
            }
            lines.endLine();
        }
    };
    // The cast gives null for any other sink, and the lines then go out one by one. The generic
    // lambda is compiled once for each of the two line types, so both paths share the same logic.
    if (auto* buffered = dynamic_cast<BufferSink*>(&out)) {
        BufferSink::LineRun lines(*buffered, LogCategory::data);
        writeLines(lines);
    } else {
        report::LinesOneByOne lines(out, LogCategory::data);
        writeLines(lines);
    }
    // finishInto is not called unless fixes were fed. A false result leaves gpsFixesRead false,
    // and summaryStatistics then reads the fixes from the records.
    const bool fed = feedingFixes && fixes.finishInto(stats);
    // Without locations taken there are no fixes to read.
    stats.gpsFixesRead = !locationsTaken || fed;
    if (gathered) *gathered = stats;
}

void TelemetryRenderer::renderSummaryOf(const Snapshot& snapshot, const TelemetrySessionProtocol& session,
                                        ReportSink& out, std::set<std::string>& recorded,
                                        const SessionStatistics* gathered) const {
    if (isSessionSkipped(snapshot, session.sessionNumber())) {
        out.log("Skipping summary for session " + std::to_string(session.sessionNumber()) +
                    " (outputEnable=false in TCF)",
                LogCategory::debug);
        return;
    }
    // The same test as configured in printSessionDetails, on the same snapshot, so gathered is
    // null whenever the first branch is taken.
    if (snapshot.config && snapshot.config->finalSummary) {
        renderFinalSummary(snapshot, session, recorded, out);
    } else {
        renderSessionSummary(snapshot, session, out, gathered);
    }
}

void TelemetryRenderer::renderSummariesEnd(const Snapshot& snapshot, bool summarised,
                                           const std::set<std::string>& recorded, ReportSink& out) const {
    if (!summarised) return;

    // A field asked for under a name the report never records (or one this
    // log simply lacks) would otherwise vanish from every session without a
    // word; it is named once for the whole log.
    std::vector<std::string> missing;
    // Relies on summarised being true only with a final summary configured, as the caller ensures;
    // the pointers are not tested again here.
    for (const config::SummaryItem& item : snapshot.config->finalSummary->items) {
        // The date comes from the file and is never entered in recorded, so it would always look
        // missing.
        if (equalsIgnoringCase(item.sensor, "DATE")) continue;
        for (const auto& [field, fieldAnalyses] : item.fields) {
            std::string name = item.sensor + "." + field;
            // The search through missing drops fields that are configured twice and keeps the
            // configured order, which a set would lose.
            if (!recorded.contains(name) && std::find(missing.begin(), missing.end(), name) == missing.end()) {
                missing.push_back(std::move(name));
            }
        }
    }
    if (!missing.empty()) {
        out.log("Summary fields never recorded in this log: " + joined(missing, ", "), LogCategory::info);
    }
}

SessionStatistics TelemetryRenderer::summaryStatistics(const Snapshot& snapshot,
                                                      const TelemetrySessionProtocol& session,
                                                      const SessionStatistics* gathered) const {
    const int number = session.sessionNumber();
    if (gathered) {
        // The data lines counted every kind; only fixes they could not read in order are left.
        SessionStatistics stats = *gathered;
        // Works on a copy, because the kept statistics are const and empty ones may be shared
        // between sessions. Only the fixes are read here, so the counted kinds are not counted
        // twice.
        if (!gathered->gpsFixesRead) readListedFixes(snapshot, parser_->getSessionRecords(number), stats);
        return stats;
    }
    return gatherStatistics(snapshot, parser_->getSessionRecords(number), StatisticsPart::whole);
}

SessionStatistics TelemetryRenderer::gatherStatistics(const Snapshot& snapshot, const SessionRecords& records,
                                                      StatisticsPart part) const {
    const bool locationsTaken = snapshot.sensorEnabled[rawValue(SensorType::gpsLocation)];
    // The part selects what the pass reads: whole sets both flags, counted clears the first and
    // fixes clears the second. With locations disabled the first is false for any part, so asking
    // for the fixes alone then decodes nothing.
    const bool fixesRead = locationsTaken && part != StatisticsPart::counted;
    const bool counted = part != StatisticsPart::fixes;
    SessionStatistics stats;
    // One pass decodes each record the statistics read once, GPS fixes
    // included; one payload is decoded into from record to record.
    FedFixes fixes;
    SensorPayload payload;
    RecordKinds kinds;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const SensorType type = kinds.at(records, i);
        if (isAlwaysSkipped(type) || !snapshot.sensorEnabled[rawValue(type)]) continue;
        const bool fixRecord = fixesRead && (type == SensorType::gpsLocation || type == SensorType::gpsStatus);
        const bool countedRecord = counted && isCountedOnItsOwn(type);
        if (!fixRecord && !countedRecord) continue;  // the rest are not decoded
        const RecordView record = records[i];
        // Read only for records that can bear on a fix; the 0 given to the others is not used.
        const std::uint32_t ticks = fixRecord ? record->timestamp() : 0;
        if (fixRecord) fixes.see(type, record, ticks);
        if (!parser_->parseSensorDataInto(record, payload)) continue;
        if (countedRecord) stats.update(payload);
        if (fixRecord) fixes.add(ticks, payload);
    }
    // Fixes that could not be taken in the order they came cost a second pass over the same
    // records.
    if (fixesRead && !fixes.finishInto(stats)) readListedFixes(snapshot, records, stats);
    return stats;
}

void TelemetryRenderer::readListedFixes(const Snapshot& snapshot, const SessionRecords& records,
                                        SessionStatistics& stats) const {
    // Given both switches, so that statuses disabled in the configuration are not drawn on for the
    // fixes.
    GPSFixCursor fixes(*parser_, records, snapshot.sensorEnabled[rawValue(SensorType::gpsLocation)],
                       snapshot.sensorEnabled[rawValue(SensorType::gpsStatus)]);
    RecordKinds kinds;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (kinds.at(records, i) != SensorType::gpsLocation) continue;
        if (const GPSFixReading* reading = fixes.readingOf(records[i])) {
            // Counted together with the fix, so a location without a reading changes neither. The
            // method adds to stats and expects that no fixes have been counted in it yet.
            ++stats.gpsLocationCount;
            stats.addGPSFix(*reading);
        }
    }
}

void TelemetryRenderer::renderSessionSummary(const Snapshot& snapshot, const TelemetrySessionProtocol& session,
                                             ReportSink& out, const SessionStatistics* gathered) const {
    const int number = session.sessionNumber();
    const SessionStatistics stats = summaryStatistics(snapshot, session, gathered);
    std::vector<std::string> parts;
    // Each group appears only if it has records, and within it each value only if one was found: a
    // session with records but no speed shows the count without "Max Speed".
    if (stats.gpsLocationCount >= 1) {
        parts.push_back("GPS: " + std::to_string(stats.gpsLocationCount) + " records");
        if (stats.maxGroundSpeed()) parts.push_back(cformat("Max Speed: %.1f m/s", *stats.maxGroundSpeed()));
        if (stats.maxAltitude()) parts.push_back(cformat("Max Alt: %.1f m", *stats.maxAltitude()));
        if (stats.minAltitude()) parts.push_back(cformat("Min Alt: %.1f m", *stats.minAltitude()));
    }
    if (stats.escCount > 0) {
        parts.push_back("ESC: " + std::to_string(stats.escCount) + " records");
        if (stats.maxRPM()) parts.push_back("Max RPM: " + std::to_string(*stats.maxRPM()));
        if (stats.maxCurrent()) parts.push_back(cformat("Max Current: %.1f A", *stats.maxCurrent()));
        if (stats.maxTempFET()) parts.push_back(cformat("Max Temp: %.1f°C", *stats.maxTempFET()));
    }
    if (stats.accelCount > 0) {
        parts.push_back("Accel: " + std::to_string(stats.accelCount) + " records");
        if (stats.maxGForce()) parts.push_back(cformat("Max G: %.1f", *stats.maxGForce()));
    }
    if (stats.rxCount > 0) {
        parts.push_back("RX: " + std::to_string(stats.rxCount) + " records");
        addSignalMinimum(parts, StandardTelemetryData::kSignalATitle, stats.minSignalA(), stats.minSignalAUnit());
        addSignalMinimum(parts, StandardTelemetryData::kSignalBTitle, stats.minSignalB(), stats.minSignalBUnit());
    }
    // With no parts at all the line still appears, ending after the colon.
    out.log("Session " + std::to_string(number) + ": " + joined(parts, ", "), LogCategory::summary);
    out.log("", LogCategory::summary);
}

void TelemetryRenderer::renderFinalSummary(const Snapshot& snapshot, const TelemetrySessionProtocol& session,
                                           std::set<std::string>& recorded, ReportSink& out) const {
    const int number = session.sessionNumber();
    const std::string numberText = std::to_string(number);
    const auto& items = snapshot.config->finalSummary->items;
    out.log("Generating session summary with " + std::to_string(items.size()) + " sensor(s) configured",
                 LogCategory::debug);

    SessionSummaryTracker tracker;
    // The whole session is read into the tracker before the first item is handled, since a
    // minimum, maximum or last value is known only at the end.
    trackSummaryValues(snapshot, number, tracker, out);

    std::vector<std::string> parts;
    for (const config::SummaryItem& item : items) {
        out.log("Processing summary for sensor: " + item.sensor, LogCategory::debug);
        // Accepted in any letter case, and answered from the file's date without consulting the
        // tracker.
        if (equalsIgnoringCase(item.sensor, "DATE")) {
            addDatePart(parser_->fileDate(), parts, out);
        } else {
            addFieldParts(item, tracker, recorded, parts, out);
        }
    }

    // Parts are joined by two spaces here, since each already holds spaces and an equals sign.
    // Without parts the message goes to the info category, so a log of summary lines alone shows
    // only the blank line that follows.
    if (!parts.empty()) {
        out.log("Session " + numberText + ": " + joined(parts, "  "), LogCategory::summary);
    } else {
        out.log("Session " + numberText + " summary: No data collected for configured parameters",
                     LogCategory::info);
        out.log("Check that sensors are enabled in 'sensorFilter' and recorded data during session",
                     LogCategory::info);
    }
    out.log("", LogCategory::summary);
}

void TelemetryRenderer::trackSummaryValues(const Snapshot& snapshot, int number, SessionSummaryTracker& tracker,
                                           ReportSink& out) const {
    // Asked once, so that the text for each disabled record is not put together when nobody reads
    // it.
    const bool debug = out.wants(LogCategory::debug);
    std::array<bool, 256> seen{};
    // Carries the verdict of the latest decoded status over to the locations after it. It starts
    // false, so locations before the first status have no valid position.
    bool gpsValid = false;
    const SessionRecords records = parser_->getSessionRecords(number);
    GPSFixCursor fixes(*parser_, records, snapshot.sensorEnabled[rawValue(SensorType::gpsLocation)],
                       snapshot.sensorEnabled[rawValue(SensorType::gpsStatus)]);
    // The altitudes are examined only if variometer records are enabled. Otherwise those records
    // are passed over in the loop and the empty object is enough.
    const BarometricAltitudes barometric = snapshot.sensorEnabled[rawValue(SensorType::variometer)]
                                               ? BarometricAltitudes(*parser_, records)
                                               : BarometricAltitudes();
    for (RecordView record : records) {
        const SensorType type = record->sensorType();
        if (isAlwaysSkipped(type)) continue;
        const std::uint8_t raw = rawValue(type);
        // Marked before the enabled test, so the debug list below names disabled kinds too, but
        // not those always skipped.
        seen[raw] = true;
        const std::string_view key = sensorTypeConfigName(type);
        if (!snapshot.sensorEnabled[raw]) {
            if (debug) out.log("Skipping disabled sensor: " + std::string(key), LogCategory::debug);
            continue;
        }
        const std::optional<SensorPayload> payload = parser_->parseSensorData(*record);
        if (!payload) continue;
        // Updated before the values are recorded; a record that fails to decode has already been
        // passed over and leaves the state as it was.
        if (const auto* status = std::get_if<GPSStatusData>(&*payload)) gpsValid = statusHasValidFix(*status);
        recordSummaryValues(tracker, key, *payload, gpsValid, fixes.readingOf(record), barometric.isGlitch(record));
    }

    if (debug) {
        std::set<std::string> names;
        for (unsigned raw = 0; raw < 256; ++raw) {
            // The set sorts the names and merges kinds that share one, so each name is listed
            // once.
            if (seen[raw]) names.insert(std::string(sensorTypeConfigName(static_cast<SensorType>(raw))));
        }
        out.log("Sensors found in session " + std::to_string(number) + ": " +
                         joined(std::vector<std::string>(names.begin(), names.end()), ", "),
                     LogCategory::debug);
    }
}

}  // namespace veltrana

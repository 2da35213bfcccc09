/*
 * Turns one session's records into a series of telemetry states, one per time bucket that a
 * decoded record falls in. The constructor runs buildStateCache, which fetches the records, puts
 * them in time order and has walk decode them block by block. Each payload is folded into a single
 * running state by updateState, and that state is handed to a callback whenever its bucket ends.
 * What a pass carries between records sits in a Walk on the caller's stack, so the const lookups
 * can replay a session without touching members. getState and forEachState answer from kept
 * snapshots, or repeat the walk when just the bucket times were kept.
 */
#include "Generators/Common/SessionStateProvider.hpp"

#include "Generators/Common/BarometricAltitudes.hpp"
#include "Core/Payloads/RawReadings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "Core/Support/DecimalText.hpp"
#include "Core/Support/UserFolders.hpp"
#include "Generators/Common/GPSComputations.hpp"
#include "Parsers/TLM/TLMParser.hpp"

namespace veltrana {
namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// "<prefix><seconds>s (<percent>%)": the share of the whole build, cut toward zero.
std::string phaseLine(const char* prefix, double seconds, double elapsed) {
    long long percent = 0;
    // Both checks keep the cast below defined, since converting an infinity or NaN to an integer
    // is not. With 0.5 s out of 2.0 s the line ends in "0.5s (25%)"; with no elapsed time the
    // share stays 0.
    if (elapsed > 0.0 && std::isfinite(elapsed)) {
        double share = seconds / elapsed * 100.0;
        if (std::isfinite(share)) percent = static_cast<long long>(share);
    }
    return std::string(prefix) + shortestDoubleText(seconds) + "s (" + std::to_string(percent) + "%)";
}

template <class T>
std::optional<double> scaled(const std::optional<T>& value, double factor) {
    // An absent value stays absent, so assigning the result clears a field whose new record has no
    // value for it.
    if (!value) return std::nullopt;
    return static_cast<double>(*value) * factor;
}

std::optional<std::int64_t> listValue(const WordList& list, std::size_t position) {
    // A record with fewer words than expected gives an empty channel rather than a read past the
    // end.
    if (position >= list.size()) return std::nullopt;
    return static_cast<std::int64_t>(list[position]);
}

}  // namespace

std::string shortestDoubleText(double value) { return shortestDecimal(value); }

bool SessionStateProvider::isUsableBucketSize(double size) {
    // The seconds path of BucketClock divides by the size, and walk relies on this check before it
    // builds a clock.
    return std::isfinite(size) && size > 0.0;
}

BucketClock::BucketClock(double size) : size_(size) {
    const double sizeTicks = size * 100.0;
    const double wholeTicks = std::round(sizeTicks);
    // Accepts a size that is a whole number of hundredths within rounding: 0.07 * 100 comes out a
    // hair above 7 and still gives 7 ticks, while 0.025 gives 2.5 and is refused. The lower bound
    // matters because a step of 0 means "not whole", and the upper one because sampleTime narrows
    // the step to 32 bits before dividing.
    if (wholeTicks >= 1.0 && wholeTicks <= 4294967295.0 && std::fabs(sizeTicks - wholeTicks) <= 1e-9 * wholeTicks) {
        stepTicks_ = static_cast<std::uint64_t>(wholeTicks);
    }
}

double BucketClock::sampleTimeInSeconds(std::uint32_t ticks) const {
    const double seconds = static_cast<double>(ticks) / 100.0;
    // For 6 ticks and a size of 0.025 this is ceil(0.06 / 0.025) = ceil(2.4) = 3, so the reading
    // shows at 0.075.
    double multiple = std::ceil(seconds / size_);
    // The division can round across a whole number in either direction. These two lines check the
    // candidate by multiplying back, and step it down when the multiple before it already reaches
    // the reading or up when it falls short.
    if (multiple >= 1.0 && (multiple - 1.0) * size_ >= seconds) multiple -= 1.0;
    if (multiple * size_ < seconds) multiple += 1.0;
    return multiple * size_;
}

std::optional<std::uint32_t> SessionStateProvider::polePairs(const std::optional<ModelParameters>& modelParameters) {
    // Without a pole count 7 pairs are assumed, the same as for a 14-pole motor.
    if (!modelParameters || !modelParameters->motorPoles) return 7u;
    const int poles = *modelParameters->motorPoles;
    if (poles < 2) return std::nullopt;
    // Integer division drops an odd pole, so 9 poles count as 4 pairs. The check above guarantees
    // at least 1 here.
    return static_cast<std::uint32_t>(poles / 2);
}

std::optional<std::int64_t> SessionStateProvider::escSpeed(std::uint16_t rpmField,
                                                            std::optional<std::uint32_t> polePairs) {
    if (!polePairs || *polePairs == 0) return std::nullopt;
    // The field counts tens of electrical revolutions: 1000 with 7 pole pairs gives 10000 / 7 =
    // 1428, cut toward zero. The largest field, 65535, gives 655350 before the division, which
    // fits 32 bits.
    return static_cast<std::int64_t>((static_cast<std::uint32_t>(rpmField) * 10u) / *polePairs);
}

const char* SessionStateProvider::payloadTypeName(const SensorPayload& payload) {
    // Indexed by the variant's alternative number, so the names must follow the order of the types
    // in SensorPayload. The assertion below catches a changed count but not a changed order.
    static constexpr const char* kNames[] = {
        "NullSensorData",        "AccelerometerData",  "StandardTelemetryData", "RXTelemetryData",
        "ESCData",               "Gyro3AxisData",      "SmartBatteryData",      "RadioInputData",
        "VariometerData",        "FlightCtrlStatusData", "TextGenData",         "AltZeroData",
        "TemperatureSensorData", "CurrentSensorData",  "PowerBoxData",          "AirspeedSensorData",
        "AltitudeSensorData",    "JetCatSensorData",   "SkyIDGPSData",          "GPSStatusData",
        "GPSLocationData",
    };
    static_assert(std::size(kNames) == std::variant_size_v<SensorPayload>);
    return kNames[payload.index()];
}

// Members are initialised in the order the class declares them, and polePairs_ reads
// modelParameters_, which must therefore stay declared before it. The cache is built in the body,
// once all members it uses are set.
SessionStateProvider::SessionStateProvider(std::shared_ptr<const TelemetryParserProtocol> parser, int sessionNumber,
                                           double timeBucketSize, std::optional<ModelParameters> modelParameters,
                                           Keep keep)
    : sessionNumber_(sessionNumber),
      timeBucketSize_(timeBucketSize),
      parser_(std::move(parser)),
      modelParameters_(std::move(modelParameters)),
      polePairs_(polePairs(modelParameters_)),
      keepsStates_(keep == Keep::states) {
    buildStateCache();
}

SessionRecords SessionStateProvider::inTimeOrder(SessionRecords records) {
    // A log is nearly always in time order already: only a log that is not
    // is copied to be sorted.
    auto byTime = [](RecordView a, RecordView b) { return a->timestamp() < b->timestamp(); };
    if (!std::is_sorted(records.begin(), records.end(), byTime)) {
        std::vector<RecordView> sorted(records.begin(), records.end());
        // A stable sort leaves records of equal time in the reader's order. That decides the
        // result, because the later of two such records overwrites the earlier one in the running
        // state.
        std::stable_sort(sorted.begin(), sorted.end(), byTime);
        records = SessionRecords(std::move(sorted));
    }
    return records;
}

SessionRecords SessionStateProvider::recordsInTimeOrder(const TelemetryParserProtocol* parser, int sessionNumber) {
    if (!parser) return {};
    return inTimeOrder(parser->getSessionRecords(sessionNumber));
}

void SessionStateProvider::walk(const SessionRecords& records, Walk& walk,
                                const std::function<void(double, const TelemetryState&)>& close) const {
    // Returning here also protects the dereferences of parser_ below: both callers obtain their
    // records through the parser, so without one the list is empty.
    if (!isUsableBucketSize(timeBucketSize_) || records.empty()) return;
    GPSFixCursor gpsFixes(*parser_, records);
    // The cursor and the altitudes are locals lent to updateState through the walk. Their pointers
    // are reset at the end so that the caller's Walk does not keep addresses of dead objects.
    walk.gpsFixes = &gpsFixes;
    const BarometricAltitudes barometric(*parser_, records);
    walk.barometric = &barometric;
    TelemetryState running(sessionNumber_);
    // A flag beside the time, not an optional: g++ 12 cannot see that the
    // optional's value is set whenever it is read and warns on every build.
    bool bucketOpen = false;
    double openBucket = 0.0;
    const BucketClock buckets(timeBucketSize_);
    // The phases are timed per block of records, not per record: three
    // clock reads per record cost more than the work they measure.
    // Decoding a block ahead of updating changes nothing else: decoding
    // has no effect beyond its result.
    constexpr std::size_t kTimedBlock = 4096;
    std::vector<std::optional<SensorPayload>> decoded;
    decoded.reserve(std::min(kTimedBlock, records.size()));
    auto skipped = [](SensorType type) { return type == SensorType::sessionStart || type == SensorType::nullSensor; };
    for (std::size_t begin = 0; begin < records.size(); begin += kTimedBlock) {
        const std::size_t end = std::min(records.size(), begin + kTimedBlock);
        const Clock::time_point p0 = Clock::now();
        decoded.clear();
        for (std::size_t i = begin; i < end; ++i) {
            RecordView record = *records[i];
            // A skipped record still takes a place in the vector, because the second loop finds a
            // record's payload by its offset within the block.
            decoded.push_back(skipped(record.sensorType()) ? std::nullopt : parser_->parseSensorData(record));
        }
        const Clock::time_point u0 = Clock::now();
        walk.parsingSeconds += secondsBetween(p0, u0);
        // Time spent in the callback is gathered separately and taken out of the updating time
        // below, so the two figures do not overlap. The last bucket, closed after the loop, is in
        // neither.
        double blockCopying = 0.0;
        for (std::size_t i = begin; i < end; ++i) {
            RecordView record = records[i];
            if (skipped(record->sensorType())) continue;
            // Records are in time order: a record shown at a later bucket
            // time than the open one comes after that time, so the running
            // state is what stood at it.
            const double bucket = buckets.sampleTime(record->timestamp());
            // With a size of 0.1 s, records at ticks 3 and 10 both belong to 0.1 and one at tick
            // 11 to 0.2, so the state for 0.1 is handed out when tick 11 arrives and before its
            // payload is applied. Comparing doubles exactly works because equal buckets come from
            // the same whole step or the same calculation.
            if (bucketOpen && bucket != openBucket) {
                const Clock::time_point c0 = Clock::now();
                close(openBucket, running);
                blockCopying += secondsBetween(c0, Clock::now());
                // Without this, a record that did not decode would leave the closed bucket marked
                // open, and the next record would hand it out a second time.
                bucketOpen = false;
            }
            const std::optional<SensorPayload>& payload = decoded[i - begin];
            // A record without a payload can end the open bucket but never opens one. A decoded
            // payload opens its bucket even if updateState took nothing from it.
            if (!payload) continue;
            updateState(walk, running, *payload, bucket, *record);
            running.timestamp = bucket;
            openBucket = bucket;
            bucketOpen = true;
        }
        walk.copyingSeconds += blockCopying;
        walk.updatingSeconds += secondsBetween(u0, Clock::now()) - blockCopying;
    }
    // No later record is left to end the last bucket, so it is closed here. The flag is false when
    // nothing in the session decoded.
    if (bucketOpen) close(openBucket, running);
    walk.gpsFixes = nullptr;
    walk.barometric = nullptr;
    // Only noteUnhandledPayload puts a real descriptor here; the negative values mark states in
    // which there is nothing to close.
    if (walk.debugFile >= 0) ::close(walk.debugFile);
}

void SessionStateProvider::buildStateCache() {
    const Clock::time_point t0 = Clock::now();
    SessionRecords records;
    if (parser_) records = parser_->getSessionRecords(sessionNumber_);
    printLine("[StateProvider] Got " + std::to_string(records.size()) + " records: " +
              shortestDoubleText(secondsBetween(t0, Clock::now())) + "s");
    // The times printed for fetching and sorting both count from t0, so the second includes the
    // first.
    records = inTimeOrder(std::move(records));
    printLine("[StateProvider] Sorted records: " + shortestDoubleText(secondsBetween(t0, Clock::now())) + "s");

    Walk building;
    building.debugFile = -2;  // unused payload kinds are noted once, while building
    if (isUsableBucketSize(timeBucketSize_) && !records.empty()) {
        // Buckets are strictly ascending after the sort, so the span from the
        // first to the last bucket bounds their number; so does the record count.
        const double span = (sampleTime(records.back()->timestamp(), timeBucketSize_) -
                             sampleTime(records.front()->timestamp(), timeBucketSize_)) /
                            timeBucketSize_;
        // First and last buckets of 0.1 and 10.0 at size 0.1 span about 99 steps, so room for
        // about 100 is reserved. Comparing before the cast keeps a huge span from being converted
        // to an integer it may not fit. The figure affects allocation alone, so rounding in it
        // cannot change the result.
        const std::size_t expected =
            span < static_cast<double>(records.size()) ? static_cast<std::size_t>(span) + 1 : records.size();
        timestamps_.reserve(expected);
        if (keepsStates_) stateSnapshots_.reserve(expected);
    }
    walk(records, building, [&](double bucket, const TelemetryState& state) {
        // Both vectors grow in the same call, which keeps a time and its state at the same index;
        // getState and forEachState depend on that. The state has to be copied because walk goes
        // on changing the one it passes.
        timestamps_.push_back(bucket);
        if (keepsStates_) stateSnapshots_.push_back(state.copy());
    });

    // The total also covers fetching and sorting, so the three shares below need not add up to
    // 100%.
    const double elapsed = secondsBetween(t0, Clock::now());
    printLine("[StateProvider] Processed " + std::to_string(records.size()) + " records into " +
              std::to_string(timestamps_.size()) + " buckets: " + shortestDoubleText(elapsed) + "s");
    printLine(phaseLine("[StateProvider]   - Time copying state: ", building.copyingSeconds, elapsed));
    printLine(phaseLine("[StateProvider]   - Time parsing sensor data: ", building.parsingSeconds, elapsed));
    printLine(phaseLine("[StateProvider]   - Time updating state: ", building.updatingSeconds, elapsed));
    std::fflush(stdout);
}

void SessionStateProvider::forEachState(const std::function<void(double, const TelemetryState&)>& visit) const {
    if (keepsStates_) {
        // The reference passed here points into the kept snapshots, whereas in a replay it is the
        // running state, which changes after the call. A visitor that needs a state for longer
        // must copy it.
        for (std::size_t i = 0; i < timestamps_.size(); ++i) visit(timestamps_[i], stateSnapshots_[i]);
        return;
    }
    // A fresh Walk means that home position, pending radio input and pending GPS status start
    // empty again, as they did during the build, so the replay arrives at the same states.
    Walk replay;  // notes nothing: the build did
    walk(recordsInTimeOrder(parser_.get(), sessionNumber_), replay, visit);
}

// Kept whole: a flat table of what each payload kind sets in the state.
void SessionStateProvider::updateState(Walk& walk, TelemetryState& state, const SensorPayload& payload,
                                       double timestamp, RecordView record) const {
    // This is the bucket time, not the record's own, and it is set before the branches because
    // several of them return early.
    state.timestamp = timestamp;

    if (const auto* status = std::get_if<GPSStatusData>(&payload)) {
        // A status that is no reading also leaves the pending one in place, so the distance rule
        // for locations goes on using the last good status.
        if (!status->isReading()) return;
        walk.pendingGPSStatus = *status;
        if (auto speed = finiteReading(status->speed * kKnotsToMetresPerSecond)) state.groundSpeed = *speed;
        state.gpsNumSatellites = static_cast<std::int64_t>(status->numSats);
        if (status->distance) state.gpsDistance = *status->distance;
    } else if (const auto* location = std::get_if<GPSLocationData>(&payload)) {
        const GPSFixReading* reading = walk.gpsFixes ? walk.gpsFixes->readingOf(record) : nullptr;
        // A jump is no position at all, nor any of the rest of the record.
        if (reading && reading->jump) return;
        // A receiver without a fix reports a position and altitude of zero: no reading.
        const bool fix = reading ? reading->isFix : isGPSFix(*location);
        if (fix) {
            state.latitude = location->latitude;
            state.longitude = location->longitude;
        }
        // Without a fix the receiver's course is a zero, not a heading.
        if (auto value = finiteReading(location->course); value && fix) state.course = normalisedCourse(*value);
        // Unlike position and course, this is taken without a fix too.
        if (auto value = finiteReading(location->HDOP)) state.hdop = *value;
        if (reading) {
            if (fix && reading->altitude) state.altitude = *reading->altitude;
            // The status paired with this location replaces the speed and satellite count left by
            // whichever status record came last.
            if (const GPSStatusData* paired = reading->status) {
                if (auto speed = finiteReading(paired->speed * kKnotsToMetresPerSecond)) state.groundSpeed = *speed;
                state.gpsNumSatellites = static_cast<std::int64_t>(paired->numSats);
            }
        }
        if (!fix) return;
        // The first fix of the pass becomes home and stays so to the end. For that fix home and
        // model coincide, which makes a computed distance 0.
        if (!walk.homeLat) {
            walk.homeLat = location->latitude;
            walk.homeLon = location->longitude;
        }
        // A distance reported by the receiver wins: if the latest status carried one, the state
        // already holds it, and the distance computed from home must not overwrite it.
        if (!(walk.pendingGPSStatus && walk.pendingGPSStatus->distance)) {
            state.gpsDistance =
                GPSComputations::haversineDistance(*walk.homeLat, *walk.homeLon, location->latitude, location->longitude);
        }
        state.gpsHeadingToModel = GPSComputations::bearing(*walk.homeLat, *walk.homeLon, location->latitude, location->longitude);
    } else if (const auto* vario = std::get_if<VariometerData>(&payload)) {
        const BarometricAltitudes judgeNothing;
        const BarometricAltitudes& barometric = walk.barometric ? *walk.barometric : judgeNothing;
        // When no altitude comes back the previous one stands, as a reading holds until another
        // replaces it.
        if (auto metres = barometric.metres(*vario, record)) state.altitudeBarometric = *metres;
        const auto rate = [](std::optional<std::int16_t>& field, std::int16_t raw) {
            if (isMeasured(raw)) field = raw;
        };
        rate(state.vario_0250ms, vario->deltaAltitude_0250ms);
        rate(state.vario_0500ms, vario->deltaAltitude_0500ms);
        rate(state.vario_1000ms, vario->deltaAltitude_1000ms);
        rate(state.vario_1500ms, vario->deltaAltitude_1500ms);
        rate(state.vario_2000ms, vario->deltaAltitude_2000ms);
        rate(state.vario_3000ms, vario->deltaAltitude_3000ms);
        if (isMeasured(vario->deltaAltitude_1000ms)) state.verticalSpeed = vario->deltaAltitude_1000ms * 0.1 / 3.0;
    } else if (const auto* esc = std::get_if<ESCData>(&payload)) {
        // If the pole count gives no whole pair, escSpeed returns nothing and the speed is left
        // empty instead of being computed with a wrong divisor.
        if (isMeasured(esc->RPM)) state.escRPM = escSpeed(esc->RPM, polePairs_);
        if (isMeasured16(esc->voltage)) state.escVoltage = esc->voltage / 100.0;
        if (const std::optional<double> amperes = esc->currentAmperes()) state.escCurrent = *amperes;
        keepReading(state.escThrottle, esc->throttle, 0.5);
        keepReading(state.escPowerOut, esc->powerOut, 0.5);
        if (isMeasured16(esc->temperatureFET)) state.escTempFET = esc->temperatureFET / 10.0;
        // These three are assigned without a check, so a record that lacks them empties the
        // fields, whereas the guarded ones above keep their last reading.
        state.escTempBEC = scaled(esc->temperatureBEC, 0.1);
        state.escCurrentBEC = scaled(esc->currentBEC, 0.1);
        state.escVoltageBEC = scaled(esc->voltageBEC, 1.0);
    } else if (const auto* radio = std::get_if<RadioInputData>(&payload)) {
        if (record.sensorType() != SensorType::radioInput) return;
        const std::optional<TLMRecord> tlmRecord = tlmRecordOf(record);
        // The channels come in two records. Record 1 is held back in the walk, and the other one
        // writes both halves together: words 0 to 6 of the held record become channels 1 to 7, and
        // its own words 0 to 4 become channels 8 to 12. If no record 1 has come yet, channels 1 to
        // 7 are left as they are.
        if (tlmRecord && tlmRecord->recordNumber() != 1) {
            for (std::size_t i = 0; i < 7 && walk.pendingRadioInput; ++i) {
                state.setChannel(static_cast<int>(i) + 1, listValue(walk.pendingRadioInput->record1, i));
            }
            for (std::size_t i = 0; i < 5; ++i) {
                state.setChannel(static_cast<int>(i) + 8, listValue(radio->channels, i));
            }
        } else {
            // Replaces an earlier record 1 and is not cleared after use, so a further second half
            // is combined with the latest one seen.
            walk.pendingRadioInput = PendingRadioInput{radio->channels};
        }
    } else if (const auto* accel = std::get_if<AccelerometerData>(&payload)) {
        // A record that cannot be an acceleration leaves the last reading standing.
        if (accel->isReading()) {
            keepReading(state.accelX, accel->gForceX, 0.01);
            keepReading(state.accelY, accel->gForceY, 0.01);
            keepReading(state.accelZ, accel->gForceZ, 0.01);
            keepReading(state.accelXMax, accel->maxGForceX, 0.01);
            keepReading(state.accelYMax, accel->maxGForceY, 0.01);
            keepReading(state.accelZMax, accel->maxGForceZ, 0.01);
            keepReading(state.accelZMin, accel->minGForceZ, 0.01);
        }
    } else if (const auto* gyro = std::get_if<Gyro3AxisData>(&payload)) {
        keepReading(state.gyroX, gyro->gyroX, 0.1);
        keepReading(state.gyroY, gyro->gyroY, 0.1);
        keepReading(state.gyroZ, gyro->gyroZ, 0.1);
        keepReading(state.gyroXMax, gyro->maxGyroX, 0.1);
        keepReading(state.gyroYMax, gyro->maxGyroY, 0.1);
        keepReading(state.gyroZMax, gyro->maxGyroZ, 0.1);
    } else if (const auto* rx = std::get_if<RXTelemetryData>(&payload)) {
        // A link record that only repeats another record's bytes holds no
        // counts: its markers are no reading, never 65,535 fades.
        if (isMeasured(rx->rx1_frameloss)) state.rxQualityA = static_cast<std::int64_t>(rx->rx1_frameloss);
        state.rxQualityB = widened(rx->rx2_frameloss);
        state.rxQualityL = widened(rx->rx3_frameloss);
        state.rxQualityR = widened(rx->rx4_frameloss);
        if (isMeasured(rx->rxCombined_frameloss)) state.rxFades = static_cast<std::int64_t>(rx->rxCombined_frameloss);
        if (isMeasured(rx->holds)) state.rxHolds = static_cast<std::int64_t>(rx->holds);
        if (isMeasured16(rx->rxVoltage)) state.rxVoltage = rx->rxVoltage / 100.0;
    } else if (const auto* standard = std::get_if<StandardTelemetryData>(&payload)) {
        if (isMeasured(standard->voltage)) state.flightPackVoltage = standard->voltage / 100.0;
        if (isMeasured(standard->temperature)) state.flightPackTemp = standard->temperature / 10.0;
        if (auto signal = standard->signalB()) state.rxRSSI = static_cast<std::int64_t>(*signal);
        if (auto signal = standard->signalA()) state.rxSignalA = static_cast<std::int64_t>(*signal);
        if (isMeasured(standard->uptime)) state.rxUptime = standard->uptime / 10.0;
    } else {
        noteUnhandledPayload(walk, payload, timestamp);
    }
}

void SessionStateProvider::noteUnhandledPayload(Walk& walk, const SensorPayload& payload, double timestamp) const {
    // A build starts at -2 and gets one lookup. A replay starts at -3, skips the lookup and leaves
    // at the negative check below, which is why it notes nothing.
    if (walk.debugFile == -2) {
        // Looked for once per build: a log full of unused kinds would
        // otherwise open the file once per record.
        walk.debugFile = -1;
        if (std::optional<std::string> folder = documentsDirectory()) {
            const std::string path = *folder + "/session_state_debug.txt";
            walk.debugFile = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);  // never O_CREAT
        }
    }
    if (walk.debugFile < 0) return;
    const std::string line = std::string("[DEBUG] SessionStateProvider: Unknown sensor type '") +
                             payloadTypeName(payload) + "' at " + shortestDoubleText(timestamp) + "s\n";
    ssize_t written = ::write(walk.debugFile, line.data(), line.size());
    (void)written;  // a diagnostic that cannot be written is dropped
}

TelemetryState SessionStateProvider::getState(double at) const {
    // Bucket times are unique and ascending: the exact bucket and the latest
    // one before `at` are both the last one not after it.
    auto it = std::upper_bound(timestamps_.begin(), timestamps_.end(), at);
    // NaN needs its own test: it compares false with each bucket time, so the search would end
    // past the last one and return the final state. An iterator at the beginning means no bucket
    // at or before the time asked for.
    if (std::isnan(at) || it == timestamps_.begin()) return TelemetryState(sessionNumber_);
    // With buckets 0.1, 0.2 and 0.4, a request for 0.3 finds 0.4 as the first later one and steps
    // back to index 1, the state of 0.2.
    const std::size_t index = static_cast<std::size_t>(it - timestamps_.begin()) - 1;
    if (keepsStates_) return stateSnapshots_[index];
    // Without kept states the session is read again up to that bucket.
    const double wanted = timestamps_[index];
    TelemetryState found(sessionNumber_);
    forEachState([&](double bucket, const TelemetryState& state) {
        // Exact comparison is enough, because the replay works out its bucket times just as the
        // build did. The visitor cannot stop the pass, so it runs on to the session's end.
        if (bucket == wanted) found = state;
    });
    return found;
}

}  // namespace veltrana

/*
 * Turns one session's raw barometric and GPS altitudes into ground corrections and time-ordered
 * series. An extractReadings overload first decodes the records into seconds and metres;
 * calibrate() then settles the sign of the GPS values and finds a correction per sensor, from the
 * AltZero time when there is one and otherwise from the readings before takeoff. Last, the
 * readings are reduced to 10 ms ticks, either as merged data points or as two separate series.
 * This order matters: calibration works on every extracted reading and edits the GPS list in
 * place, so it has to run before the reduction. Only the logger outlives a call.
 */
#include "Generators/Common/AltitudeCalibrationService.hpp"

#include "Core/Payloads/RawReadings.hpp"
#include "Generators/Common/BarometricAltitudes.hpp"

#include <chrono>
#include <cmath>

#include "Core/Support/SlidingWindow.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/Format.hpp"
#include "Parsers/TLM/TLMParser.hpp"

namespace veltrana {
namespace {

using Clock = std::chrono::steady_clock;

// Measured on a steady clock, so a change of the system time during a run cannot distort the
// profile lines.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Share of negative GPS altitudes above which the TLM road inverts them.
constexpr double kGPSNegativeShare = 0.8;
// Ground readings spreading this much or more are taken to include flight.
constexpr double kMaxGroundSigmaFeet = 10.0;
// Readings closer than this to their mean count as identical (a stuck sensor).
constexpr double kIdenticalToleranceMetres = 0.01;
// A stuck sensor is still accepted when it sits this close to zero.
constexpr double kStuckNearZeroMetres = 1.0;
// GPS altitude is too coarse for a long window: it would see the climb late.
constexpr int kGPSGroundWindow = 3;

// One value per 10 ms tick, the later reading winning, ascending by tick.
std::vector<std::pair<long long, double>> valuesByTick(const TimedSamples& readings) {
    std::vector<std::pair<long long, double>> keyed;
    keyed.reserve(readings.size());
    // Rounding, not truncation, recovers the tick: 0.29 * 100.0 is slightly below 29 in floating
    // point and a plain cast would give 28. Times of 1.001 s and 1.004 s both become tick 100.
    for (const TimedSample& reading : readings) keyed.emplace_back(std::llround(reading.time * 100.0), reading.value);
    // The sort must be stable: readings of one tick keep their list order, which is what lets the
    // loop below take the last of them as the later one.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<long long, double>> unique;
    unique.reserve(keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        // Skips each entry that is followed by another of the same tick, so only the last of a run
        // is kept.
        if (i + 1 < keyed.size() && keyed[i + 1].first == keyed[i].first) continue;
        unique.push_back(keyed[i]);
    }
    return unique;
}

// Record timestamps count 10 ms ticks: 1234 becomes 12.34 s. Rounding the result times 100 gives
// the tick back, which the per-tick reductions rely on.
double recordSeconds(std::uint32_t ticks) { return static_cast<double>(ticks) / 100.0; }

// The session's GPS records as decoded, in record order; the altitudes are
// read from them the way every other consumer reads a fix.
struct GPSAltitudeParts {
    // Filled by add() in whatever order records arrive; readings() sorts both tables before they
    // are matched by timestamp.
    std::vector<TimedGPSLocation> locations;
    std::vector<TimedGPSStatus> statuses;

    // A decoded payload of either kind goes to its table; anything else is
    // left out.
    void add(std::uint32_t ticks, std::optional<SensorPayload> payload, SensorType expected) {
        // The payload is taken by value so that its data can be moved into the table. The expected
        // type, not just the decoded one, picks the table, so a location record that decodes as
        // something else is dropped. A status must also pass isReading().
        if (!payload) return;
        if (expected == SensorType::gpsLocation) {
            if (auto* location = std::get_if<GPSLocationData>(&*payload)) {
                locations.push_back({ticks, std::move(*location), nullptr});
            }
        } else if (auto* status = std::get_if<GPSStatusData>(&*payload); status && status->isReading()) {
            statuses.push_back({ticks, std::move(*status)});
        }
    }

    // One reading per timestamp (the last location of a timestamp) of every
    // fix with an altitude. Positions without a fix are left out: a receiver
    // without one reports an altitude of 0, which taken as the ground would
    // make the field's own elevation look like a flight.
    TimedSamples readings() {
        // Sorts the tables in place, stably, so that locations sharing a timestamp stay in record
        // order and the last one is the later record.
        const auto byTicks = [](const auto& a, const auto& b) { return a.ticks < b.ticks; };
        std::stable_sort(locations.begin(), locations.end(), byTicks);
        std::stable_sort(statuses.begin(), statuses.end(), byTicks);
        // The result is used by location index below, so the locations must not be reordered or
        // thinned out between this call and the loop.
        const std::vector<GPSFixReading> fixes = readGPSFixes(locations, statuses);
        TimedSamples samples;
        samples.reserve(locations.size());
        for (std::size_t i = 0; i < locations.size(); ++i) {
            // This test comes before the fix test on purpose of order: the last location speaks
            // for its timestamp. If it has no fix, the timestamp gives no reading, even when an
            // earlier location at the same time had one.
            if (i + 1 < locations.size() && locations[i + 1].ticks == locations[i].ticks) continue;
            if (!fixes[i].isFix || !fixes[i].altitude) continue;
            samples.push_back({recordSeconds(locations[i].ticks), *fixes[i].altitude});
        }
        return samples;
    }
};

// Converts tenths of a metre to metres, so 1234 becomes 123.4 m. This overload drops only
// unmeasured values; its caller removes the glitches afterwards, once the whole list is there to
// judge them by.
void addBarometric(TimedSamples& readings, std::uint32_t ticks, const std::optional<SensorPayload>& payload) {
    if (!payload) return;
    if (const auto* vario = std::get_if<VariometerData>(&*payload); vario && isMeasured(vario->altitude)) {
        readings.push_back({recordSeconds(ticks), static_cast<double>(vario->altitude) / 10.0});
    }
}

// A record's barometric altitude as every page and export reads it: a
// glitch or the sensor's "no reading" marker is none.
void addBarometric(TimedSamples& readings, RecordView record, const TelemetryParserProtocol& parser,
                   const BarometricAltitudes& barometric) {
    // Here the glitch judgement comes from the BarometricAltitudes object built beforehand over
    // the session's records, so no later pass over the list is needed.
    const std::optional<SensorPayload> payload = parser.parseSensorData(*record);
    if (!payload) return;
    if (const auto* vario = std::get_if<VariometerData>(&*payload)) {
        if (auto metres = barometric.metres(*vario, record)) readings.push_back({recordSeconds(record->timestamp()), *metres});
    }
}

}  // namespace

// The logger is shared with the caller and must not be null, as every log line goes through it
// without a check.
AltitudeCalibrationService::AltitudeCalibrationService(std::shared_ptr<OutputLogger> output)
    : output_(std::move(output)) {}

// Works from lists already split by kind. Null records are skipped in each list, and the
// barometric readings keep the order of their list, while the GPS readings come out sorted by
// time.
AltitudeCalibrationService::ExtractedReadings AltitudeCalibrationService::extractReadings(
    const std::vector<RecordView>& variometerRecords,
    const std::vector<RecordView>& gpsLocationRecords,
    const std::vector<RecordView>& gpsStatusRecords,
    const std::vector<RecordView>& altZeroRecords, const TelemetryParserProtocol& parser) {
    ExtractedReadings readings;
    // Stops at the first record that is present: only its time counts, and later AltZero messages
    // have no effect.
    for (RecordView record : altZeroRecords) {
        if (!record) continue;
        readings.altZeroTime = recordSeconds(record->timestamp());
        break;
    }
    readings.barometric.reserve(variometerRecords.size());
    const BarometricAltitudes barometric(parser, SessionRecords(variometerRecords));
    for (RecordView record : variometerRecords) {
        if (record) addBarometric(readings.barometric, record, parser, barometric);
    }
    GPSAltitudeParts parts;
    parts.locations.reserve(gpsLocationRecords.size());
    parts.statuses.reserve(gpsStatusRecords.size());
    for (RecordView record : gpsLocationRecords) {
        if (record) parts.add(record->timestamp(), parser.parseSensorData(*record), SensorType::gpsLocation);
    }
    // Statuses may be added after all the locations because readings() matches the two by
    // timestamp and not by arrival.
    for (RecordView record : gpsStatusRecords) {
        if (record) parts.add(record->timestamp(), parser.parseSensorData(*record), SensorType::gpsStatus);
    }
    readings.gps = parts.readings();
    return readings;
}

// Sorts out all kinds in a single pass over the records. Barometric values are collected with
// their glitches first and thinned out after the loop, since barometricGlitches() takes the whole
// list.
AltitudeCalibrationService::ExtractedReadings AltitudeCalibrationService::extractReadings(
    const TLMRecords& records, const TLMParser& parser) {
    ExtractedReadings readings;
    GPSAltitudeParts parts;
    for (const TLMRecord& record : records) {
        switch (record.sensorType()) {
            case SensorType::altZero:
                // Only the first AltZero record sets the time; the test keeps later ones from
                // moving it.
                if (!readings.altZeroTime) readings.altZeroTime = recordSeconds(record.timestamp());
                break;
            case SensorType::variometer:
                addBarometric(readings.barometric, record.timestamp(), parser.parseSensorData(record));
                break;
            case SensorType::gpsLocation:
            case SensorType::gpsStatus:
                parts.add(record.timestamp(), parser.parseSensorData(record), record.sensorType());
                break;
            default:
                break;
        }
    }
    // The glitches the other road's records are judged by.
    const std::vector<bool> glitch = barometricGlitches(readings.barometric);
    // Compacts the list in place. The write position never passes the read position, so no reading
    // is overwritten before it has been looked at, and the order is kept.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < glitch.size(); ++i) {
        if (!glitch[i]) readings.barometric[kept++] = readings.barometric[i];
    }
    readings.barometric.resize(kept);
    readings.gps = parts.readings();
    return readings;
}

AltitudeCalibrationOutcome AltitudeCalibrationService::processAltitudeData(
    const std::vector<RecordView>& variometerRecords,
    const std::vector<RecordView>& gpsLocationRecords,
    const std::vector<RecordView>& gpsStatusRecords,
    const std::vector<RecordView>& altZeroRecords, const TelemetryParserProtocol& parser,
    const ConfigurationManager& config) const {
    const AltitudeDetectionSettings settings = altitudeDetectionSettings(config.getFlightDetectionParameters());
    const auto start = Clock::now();
    // Timed apart from the calibration: the duration travels with the readings, and calibrate()
    // logs it together with their counts.
    ExtractedReadings readings =
        extractReadings(variometerRecords, gpsLocationRecords, gpsStatusRecords, altZeroRecords, parser);
    readings.extractionSeconds = secondsSince(start);
    return processAltitudeReadings(std::move(readings), settings, Road::anyLog);
}

// Goes over the records once for the AltZero time and the barometric values, and reads GPS either
// in that same pass or, when its records are in time order, in a second pass through a stream.
// Both ways end in ascending GPS times.
AltitudeCalibrationService::ExtractedReadings AltitudeCalibrationService::extractReadings(
    const SessionRecords& records, const TelemetryParserProtocol& parser, std::size_t variometerRecords) {
    ExtractedReadings readings;
    readings.barometric.reserve(variometerRecords);
    // Records in time order are read as a stream, which holds no decoded
    // GPS records; any other order needs them all, to be sorted.
    const bool streamGPS = gpsRecordsInTimeOrder(records);
    const BarometricAltitudes barometric(parser, records);
    GPSAltitudeParts parts;
    for (RecordView record : records) {
        if (!record) continue;
        switch (record->sensorType()) {
            case SensorType::altZero:
                if (!readings.altZeroTime) readings.altZeroTime = recordSeconds(record->timestamp());
                break;
            case SensorType::variometer:
                addBarometric(readings.barometric, record, parser, barometric);
                break;
            case SensorType::gpsLocation:
            case SensorType::gpsStatus:
                // With streaming, GPS records are passed over here and not decoded; the stream
                // below reads them from the same records. Adding them here as well would decode
                // them twice.
                if (!streamGPS) parts.add(record->timestamp(), parser.parseSensorData(*record), record->sensorType());
                break;
            default:
                break;
        }
    }
    if (!streamGPS) {
        readings.gps = parts.readings();
        return readings;
    }
    GPSFixStream stream(parser, records);
    // Applies the same tests as GPSAltitudeParts::readings(): one location per timestamp, a fix,
    // and an altitude. The two must stay alike, or the order of the records would change which
    // readings a session yields.
    while (const GPSFixStream::Entry* entry = stream.next()) {
        if (entry->superseded || !entry->reading.isFix || !entry->reading.altitude) continue;
        readings.gps.push_back({recordSeconds(entry->location.ticks), *entry->reading.altitude});
    }
    return readings;
}

// Does the work of processAltitudeData without building the merged points: calibrates, moves the
// readings into the series, reduces each to one reading per tick and only counts what a merge
// would give.
AltitudeCalibrationSeries AltitudeCalibrationService::calibrateAltitudeSeries(const SessionRecords& records,
                                                                              const TelemetryParserProtocol& parser,
                                                                              const ConfigurationManager& config,
                                                                              std::size_t variometerRecords) const {
    const AltitudeDetectionSettings settings = altitudeDetectionSettings(config.getFlightDetectionParameters());
    const auto start = Clock::now();
    ExtractedReadings readings = extractReadings(records, parser, variometerRecords);
    readings.extractionSeconds = secondsSince(start);
    // Must run before the readings are moved and reduced. It may negate the GPS altitudes in
    // place, which the series has to carry, and its sample counts and rolling windows refer to all
    // readings, not to one per tick.
    Calibrations calibrations = calibrate(readings, settings, Road::anyLog);

    const auto mergeStart = Clock::now();
    // The counts for the log are taken now, since moving the lists out empties them and the
    // reduction shortens them.
    const std::size_t barometricCount = readings.barometric.size();
    const std::size_t gpsCount = readings.gps.size();
    AltitudeCalibrationSeries series;
    series.barometric = std::move(readings.barometric);
    series.gps = std::move(readings.gps);
    keepOneReadingPerTick(series.barometric);
    keepOneReadingPerTick(series.gps);
    // They stay while the other sensors are analysed.
    series.barometric.shrink_to_fit();
    series.gps.shrink_to_fit();
    // Both series hold one reading per tick, timed tick / 100: equal times
    // are the same tick, which the merge would make one data point.
    std::size_t shared = 0;
    // Walks both ascending series together and advances the earlier one, or both on a tie. With
    // barometric ticks 100, 101, 103 and GPS ticks 101, 104, one tick is shared, so the count is 3
    // + 2 - 1 = 4. Comparing the doubles exactly works because both were computed as the same tick
    // divided by 100.
    for (std::size_t b = 0, g = 0; b < series.barometric.size() && g < series.gps.size();) {
        const double bt = series.barometric[b].time;
        const double gt = series.gps[g].time;
        if (bt == gt) ++shared;
        if (bt <= gt) ++b;
        if (gt <= bt) ++g;
    }
    series.dataPointCount = series.barometric.size() + series.gps.size() - shared;
    series.barometricCalibration = std::move(calibrations.barometric);
    series.gpsCalibration = std::move(calibrations.gps);
    output_->log(cformat("[PROFILE-ALT] mergeAltitudeReadings: %.3fs for %zu data points (baro:%zu, gps:%zu)",
                         secondsSince(mergeStart), series.dataPointCount, barometricCount, gpsCount),
                 LogCategory::debug);
    output_->log(cformat("  Created %zu altitude data points", series.dataPointCount), LogCategory::debug);
    return series;
}

AltitudeCalibrationOutcome AltitudeCalibrationService::processAltitudeData(const TLMRecords& records,
                                                                           const TLMParser& parser,
                                                                           const ConfigurationManager& config) const {
    const AltitudeDetectionSettings settings = altitudeDetectionSettings(config.getFlightDetectionParameters());
    // No extraction time is set on this road; calibrate() prints its profile lines only for
    // anyLog.
    return processAltitudeReadings(extractReadings(records, parser), settings, Road::tlmReader);
}

// The pointer refers into the given list and holds only as long as that list is unchanged. The
// strict comparison keeps the first of equals: for -50 followed by 50 the answer is -50.
const TimedSample* AltitudeCalibrationService::largestMagnitudeReading(const TimedSamples& readings) {
    if (readings.empty()) return nullptr;
    const TimedSample* largest = &readings.front();
    for (const TimedSample& reading : readings) {
        if (std::fabs(reading.value) > std::fabs(largest->value)) largest = &reading;
    }
    return largest;
}

// Flips all readings or none, so the differences between them keep their size. It has to run
// before any correction is computed, because a correction found on the unflipped values would have
// the wrong sign.
void AltitudeCalibrationService::checkGPSInversion(TimedSamples& gps, Road road) const {
    if (gps.empty()) return;
    bool invert = false;
    if (road == Road::anyLog) {
        const TimedSample* largest = largestMagnitudeReading(gps);
        double magnitude = std::fabs(largest->value);
        // Small magnitudes are left as they are whatever their sign: a largest reading of -3 m
        // does not cause a flip. Beyond the limit the sign of that one reading decides, so 5, -40,
        // 30 becomes -5, 40, -30.
        if (magnitude <= kGPSNoClimbMetres) {
            output_->log(cformat("  GPS altitude values show no significant altitude change (max: %.1fm) - may "
                                 "not have taken off",
                                 magnitude),
                         LogCategory::debug);
        } else if (largest->value < 0.0) {
            output_->log(cformat("  GPS altitude values appear inverted (max altitude %.1fm is negative) - inverting "
                                 "all readings",
                                 largest->value),
                         LogCategory::info);
            invert = true;
        }
    } else {
        std::size_t negative = 0;
        for (const TimedSample& reading : gps) negative += reading.value < 0.0 ? 1 : 0;
        double share = static_cast<double>(negative) / static_cast<double>(gps.size());
        // The share must exceed the limit: with ten readings, eight negative ones leave the list
        // alone and nine flip it. Zeros count as not negative but do enlarge the total.
        if (share > kGPSNegativeShare) {
            output_->log(
                cformat("  GPS altitude values are predominantly negative (%.0f%%) - inverting sign", share * 100.0),
                LogCategory::info);
            invert = true;
        }
    }
    if (invert) {
        for (TimedSample& reading : gps) reading.value = -reading.value;
    }
}

// Averages the first readings later than the message and negates the mean. With the message at
// 2.00 s, a count of 2 and readings of 6 m at 2.00 s, 10 m at 2.10 s and 12 m at 2.20 s, the first
// is left out, the mean is 11 m and the correction -11 m.
std::optional<AltitudeCalibration> AltitudeCalibrationService::calculateCorrectionFromAltZero(
    const TimedSamples& rawReadings, double altZeroTime, int sampleCount) const {
    std::vector<double> used;
    // A negative count is turned into 0 before the cast, which would otherwise make it a huge
    // unsigned number and take in every later reading.
    const std::size_t wanted = sampleCount > 0 ? static_cast<std::size_t>(sampleCount) : 0;
    for (const TimedSample& reading : rawReadings) {
        if (used.size() >= wanted) break;
        if (reading.time > altZeroTime) used.push_back(reading.value);
    }
    // Also guards the division below. Fewer readings than wanted are still accepted, and the
    // stored sample count tells how many there really were.
    if (used.empty()) {
        output_->log("    Warning: No readings found after AltZero message", LogCategory::warning);
        return std::nullopt;
    }
    double sum = 0.0;
    for (double value : used) sum += value;
    const double mean = sum / static_cast<double>(used.size());
    output_->log(cformat("    AltZero calibration: avg=%.2fm from %zu samples \u2192 correction=%.2fm", mean,
                         used.size(), -mean),
                 LogCategory::debug);
    AltitudeCalibration calibration;
    calibration.method = CalibrationMethod::altZero;
    // Negated because the correction is added to raw altitudes: the mean ground reading then comes
    // out as 0.
    calibration.correctionMeters = -mean;
    calibration.timestamp = altZeroTime;
    calibration.sampleCount = static_cast<int>(used.size());
    calibration.rawReadingsUsed = std::move(used);
    return calibration;
}

// Looks for the first full window whose mean rises above the mean of all readings so far by more
// than the threshold. What lies before that window is taken as the ground and handed to
// judgeGroundReadings(), which may still refuse it.
std::optional<AltitudeCalibration> AltitudeCalibrationService::calculateCorrectionFromGroundDetection(
    const TimedSamples& rawReadings, double takeoffThresholdFeet, int rollingWindow, AltitudeSource sensorType) const {
    if (rawReadings.empty()) return std::nullopt;

    int window = rollingWindow;
    // Only windows of 4 or more are shortened; a GPS window of 1 to 3 is used as configured.
    if (sensorType == AltitudeSource::gps && rollingWindow >= 4) {
        window = kGPSGroundWindow;
        output_->log(cformat("    Using reduced rolling window of %d for GPS sensor (vs %d for barometric)",
                             kGPSGroundWindow, rollingWindow),
                     LogCategory::debug);
    }
    // A window that holds nothing has no mean: no takeoff, and no ground.
    if (window <= 0) return std::nullopt;

    // The setting is in feet while the readings are in metres, so the threshold is converted once,
    // before the loop.
    const double thresholdMetres = takeoffThresholdFeet / kFeetPerMetre;
    const std::size_t w = static_cast<std::size_t>(window);
    SlidingWindow recent(window);
    double runningSum = 0.0;
    for (std::size_t i = 0; i < rawReadings.size(); ++i) {
        const double altitude = rawReadings[i].value;
        recent.push(altitude);
        runningSum += altitude;
        const double runningMean = runningSum / static_cast<double>(i + 1);
        // With a window of 3 and a threshold of 10 ft (about 3.05 m), readings 0, 0, 0, 0, 6, 15
        // trigger at the sixth: the window mean is 7, the running mean 3.5, and 7 exceeds 6.55.
        // The ground is then the first 6 - 3 = 3 readings. The running mean includes the window
        // itself, so a climb also lifts the level it is compared with.
        if (recent.size() == w && recent.mean() > thresholdMetres + runningMean) {
            const std::size_t groundCount = i + 1 - w;
            // The first full window covers everything read so far and leaves no ground before it.
            // Judging 0 readings would divide by zero, so the scan goes on instead.
            if (groundCount > 0) return judgeGroundReadings(rawReadings, groundCount, true, sensorType);
        }
    }
    // Also reached when there are fewer readings than the window holds, as the window then never
    // fills. The list is not empty here, thanks to the check at the top.
    return judgeGroundReadings(rawReadings, rawReadings.size(), false, sensorType);
}

// Judges the first groundCount readings and turns their mean into a calibration if they pass. The
// count must be at least 1 and at most the number of readings; the caller ensures both.
std::optional<AltitudeCalibration> AltitudeCalibrationService::judgeGroundReadings(const TimedSamples& rawReadings,
                                                                                   std::size_t groundCount,
                                                                                   bool tookOff,
                                                                                   AltitudeSource sensorType) const {
    const char* prefix = tookOff ? "    Ground detection: " : "    Ground detection (no takeoff): ";
    double sum = 0.0;
    for (std::size_t i = 0; i < groundCount; ++i) sum += rawReadings[i].value;
    const double mean = sum / static_cast<double>(groundCount);
    double squares = 0.0;
    bool anyDiffers = false;
    for (std::size_t i = 0; i < groundCount; ++i) {
        const double deviation = rawReadings[i].value - mean;
        squares += deviation * deviation;
        if (std::fabs(deviation) >= kIdenticalToleranceMetres) anyDiffers = true;
    }
    // The spread is the standard deviation over all the judged readings (divided by n), converted
    // to feet to match its limit. Readings of 0 and 4 m give 2 m, about 6.6 ft, and pass; 0 and 8
    // m give 4 m, about 13.1 ft, and are refused.
    const double sigmaFeet = std::sqrt(squares / static_cast<double>(groundCount)) * kFeetPerMetre;

    // The comparison is written negated so that a sigma that is not a number is refused too; a
    // plain >= would let it through. The same holds for the mean in the next test.
    if (anyDiffers && !(sigmaFeet < kMaxGroundSigmaFeet)) {
        output_->log(
            cformat("%ssigma too large (%.1fft) - readings likely contaminated with flight data", prefix, sigmaFeet),
            LogCategory::warning);
        return std::nullopt;
    }
    // Identical readings have next to no spread, so the test above says nothing about them and
    // their level decides: a constant 0.4 m is accepted with a correction of -0.4 m, a constant
    // 120 m is refused.
    if (!anyDiffers && !(std::fabs(mean) < kStuckNearZeroMetres)) {
        output_->log(
            cformat("%sall readings identical at %.2fm (not near zero) - sensor stuck or bad data", prefix, mean),
            LogCategory::warning);
        return std::nullopt;
    }

    // Affects the log line only; neither the judgement above nor the stored calibration uses this
    // value.
    const double shownSigma = (!anyDiffers && sensorType == AltitudeSource::gps) ? 1.0 : sigmaFeet;
    output_->log(cformat("%savg=%.2fm, sigma=%.1fft from %zu samples \u2192 correction=%.2fm", prefix, mean, shownSigma,
                         groundCount, -mean),
                 LogCategory::debug);
    AltitudeCalibration calibration;
    calibration.method = CalibrationMethod::groundDetection;
    calibration.correctionMeters = -mean;
    // The time of the first reading in list order, which is where the judged ground begins.
    calibration.timestamp = rawReadings.front().time;
    calibration.sampleCount = static_cast<int>(groundCount);
    calibration.rawReadingsUsed.reserve(groundCount);
    for (std::size_t i = 0; i < groundCount; ++i) calibration.rawReadingsUsed.push_back(rawReadings[i].value);
    return calibration;
}

void AltitudeCalibrationService::keepOneReadingPerTick(TimedSamples& readings) {
    // Has to round exactly as valuesByTick() does, or the series and the merged points would
    // disagree about which readings share a tick.
    const auto tickOf = [](const TimedSample& reading) { return std::llround(reading.time * 100.0); };
    // Readings almost always come in time order; sorting them would then
    // only cost a buffer as large as the readings.
    bool ordered = true;
    // Compares ticks, not raw times, so readings out of order within one tick do not cause a sort;
    // the later one in the list still wins.
    for (std::size_t i = 1; i < readings.size() && ordered; ++i) ordered = tickOf(readings[i - 1]) <= tickOf(readings[i]);
    if (!ordered) {
        std::stable_sort(readings.begin(), readings.end(),
                         [&](const TimedSample& a, const TimedSample& b) { return tickOf(a) < tickOf(b); });
    }
    std::size_t kept = 0;
    // Reduces in place: the write position is never ahead of the reading being looked at, so the
    // look at the next one sees its original time.
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const long long tick = tickOf(readings[i]);
        if (i + 1 < readings.size() && tickOf(readings[i + 1]) == tick) continue;
        // The time is rewritten to the tick, so 12.344 s becomes 12.34 s. Equal ticks thereby get
        // identical doubles, which calibrateAltitudeSeries() needs to count shared ones.
        readings[kept++] = {static_cast<double>(tick) / 100.0, readings[i].value};
    }
    readings.resize(kept);
}

// Merges two lists that valuesByTick() has made ascending and free of duplicates. Ticks 100, 101
// from one sensor and 101, 103 from the other give three points, the middle one carrying both
// altitudes.
std::vector<AltitudeDataPoint> AltitudeCalibrationService::mergeAltitudeReadings(const TimedSamples& barometric,
                                                                                 const TimedSamples& gps,
                                                                                 double barometricCorrection,
                                                                                 double gpsCorrection) {
    auto baro = valuesByTick(barometric);
    auto fixes = valuesByTick(gps);
    std::vector<AltitudeDataPoint> points;
    points.reserve(baro.size() + fixes.size());
    std::size_t b = 0;
    std::size_t g = 0;
    while (b < baro.size() || g < fixes.size()) {
        long long key;
        // Picks the smaller tick still waiting. An exhausted list is ruled out before its entry is
        // read, and on equal ticks both blocks below match the key, so the two readings land in
        // one point.
        if (g == fixes.size() || (b < baro.size() && baro[b].first <= fixes[g].first)) {
            key = baro[b].first;
        } else {
            key = fixes[g].first;
        }
        AltitudeDataPoint point;
        point.timestamp = static_cast<double>(key) / 100.0;
        // Each round consumes an entry from at least one list, since the key was taken from one of
        // them; this is what ends the loop.
        if (b < baro.size() && baro[b].first == key) {
            point.barometricRawMeters = baro[b].second;
            point.barometricCorrectionMeters = barometricCorrection;
            ++b;
        }
        if (g < fixes.size() && fixes[g].first == key) {
            point.gpsRawMeters = fixes[g].second;
            point.gpsCorrectionMeters = gpsCorrection;
            ++g;
        }
        points.push_back(point);
    }
    return points;
}

// The judgement shared by both kinds of result. It takes the readings by reference because the
// sign check may change the GPS list, and the caller goes on to use that changed list.
AltitudeCalibrationService::Calibrations AltitudeCalibrationService::calibrate(
    ExtractedReadings& readings, const AltitudeDetectionSettings& settings, Road road) const {
    const bool profile = road == Road::anyLog;
    const double takeoffThresholdFeet = settings.altitudeTakeoffThresholdFeet;
    const int rollingSamples = settings.altitudeRollingAverageSamples;

    output_->log("Processing altitude data for calibration...", LogCategory::debug);
    if (readings.altZeroTime) {
        output_->log(cformat("  AltZero message detected at t=%.2fs", *readings.altZeroTime), LogCategory::info);
    }
    // Comes before either method: both read the GPS values as heights, and ground detection
    // recognises a takeoff only as a rise.
    checkGPSInversion(readings.gps, road);

    const TimedSamples& barometric = readings.barometric;
    const TimedSamples& gps = readings.gps;
    if (profile && readings.extractionSeconds) {
        output_->log(cformat("[PROFILE-ALT] Extract readings: %.3fs (baro:%zu, gps:%zu)", *readings.extractionSeconds,
                             barometric.size(), gps.size()),
                     LogCategory::debug);
    }
    output_->log(cformat("  Extracted %zu barometric readings", barometric.size()), LogCategory::debug);
    output_->log(cformat("  Extracted %zu GPS elevation readings", gps.size()), LogCategory::debug);

    Calibrations outcome;
    const auto calibrationStart = Clock::now();
    // The choice holds for both sensors. When a sensor has no readings after the message it gets
    // no calibration; ground detection is not tried in its place.
    if (readings.altZeroTime) {
        output_->log("  Using AltZero method for calibration", LogCategory::info);
        outcome.barometric =
            calculateCorrectionFromAltZero(barometric, *readings.altZeroTime, rollingSamples);
        outcome.gps = calculateCorrectionFromAltZero(gps, *readings.altZeroTime, rollingSamples);
    } else {
        output_->log("  Using ground detection method for calibration", LogCategory::info);
        auto stepStart = Clock::now();
        outcome.barometric = calculateCorrectionFromGroundDetection(
            barometric, takeoffThresholdFeet, rollingSamples, AltitudeSource::barometric);
        if (profile) {
            output_->log(cformat("[PROFILE-ALT] Baro ground detection: %.3fs (%zu readings)", secondsSince(stepStart),
                                 barometric.size()),
                         LogCategory::debug);
        }
        // Restarted so that the GPS line does not include the time spent on the barometric
        // readings.
        stepStart = Clock::now();
        outcome.gps =
            calculateCorrectionFromGroundDetection(gps, takeoffThresholdFeet, rollingSamples, AltitudeSource::gps);
        if (profile) {
            output_->log(cformat("[PROFILE-ALT] GPS ground detection: %.3fs (%zu readings)", secondsSince(stepStart),
                                 gps.size()),
                         LogCategory::debug);
        }
    }
    if (profile) {
        output_->log(cformat("[PROFILE-ALT] Total calibration calculation: %.3fs", secondsSince(calibrationStart)),
                     LogCategory::debug);
    }

    if (outcome.barometric) {
        output_->log(
            cformat("  Barometric calibration: %.1fm correction from %d samples",
                    outcome.barometric->correctionMeters, outcome.barometric->sampleCount),
            LogCategory::info);
    } else {
        output_->log("  No barometric calibration (no data)", LogCategory::debug);
    }
    if (outcome.gps) {
        output_->log(cformat("  GPS calibration: %.1fm correction from %d samples",
                             outcome.gps->correctionMeters, outcome.gps->sampleCount),
                     LogCategory::info);
    } else {
        output_->log("  No GPS calibration (no data)", LogCategory::debug);
    }
    return outcome;
}

// Takes the readings by value, so the sign change made by calibrate() stays in this copy and
// reaches the merge without touching a list the caller kept.
AltitudeCalibrationOutcome AltitudeCalibrationService::processAltitudeReadings(
    ExtractedReadings readings, const AltitudeDetectionSettings& settings, Road road) const {
    Calibrations calibrations = calibrate(readings, settings, road);
    const TimedSamples& barometric = readings.barometric;
    const TimedSamples& gps = readings.gps;
    AltitudeCalibrationOutcome outcome;
    outcome.barometricCalibration = std::move(calibrations.barometric);
    outcome.gpsCalibration = std::move(calibrations.gps);

    const auto mergeStart = Clock::now();
    // A sensor without a calibration still contributes its raw altitudes, with a correction of 0.
    // The absent calibration in the outcome is what tells this apart from a correction that came
    // out as 0.
    outcome.dataPoints = mergeAltitudeReadings(
        barometric, gps, outcome.barometricCalibration ? outcome.barometricCalibration->correctionMeters : 0.0,
        outcome.gpsCalibration ? outcome.gpsCalibration->correctionMeters : 0.0);
    output_->log(cformat("[PROFILE-ALT] mergeAltitudeReadings: %.3fs for %zu data points (baro:%zu, gps:%zu)",
                         secondsSince(mergeStart), outcome.dataPoints.size(), barometric.size(), gps.size()),
                 LogCategory::debug);
    output_->log(cformat("  Created %zu altitude data points", outcome.dataPoints.size()), LogCategory::debug);
    return outcome;
}

}  // namespace veltrana

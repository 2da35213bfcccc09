#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Core/Configuration/FlightDetectionSettings.hpp"
#include "Core/Support/TimedSample.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Generators/Common/AltitudeCalibration.hpp"
#include "Generators/Common/AltitudeDataPoint.hpp"
#include "Generators/Common/AltitudeReading.hpp"
#include "Generators/Common/SessionAltitudeData.hpp"

namespace veltrana {

class ConfigurationManager;
class TelemetryParserProtocol;
class RecordView;
class SessionRecords;
class TLMParser;
class TLMRecord;
class TLMRecords;

// A session's calibrated altitudes: the merged data points in ascending time
// and each sensor's calibration, absent when that sensor got none.
struct AltitudeCalibrationOutcome {
    std::vector<AltitudeDataPoint> dataPoints;
    std::optional<AltitudeCalibration> barometricCalibration;
    std::optional<AltitudeCalibration> gpsCalibration;

    // The same altitudes as the track writers take them (no detection source yet).
    SessionAltitudeData sessionAltitudeData() const& { return {dataPoints, barometricCalibration, gpsCalibration, {}}; }
    SessionAltitudeData sessionAltitudeData() && {
        return {std::move(dataPoints), std::move(barometricCalibration), std::move(gpsCalibration), {}};
    }
};

// A session's altitudes as flight detection reads them: each sensor's raw
// metres reduced to one reading per 10 ms tick (the later reading of a tick
// wins), ascending, the time being the tick / 100 s exactly as the merged
// data points carry it; how many data points merging both would give; and
// each sensor's calibration. Holds none of the merged points.
struct AltitudeCalibrationSeries {
    TimedSamples barometric;
    TimedSamples gps;
    std::size_t dataPointCount = 0;
    std::optional<AltitudeCalibration> barometricCalibration;
    std::optional<AltitudeCalibration> gpsCalibration;
};

// Turns one session's raw barometric and GPS altitudes into heights above
// the ground: finds a ground level per sensor (from the session's AltZero
// message when there is one, else from the readings before takeoff) and
// merges both sensors into one time-ordered list of data points carrying
// each raw altitude with its correction.
//
// Keeps nothing between calls; writes its lines to the given logger. The
// timing diagnostics ("[PROFILE-ALT] …") go to the debug log.
class AltitudeCalibrationService {
public:
    // Which reader the readings came from. Logs read through the abstract
    // telemetry interfaces judge GPS altitudes inverted by their largest
    // magnitude; the TLM reader's own road by the share of negative values,
    // and reports only the merge timing.
    enum class Road { anyLog, tlmReader };

    // Largest GPS magnitude up to which the model is taken never to have left
    // the ground (12 ft): such readings tell nothing by their sign.
    static constexpr double kGPSNoClimbMetres = 3.66;

    // The readings a record-reading entry point extracted: barometric
    // (seconds, metres) in record order, GPS (seconds, metres) composed and in
    // ascending time but not yet checked for inversion, the AltZero time when
    // the session has one, and how long the extraction took.
    struct ExtractedReadings {
        TimedSamples barometric;
        TimedSamples gps;
        std::optional<double> altZeroTime;
        std::optional<double> extractionSeconds;
    };

    explicit AltitudeCalibrationService(std::shared_ptr<OutputLogger> output);

    // One session of any log: its variometer, GPS location, GPS status and
    // AltZero records, each list in record order, decoded through the parser.
    // Settings come from the configuration's flight detection parameters.
    // Never fails: missing data gives no points and absent calibrations.
    AltitudeCalibrationOutcome processAltitudeData(const std::vector<RecordView>& variometerRecords,
                                                   const std::vector<RecordView>& gpsLocationRecords,
                                                   const std::vector<RecordView>& gpsStatusRecords,
                                                   const std::vector<RecordView>& altZeroRecords,
                                                   const TelemetryParserProtocol& parser,
                                                   const ConfigurationManager& config) const;

    // The same judgement as processAltitudeData over one session's records
    // (all of them, in record order), with the same lines logged, but giving
    // each sensor's readings per tick instead of the merged data points.
    // `variometerRecords`, when known, sizes the barometric list once.
    AltitudeCalibrationSeries calibrateAltitudeSeries(const SessionRecords& records,
                                                      const TelemetryParserProtocol& parser,
                                                      const ConfigurationManager& config,
                                                      std::size_t variometerRecords = 0) const;

    // One session of a TLM log, all its records, sorted out here and decoded
    // by the TLM reader itself.
    AltitudeCalibrationOutcome processAltitudeData(const TLMRecords& records, const TLMParser& parser,
                                                   const ConfigurationManager& config) const;

    // The readings of the two entry points above, before any judgement:
    // barometric altitude / 10 m per variometer record that decodes as one;
    // per GPS location (the last one of each timestamp, ascending) its
    // altitudeLow with the thousands of the GPS status of exactly the same
    // timestamp; the AltZero time from the first AltZero record. Records of
    // another kind, or whose payload does not decode, are skipped.
    static ExtractedReadings extractReadings(const std::vector<RecordView>& variometerRecords,
                                             const std::vector<RecordView>& gpsLocationRecords,
                                             const std::vector<RecordView>& gpsStatusRecords,
                                             const std::vector<RecordView>& altZeroRecords,
                                             const TelemetryParserProtocol& parser);
    static ExtractedReadings extractReadings(const TLMRecords& records, const TLMParser& parser);
    // The same from all of one session's records in record order; GPS
    // records already in time order are streamed rather than held.
    static ExtractedReadings extractReadings(const SessionRecords& records, const TelemetryParserProtocol& parser,
                                             std::size_t variometerRecords = 0);

    // Everything after the extraction: the inversion check, the choice of
    // method, both calibrations and the merge. Reads the takeoff threshold
    // and the rolling size of the settings. Never fails.
    AltitudeCalibrationOutcome processAltitudeReadings(ExtractedReadings readings,
                                                       const AltitudeDetectionSettings& settings, Road road) const;

    // Negates every GPS altitude when the readings look inverted, by the
    // road's rule, logging the finding.
    void checkGPSInversion(TimedSamples& gps, Road road) const;

    // The first reading of largest magnitude; nullptr without readings. A
    // climb shows as a large positive value, unless the receiver reports
    // depths: its sign tells whether GPS altitudes are inverted.
    static const TimedSample* largestMagnitudeReading(const TimedSamples& readings);

    // The mean of the first `sampleCount` readings strictly after the AltZero
    // time. None (also for a count of 0 or less): a warning and no
    // calibration.
    std::optional<AltitudeCalibration> calculateCorrectionFromAltZero(const TimedSamples& rawReadings,
                                                                      double altZeroTime, int sampleCount) const;

    // The ground level from the readings before the first takeoff (all of
    // them when the model never took off), refused when they spread too much
    // or are stuck away from zero. A rolling window of 0 or less finds no
    // ground.
    std::optional<AltitudeCalibration> calculateCorrectionFromGroundDetection(const TimedSamples& rawReadings,
                                                                              double takeoffThresholdFeet,
                                                                              int rollingWindow,
                                                                              AltitudeSource sensorType) const;

    // One data point per 10 ms tick that either sensor has a reading at
    // (a later reading at the same tick wins), ascending; the correction is
    // carried only beside a raw value.
    static std::vector<AltitudeDataPoint> mergeAltitudeReadings(const TimedSamples& barometric, const TimedSamples& gps,
                                                                double barometricCorrection, double gpsCorrection);

    // The readings reduced in place to one per 10 ms tick, as merging keys
    // them: ascending by tick (stable), the later reading of a tick winning,
    // each timed at tick / 100 s.
    static void keepOneReadingPerTick(TimedSamples& readings);

private:
    struct Calibrations {
        std::optional<AltitudeCalibration> barometric;
        std::optional<AltitudeCalibration> gps;
    };
    // The inversion check (in place), the choice of method and both
    // calibrations, with their lines; everything before the merge.
    Calibrations calibrate(ExtractedReadings& readings, const AltitudeDetectionSettings& settings, Road road) const;

    std::optional<AltitudeCalibration> judgeGroundReadings(const TimedSamples& rawReadings, std::size_t groundCount,
                                                           bool tookOff, AltitudeSource sensorType) const;

    std::shared_ptr<OutputLogger> output_;
};

}  // namespace veltrana

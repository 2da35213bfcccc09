/*
 * Turns decoded telemetry into time-stamped sample lists for flight analysis: ESC current, GPS
 * ground speed and altitude. The functions taking records decode payloads through the given parser
 * and divide record ticks by 100 to get seconds, while those taking altitude data points pass on
 * the point's own timestamp. Readings that are missing or unusable are left out rather than
 * replaced by zero, so a result can be shorter than its input or empty. Nothing is kept between
 * calls, and samples come out in the order of the input.
 */
#include "Analyzers/FlightSampleExtraction.hpp"

#include <algorithm>
#include <variant>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "Parsers/TLM/TLMParser.hpp"

namespace veltrana {
namespace {

// `value` returns an optional for each point; an absent one skips the point, so neighbouring
// samples may lie further apart in time than neighbouring points.
template <class Value>
TimedSamples collect(std::span<const AltitudeDataPoint> dataPoints, Value&& value) {
    TimedSamples samples;
    samples.reserve(dataPoints.size());
    for (const AltitudeDataPoint& point : dataPoints) {
        if (std::optional<double> v = value(point)) samples.push_back({point.timestamp, *v});
    }
    return samples;
}

// The sample of one decoded ESC record, none for another payload or the
// no-reading marker.
std::optional<TimedSample> escSample(std::uint32_t ticks, const std::optional<SensorPayload>& payload) {
    // The payload must be present before it is dereferenced; get_if then gives null for any other
    // sensor's payload, which ends in no sample as well.
    if (!payload) return std::nullopt;
    const auto* esc = std::get_if<ESCData>(&*payload);
    const std::optional<double> amperes = esc ? esc->currentAmperes() : std::nullopt;
    if (!amperes) return std::nullopt;
    // Dividing by 100.0 keeps the fraction: 1234 ticks become 12.34 s.
    return TimedSample{static_cast<double>(ticks) / 100.0, *amperes};
}

void addESCSample(TimedSamples& samples, std::uint32_t ticks, const std::optional<SensorPayload>& payload) {
    if (std::optional<TimedSample> sample = escSample(ticks, payload)) samples.push_back(*sample);
}

}  // namespace

FlightRecordsBySensor splitFlightRecords(const SessionRecords& records) {
    FlightRecordsBySensor split;
    for (RecordView record : records) {
        // A null entry has to be passed over before its sensor type is read.
        if (!record) continue;
        switch (record->sensorType()) {
            case SensorType::esc: split.esc.push_back(record); break;
            case SensorType::variometer: split.variometer.push_back(record); break;
            case SensorType::gpsLocation: split.gpsLocation.push_back(record); break;
            case SensorType::gpsStatus: split.gpsStatus.push_back(record); break;
            case SensorType::altZero: split.altZero.push_back(record); break;
            default: break;
        }
    }
    return split;
}

TimedSamples extractESCCurrentSamples(const std::vector<RecordView>& escRecords,
                                      const TelemetryParserProtocol& parser) {
    TimedSamples samples;
    samples.reserve(escRecords.size());
    for (RecordView record : escRecords) {
        // The sensor type is not checked here; a record of another kind drops out because its
        // payload does not hold ESC data.
        if (record) addESCSample(samples, record->timestamp(), parser.parseSensorData(*record));
    }
    return samples;
}

// Builds no list: `visit` runs during the walk, in record order, and must hold a callable once a
// sample turns up.
void forEachESCCurrentSample(const SessionRecords& records, const TelemetryParserProtocol& parser,
                             const std::function<void(const TimedSample&)>& visit) {
    for (RecordView record : records) {
        if (!record || record->sensorType() != SensorType::esc) continue;
        if (std::optional<TimedSample> sample = escSample(record->timestamp(), parser.parseSensorData(*record))) {
            visit(*sample);
        }
    }
}

TimedSamples extractESCCurrentSamples(const TLMRecords& records, const TLMParser& parser) {
    TimedSamples samples;
    for (const TLMRecord& record : records) {
        if (record.sensorType() == SensorType::esc) addESCSample(samples, record.timestamp(), parser.parseSensorData(record));
    }
    return samples;
}

TimedSamples gpsGroundSpeedSamples(const TelemetryParserProtocol& parser, const SessionRecords& records) {
    // A knot is 1852 m per hour, so 10 knots give about 5.14 m/s.
    constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;
    const SessionGPSFixes fixes = readSessionGPSFixes(parser, records);
    TimedSamples samples;
    samples.reserve(fixes.readings.size());
    // One index serves both lists: the speed comes from `readings` and the time from `locations`,
    // so the two must stay parallel.
    for (std::size_t i = 0; i < fixes.readings.size(); ++i) {
        const GPSFixReading& reading = fixes.readings[i];
        if (!reading.isFix || !reading.status) continue;
        // Zero is kept, so a model standing still gives samples too; a negative speed is dropped.
        if (std::optional<double> knots = finiteReading(reading.status->speed); knots && *knots >= 0.0) {
            samples.push_back({fixes.locations[i].ticks / 100.0, *knots * kMetresPerSecondPerKnot});
        }
    }
    return samples;
}

TimedSamples barometricHeightsAboveGroundFeet(std::span<const AltitudeDataPoint> dataPoints) {
    return collect(dataPoints, [](const AltitudeDataPoint& p) { return p.barometricAGLFeet(); });
}

TimedSamples gpsHeightsAboveGroundFeet(std::span<const AltitudeDataPoint> dataPoints) {
    return collect(dataPoints, [](const AltitudeDataPoint& p) { return p.gpsAGLFeet(); });
}

TimedSamples barometricHeightsAboveGroundFeet(const SessionAltitudeData& altitudes) {
    return barometricHeightsAboveGroundFeet(altitudes.dataPoints);
}

TimedSamples gpsHeightsAboveGroundFeet(const SessionAltitudeData& altitudes) {
    return gpsHeightsAboveGroundFeet(altitudes.dataPoints);
}

TimedSamples barometricRawReadings(std::span<const AltitudeDataPoint> dataPoints) {
    return collect(dataPoints, [](const AltitudeDataPoint& p) { return p.barometricRawMeters; });
}

TimedSamples gpsRawReadings(std::span<const AltitudeDataPoint> dataPoints) {
    return collect(dataPoints, [](const AltitudeDataPoint& p) { return p.gpsRawMeters; });
}

// The correction is in metres and so is added before the conversion: a reading of 120 with a
// correction of -100 becomes 20 m, then feet. Call it once per list, since a second call would
// correct and convert again.
void toHeightsAboveGroundFeet(TimedSamples& perTickMetres, const std::optional<AltitudeCalibration>& calibration) {
    const double correction = calibration ? calibration->correctionMeters : 0.0;
    for (TimedSample& sample : perTickMetres) sample.value = (sample.value + correction) * kFeetPerMetre;
}

// This is the raw reading, in feet, that toHeightsAboveGroundFeet turns into height 0: a
// correction of -100 m puts the ground at +100 m, converted.
double groundLevelFeet(const std::optional<AltitudeCalibration>& calibration) {
    return calibration ? -calibration->correctionMeters * kFeetPerMetre : 0.0;
}

// The comparison has no tolerance, so it belongs on raw readings: a non-zero correction would
// shift an all-zero column away from 0. A NaN counts as leaving zero.
bool neverLeavesZero(const TimedSamples& readings) {
    return std::all_of(readings.begin(), readings.end(), [](const TimedSample& sample) { return sample.value == 0.0; });
}

}  // namespace veltrana

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "Core/Support/TimedSample.hpp"
#include "Generators/Common/AltitudeCalibration.hpp"
#include "Generators/Common/AltitudeDataPoint.hpp"
#include "Generators/Common/SessionAltitudeData.hpp"

namespace veltrana {

class TelemetryParserProtocol;
class RecordView;
class SessionRecords;
class TLMParser;
class TLMRecord;
class TLMRecords;

// The records of one session that flight analysis reads, sorted by sensor,
// each list in record order.
struct FlightRecordsBySensor {
    std::vector<RecordView> esc;
    std::vector<RecordView> variometer;
    std::vector<RecordView> gpsLocation;
    std::vector<RecordView> gpsStatus;
    std::vector<RecordView> altZero;
};

// Sorts a session's records by sensor; records of other kinds (and null
// entries) are left out.
FlightRecordsBySensor splitFlightRecords(const SessionRecords& records);

// (seconds, amperes) of every ESC record whose payload decodes as ESC data,
// in record order: timestamp / 100 and current / 100. A record carrying the
// no-reading marker gives no sample: read as 655.35 A it would make a
// controller without current sensing look like a whole-session flight.
TimedSamples extractESCCurrentSamples(const std::vector<RecordView>& escRecords,
                                      const TelemetryParserProtocol& parser);
// The same samples from all of a session's records (records of other
// sensors are passed over), handed to `visit` one at a time.
void forEachESCCurrentSample(const SessionRecords& records, const TelemetryParserProtocol& parser,
                             const std::function<void(const TimedSample&)>& visit);
// The same from a TLM session's records (records of other sensors are
// passed over), decoded by the TLM reader itself.
TimedSamples extractESCCurrentSamples(const TLMRecords& records, const TLMParser& parser);

// (seconds, metres per second) of the ground speed of every GPS fix that
// has a status paired with it, in time order: read through the one GPS fix
// reading, so that a location without a fix gives no speed.
TimedSamples gpsGroundSpeedSamples(const TelemetryParserProtocol& parser, const SessionRecords& records);

// (seconds, feet above ground) of every data point carrying both the raw
// value and the correction of that sensor, in data-point order.
TimedSamples barometricHeightsAboveGroundFeet(std::span<const AltitudeDataPoint> dataPoints);
TimedSamples gpsHeightsAboveGroundFeet(std::span<const AltitudeDataPoint> dataPoints);
TimedSamples barometricHeightsAboveGroundFeet(const SessionAltitudeData& altitudes);
TimedSamples gpsHeightsAboveGroundFeet(const SessionAltitudeData& altitudes);

// (seconds, raw metres) of every data point carrying that sensor's raw
// value, for judging a sensor that got no ground level by its variability.
TimedSamples barometricRawReadings(std::span<const AltitudeDataPoint> dataPoints);
TimedSamples gpsRawReadings(std::span<const AltitudeDataPoint> dataPoints);

// One sensor's readings per tick (metres) turned in place into feet above
// ground with the calibration's correction (none: 0), computed exactly as a
// merged data point computes its height.
void toHeightsAboveGroundFeet(TimedSamples& perTickMetres, const std::optional<AltitudeCalibration>& calibration);

// A sensor whose every reading is exactly 0 measured nothing: a logger
// fills a column it has no sensor for with zeros, and a model that flew
// shows at least a little noise. No readings at all read nothing too.
bool neverLeavesZero(const TimedSamples& readings);

// The sensor's ground level in feet: the negated correction, or 0 without
// a calibration.
double groundLevelFeet(const std::optional<AltitudeCalibration>& calibration);

}  // namespace veltrana

#pragma once

#include <optional>
#include <unordered_set>
#include <vector>

#include "Core/Payloads/VariometerData.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/TimedSample.hpp"

namespace veltrana {

// A session's barometric altitude readings as every consumer reads them:
// the CSV and the graph (through the state providers), the grid, the
// summaries and flight detection. A variometer's "no reading" marker and a
// glitch (AltitudeGlitches, judged over the session's variometer records
// in time order) are no reading.
// Which of a session's barometric readings (seconds on the record clock,
// metres; measured ones only, in record order) are glitches: judged in time
// order (altitudeGlitches), answered in the order given.
std::vector<bool> barometricGlitches(const TimedSamples& readings);

class BarometricAltitudes {
public:
    // Judges nothing: every measured altitude is a reading.
    BarometricAltitudes() = default;
    // Judges the variometer records among `records`, whatever their order
    // and whatever else they hold, so that a sensor's own list and the
    // session's records give the same answer.
    BarometricAltitudes(const TelemetryParserProtocol& parser, const SessionRecords& records);

    // The altitude in metres that `vario`, the payload of `record`, reads.
    std::optional<double> metres(const VariometerData& vario, RecordView record) const;
    bool isGlitch(RecordView record) const { return glitches_.count(record) != 0; }
    std::size_t glitchCount() const { return glitches_.size(); }

private:
    std::unordered_set<RecordView> glitches_;
};

}  // namespace veltrana

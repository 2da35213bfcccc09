/*
 * Decides at construction which measured barometric altitudes of a session are glitches, then
 * answers lookups from that set. Records become samples, the samples are judged in time order, and
 * the verdicts return to their records by position.
 */
#include "Generators/Common/BarometricAltitudes.hpp"

#include <algorithm>
#include <vector>

#include "Core/Payloads/RawReadings.hpp"
#include "Core/Support/AltitudeGlitches.hpp"

namespace veltrana {

std::vector<bool> barometricGlitches(const TimedSamples& readings) {
    std::vector<std::size_t> order(readings.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices, not readings, so each verdict finds its way back: times 3, 1, 2 give order 1,
    // 2, 0, and judged[0] lands in glitch[1]. Equal times keep their given order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return readings[a].time < readings[b].time; });
    TimedSamples inTime;
    inTime.reserve(readings.size());
    for (std::size_t i : order) inTime.push_back(readings[i]);
    const std::vector<bool> judged = altitudeGlitches(inTime);
    std::vector<bool> glitch(readings.size(), false);
    for (std::size_t k = 0; k < order.size(); ++k) glitch[order[k]] = judged[k];
    return glitch;
}

BarometricAltitudes::BarometricAltitudes(const TelemetryParserProtocol& parser, const SessionRecords& records) {
    std::vector<RecordView> judged;
    TimedSamples readings;
    SensorPayload payload;
    for (RecordView record : records) {
        if (!record || record->sensorType() != SensorType::variometer) continue;
        if (!parser.parseSensorDataInto(record, payload)) continue;
        const auto* vario = std::get_if<VariometerData>(&payload);
        if (!vario || !isMeasured(vario->altitude)) continue;
        // Both lists grow together, so one index names the same record in each.
        judged.push_back(record);
        readings.push_back({record->timestamp() / 100.0, vario->altitude / 10.0});
    }
    const std::vector<bool> glitch = barometricGlitches(readings);
    for (std::size_t i = 0; i < judged.size(); ++i) {
        if (glitch[i]) glitches_.insert(judged[i]);
    }
}

std::optional<double> BarometricAltitudes::metres(const VariometerData& vario, RecordView record) const {
    // The marker is tested before scaling, which would turn it into an ordinary number.
    if (!isMeasured(vario.altitude) || isGlitch(record)) return std::nullopt;
    return vario.altitude / 10.0;
}

}  // namespace veltrana
